/*
 * Counts what a MilkShape text file holds and words the result as one line. count_milkshape_file
 * looks for section headings; at the meshes it hands the reader to count_meshes, which steps over
 * the mesh bodies by their own counts, and at the bones it stops. LineReader feeds all of this
 * from one fixed buffer, so memory use does not grow with the file.
 */
#include "headless/program/summary.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;  // longer than any line the plugin writes

// The file's lines, read a block at a time, without their CR LF or LF.
class LineReader {
public:
    explicit LineReader(std::FILE *file) : file_(file), buffer_(kBlock) {}

    // The view points into the buffer and holds only until the next call of next or skip, which
    // may move the bytes. A last line without a line feed is not returned.
    bool next(std::string_view &line) {
        const char *end = find_newline();
        if (!end) return false;
        line = std::string_view(buffer_.data() + pos_,
                                static_cast<size_t>(end - buffer_.data()) - pos_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        pos_ = static_cast<size_t>(end - buffer_.data()) + 1;
        return true;
    }

    bool skip(long long lines) {
        for (; lines > 0; --lines) {
            const char *end = find_newline();
            if (!end) return false;
            pos_ = static_cast<size_t>(end - buffer_.data()) + 1;
        }
        return true;
    }

private:
    // The next line feed, reading more of the file as needed; null at the end of the file or
    // for a line longer than a block.
    const char *find_newline() {
        for (;;) {
            const void *at = std::memchr(buffer_.data() + pos_, '\n', used_ - pos_);
            if (at) return static_cast<const char *>(at);
            // The buffer is full and holds no line feed, so there is no room to read more.
            if (pos_ == 0 && used_ == buffer_.size()) return nullptr;
            // Moves the unread tail to the front to make room behind it: with pos_ 900 and used_
            // 1000, the last 100 bytes move to offset 0 and reading goes on at offset 100. Source
            // and target may overlap, hence memmove.
            std::memmove(buffer_.data(), buffer_.data() + pos_, used_ - pos_);
            used_ -= pos_;
            pos_ = 0;
            const size_t got = std::fread(buffer_.data() + used_, 1, buffer_.size() - used_, file_);
            if (got == 0) return nullptr;
            used_ += got;
        }
    }

    std::FILE *file_;
    std::vector<char> buffer_;
    size_t pos_ = 0, used_ = 0;
};

// The whole text has to be a number from 0 up: "12" passes, while "12 ", "-1" and an empty text
// fail.
bool parse_count(std::string_view text, long long &out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// "Keyword: N" for the keyword given.
bool section(std::string_view line, std::string_view keyword, long long &count) {
    // "Meshes: 12" matches with the count 12; "Meshes:12" does not match.
    if (!line.starts_with(keyword) || !line.substr(keyword.size()).starts_with(": ")) return false;
    return parse_count(line.substr(keyword.size() + 2), count);
}

// The next line that is not blank and not a comment.
bool next_section_line(LineReader &reader, std::string_view &line) {
    while (reader.next(line))
        if (!line.empty() && !line.starts_with("//")) return true;
    return false;
}

// Blank lines are not passed over here, unlike in next_section_line: inside a mesh each line
// counts by its position.
bool count_line(LineReader &reader, long long &count) {
    std::string_view line;
    return reader.next(line) && parse_count(line, count);
}

// A mesh is a name line and three blocks, each a count followed by that many lines. Counts of 8, 6
// and 12 make 1 + 9 + 7 + 13 = 30 lines, of which the 12 add to the triangles. A block cut short
// fails the whole count.
bool count_meshes(LineReader &reader, long long meshes, MilkShapeCounts &counts) {
    for (long long m = 0; m < meshes; ++m) {
        std::string_view name;
        long long vertices = 0, normals = 0, triangles = 0;
        if (!reader.next(name) || !count_line(reader, vertices) || !reader.skip(vertices) ||
            !count_line(reader, normals) || !reader.skip(normals) ||
            !count_line(reader, triangles) || !reader.skip(triangles))
            return false;
        counts.triangles += triangles;
    }
    return true;
}

std::string counted(long long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<MilkShapeCounts> count_milkshape_file(const std::string &path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    if (!file) return std::nullopt;
    LineReader reader(file.get());
    MilkShapeCounts counts;
    std::string_view line;
    long long n = 0;
    // Lines that match no heading, such as those inside the materials, are passed over.
    while (next_section_line(reader, line)) {
        if (section(line, "Meshes", n)) {
            counts.meshes = n;
            if (!count_meshes(reader, n, counts)) return std::nullopt;
        } else if (section(line, "Materials", n)) {
            counts.materials = n;
        } else if (section(line, "Bones", n)) {
            counts.bones = n;
            return counts;  // the last section the plugin writes
        }
    }
    // The file ended without a bones heading, so the counts gathered so far are dropped.
    return std::nullopt;
}

std::string summary_line(const std::string &path, const MilkShapeCounts &counts) {
    return path + ": " + counted(counts.meshes, "mesh", "meshes") + ", " +
           counted(counts.triangles, "triangle", "triangles") + ", " +
           counted(counts.materials, "material", "materials") + ", " +
           counted(counts.bones, "bone", "bones");
}
