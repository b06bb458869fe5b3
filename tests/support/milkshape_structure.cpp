/*
 * Walks a saved file from top to bottom in the one order it accepts: header, meshes, materials,
 * bones. Lines holds the unread rest of the text, and each of its readers takes one line and
 * checks its form. The first mismatch throws a StructureFault, which read_milkshape_structure
 * catches and turns into the result's fault text, so no fault leaves as an exception. The text is
 * viewed, not copied, and must stay alive during the call.
 */
#include "tests/support/milkshape_structure.h"

#include <charconv>

namespace {

struct StructureFault {
    std::string text;
};

class Lines {
public:
    explicit Lines(std::string_view file) : rest_(file) {}

    // The next line without its CR LF; a fault when the file ends or the line is not CR LF ended.
    std::string_view next() {
        if (rest_.empty()) fail("the file ends early");
        const size_t end = rest_.find('\n');
        if (end == std::string_view::npos) fail("the last line has no line end");
        // The test for end == 0 comes first because a line feed at the very start has no byte
        // before it to look at.
        if (end == 0 || rest_[end - 1] != '\r') fail("a line ends in LF without CR");
        const std::string_view line = rest_.substr(0, end - 1);
        if (line.find('\r') != std::string_view::npos) fail("a lone CR inside a line");
        rest_.remove_prefix(end + 1);
        ++number_;
        return line;
    }

    // A line that is exactly a non-negative count, after prefix.
    int count(std::string_view prefix) {
        const std::string_view line = next();
        if (!line.starts_with(prefix)) fail("expected '" + std::string(prefix) + "'");
        return whole_number(line.substr(prefix.size()));
    }

    int whole_number(std::string_view text) {
        int value = -1;
        // from_chars accepts no leading blank or plus sign and reports overflow as an error.
        // Comparing end with the end of the text also refuses trailing bytes, so both "12 " and an
        // empty text fail.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < 0)
            fail("expected a count, found '" + std::string(text.substr(0, 40)) + "'");
        return value;
    }

    // A line of exactly n blank-separated fields.
    std::string_view fields(size_t n) {
        const std::string_view line = next();
        size_t found = 0;
        // Each pass starts at the first byte of a field, so a blank found there is a doubled or
        // leading one. An empty line has zero fields.
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') fail("two blanks in a row, or a blank at the start");
            const size_t blank = line.find(' ', i);
            ++found;
            if (blank == std::string_view::npos) break;
            i = blank + 1;
            if (i == line.size()) fail("a blank at the end of a line");
        }
        if (found != n) fail("expected " + std::to_string(n) + " fields");
        return line;
    }

    void quoted() {
        const std::string_view line = next();
        if (line.size() < 2 || line.front() != '"' || line.back() != '"')
            fail("expected a quoted name");
    }

    bool at_end() const { return rest_.empty(); }

    [[noreturn]] void fail(const std::string &what) const {
        throw StructureFault{"line " + std::to_string(number_ + 1) + ": " + what};
    }

private:
    std::string_view rest_;
    int number_ = 0;
};

}  // namespace

MilkshapeStructure read_milkshape_structure(std::string_view file) {
    MilkshapeStructure s;
    Lines lines(file);
    try {
        for (const char *header : {"// MilkShape 3D ASCII", "Frames: 30", "Frame: 1"})
            if (lines.next() != header) lines.fail("expected '" + std::string(header) + "'");
        const int meshes = lines.count("Meshes: ");
        for (int m = 0; m < meshes; ++m) {
            const std::string_view name = lines.next();
            // Mesh m has to use material m: the line of the third mesh ends in a quote followed by
            // " 0 2".
            if (!name.starts_with('"') || !name.ends_with("\" 0 " + std::to_string(m)))
                lines.fail("expected the mesh's name, flags and material " + std::to_string(m));
            // The corner count fixes the two counts after it. Six corners need six lines of 7
            // fields, six normals of 3 fields and two triangles of 8 fields. A count too large for
            // the file ends in a fault at the first missing line.
            const int corners = lines.count("");
            if (corners % 3 != 0) lines.fail("a corner count that is not a multiple of three");
            for (int i = 0; i < corners; ++i) lines.fields(7);
            if (lines.count("") != corners) lines.fail("normals do not match the corners");
            for (int i = 0; i < corners; ++i) lines.fields(3);
            if (lines.count("") != corners / 3) lines.fail("triangles do not match the corners");
            for (int i = 0; i < corners / 3; ++i) lines.fields(8);
            // Added only once the whole mesh has matched, so after a fault the list holds just the
            // meshes that were read completely.
            s.mesh_corners.push_back(corners);
        }
        if (lines.count("Materials: ") != meshes) lines.fail("materials do not match the meshes");
        for (int m = 0; m < meshes; ++m) {
            lines.quoted();
            for (int i = 0; i < 4; ++i) lines.fields(4);
            for (int i = 0; i < 2; ++i) lines.fields(1);
            lines.quoted();
            lines.quoted();
        }
        // Stored before the bones are read, so after a later fault this is the number the file
        // announced.
        s.bones = lines.count("Bones: ");
        for (int b = 0; b < s.bones; ++b) {
            lines.quoted();
            lines.quoted();
            lines.fields(7);
            // A bone ends with two key lists, each holding exactly one key of four fields.
            for (int k = 0; k < 2; ++k) {
                if (lines.count("") != 1) lines.fail("expected one key");
                lines.fields(4);
            }
        }
        if (!lines.at_end()) lines.fail("bytes after the last bone");
    } catch (const StructureFault &fault) {
        s.fault = fault.text;
    }
    return s;
}
