// Reads .ac scene text: a line reader over the bytes, a field splitter for one line, and a
// parser that walks the object tree with an explicit stack of open objects.
#include "headless/ac/ac_reader.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ac {
namespace {

constexpr size_t kMaxQuotedChars = 40;
constexpr size_t kMaxWarnings = 100;
constexpr int64_t kMaxCount = INT32_MAX;
// Deeper trees are refused: each level costs the reader and every later step memory, and no
// real model nests anywhere near this.
constexpr size_t kMaxNestingDepth = 10000;
// Longer names, texture names and urls are refused, so that a hostile one costs no copies: the
// plugin keeps 1023 bytes of a name, and a path is far shorter.
constexpr size_t kMaxStringBytes = 65536;
// The fewest bytes a vertex or ref line ("0 0 0" and a line end) and a surface ("SURF 0",
// "refs 0") take, so that no reservation exceeds what the rest of the input could hold.
constexpr size_t kMinVertexBytes = 6;
constexpr size_t kMinRefBytes = 6;
constexpr size_t kMinSurfaceBytes = 14;

struct ParseError {
    int line;
    std::string text;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim(std::string_view s) {
    size_t begin = 0, end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// A piece of input fit for a message: quoted, cut short, bytes outside printable ASCII escaped,
// so that a hostile file can neither flood nor garble the terminal.
std::string quote(std::string_view s) {
    constexpr char kHex[] = "0123456789abcdef";
    const size_t shown = std::min(s.size(), kMaxQuotedChars);
    std::string out = "'";
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (shown < s.size()) out += "...";
    out += '\'';
    return out;
}

// ", found 'x'" for a message about a wrong field; nothing when the line ended instead.
std::string found(std::string_view field) {
    return field.empty() ? std::string() : ", found " + quote(field);
}

std::string counted(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

template <class T>
void reserve_more(std::vector<T> &items, size_t more) {
    // Doubling keeps many small reservations on one vector linear overall.
    const size_t needed = items.size() + more;
    if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
}

enum class NumberStatus { ok, not_a_number, out_of_range };

// from_chars takes no leading '+', but files have them.
std::string_view without_plus(std::string_view field) {
    if (field.size() > 1 && field[0] == '+' && field[1] != '+' && field[1] != '-') {
        field.remove_prefix(1);
    }
    return field;
}

NumberStatus to_float(std::string_view field, float &out) {
    field = without_plus(field);
    const char *const last = field.data() + field.size();
    const auto [end, error] = std::from_chars(field.data(), last, out);
    if (end != last || error == std::errc::invalid_argument) return NumberStatus::not_a_number;
    if (error == std::errc()) return NumberStatus::ok;
    // Out of range: a value too small for a float is zero; only one too large is refused.
    double wide = 0;
    if (std::from_chars(field.data(), last, wide).ec != std::errc() || std::fabs(wide) > FLT_MAX) {
        return NumberStatus::out_of_range;
    }
    out = static_cast<float>(wide);
    return NumberStatus::ok;
}

bool is_number(std::string_view field) {
    float ignored = 0;
    return to_float(field, ignored) == NumberStatus::ok;
}

NumberStatus to_int(std::string_view field, int64_t &out) {
    field = without_plus(field);
    const char *const last = field.data() + field.size();
    const auto [end, error] = std::from_chars(field.data(), last, out);
    if (end != last || error == std::errc::invalid_argument) return NumberStatus::not_a_number;
    return error == std::errc() ? NumberStatus::ok : NumberStatus::out_of_range;
}

// Splits the input into lines ended by LF, CR LF or a lone CR, and counts them from 1.
class LineReader {
public:
    LineReader(std::string_view text, size_t start) : text_(text), pos_(start) {}

    // The next line without its end, or false when the input is used up.
    bool next(std::string_view &line) {
        const size_t size = text_.size();
        if (pos_ >= size) return false;
        const char *const p = text_.data();
        size_t end = pos_;
        // One comparison per byte for the common case: both line ends are below '\x0e'.
        while (end < size &&
               (static_cast<unsigned char>(p[end]) > '\r' || (p[end] != '\n' && p[end] != '\r'))) {
            ++end;
        }
        line = std::string_view(p + pos_, end - pos_);
        pos_ = end;
        if (pos_ < size && p[pos_++] == '\r' && pos_ < size && p[pos_] == '\n') ++pos_;
        count_line();
        return true;
    }

    // Takes n raw bytes (at most remaining()) that may span lines, and counts the lines they
    // end. When they stop inside a line, the rest of that line goes to `tail` and is used up.
    std::string_view take_bytes(size_t n, std::string_view &tail) {
        const std::string_view bytes = text_.substr(pos_, n);
        for (size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == n || bytes[i + 1] != '\n'))) {
                count_line();
            }
        }
        pos_ += n;
        tail = {};
        if (n == 0) return bytes;
        if (bytes.back() == '\r') {
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;  // the LF of a split CR LF
        } else if (bytes.back() != '\n' && !next(tail)) {
            count_line();  // the bytes end the input inside a line of their own
        }
        return bytes;
    }

    size_t remaining() const { return text_.size() - pos_; }
    int line() const { return line_; }  // of the line last returned

private:
    // Line numbers are ints in messages, so a longer input is refused rather than miscounted.
    void count_line() {
        if (line_ == INT_MAX) throw ParseError{line_, "the file has more than 2147483647 lines"};
        ++line_;
    }

    std::string_view text_;
    size_t pos_;
    int line_ = 0;
};

// The blank-separated fields of one line.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}

    // The next field, or empty at the end of the line.
    std::string_view next() {
        skip_blanks();
        size_t n = 0;
        while (n < rest_.size() && !is_blank(rest_[n])) ++n;
        const std::string_view field = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return field;
    }

    bool at_end() {
        skip_blanks();
        return rest_.empty();
    }

    // All that is left, without blanks at either end.
    std::string_view take_rest() { return trim(std::exchange(rest_, {})); }

    bool at_quote() {
        skip_blanks();
        return !rest_.empty() && rest_[0] == '"';
    }

    // At a quote: the text up to the last quote on the line (names may hold quotes of their
    // own), or false when there is no closing quote.
    bool take_quoted(std::string_view &text) {
        const size_t close = rest_.rfind('"');
        if (close == 0) return false;
        text = rest_.substr(1, close - 1);
        rest_.remove_prefix(close + 1);
        return true;
    }

private:
    void skip_blanks() {
        while (!rest_.empty() && is_blank(rest_[0])) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

// An object whose children are still being read.
struct OpenObject {
    uint32_t index;
    uint32_t declared;
    uint32_t seen;
};

std::string_view skip_utf8_bom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(skip_utf8_bom(text)), lines_(text_, 0) {}

    ReadResult run() {
        ReadResult result;
        try {
            read_header();
            read_objects();
            if (scene_.objects.empty()) fail("no OBJECT in the file");
            result.ok = true;
            result.scene = std::move(scene_);
        } catch (ParseError &error) {
            result.error = {error.line, std::move(error.text)};
        }
        if (dropped_warnings_ > 0) {
            warnings_.push_back({first_dropped_line_,
                                 std::to_string(dropped_warnings_) + " more warnings not shown"});
        }
        result.warnings = std::move(warnings_);
        return result;
    }

private:
    [[noreturn]] static void fail_at(int line, std::string text) {
        throw ParseError{line, std::move(text)};
    }
    [[noreturn]] void fail(std::string text) const { fail_at(lines_.line(), std::move(text)); }

    void warn(std::string text) {
        if (warnings_.size() < kMaxWarnings) {
            warnings_.push_back({lines_.line(), std::move(text)});
        } else if (dropped_warnings_++ == 0) {
            first_dropped_line_ = lines_.line();
        }
    }

    // The next line that is not blank.
    bool next_content(std::string_view &line) {
        while (lines_.next(line)) {
            if (!trim(line).empty()) return true;
        }
        return false;
    }

    void end_line(Fields &fields, std::string_view keyword) {
        if (!fields.at_end()) {
            warn("text " + quote(fields.take_rest()) + " after " + quote(keyword) + " skipped");
        }
    }

    template <class Expected>
    float number(Fields &fields, Expected expected) const {
        const std::string_view field = fields.next();
        float value = 0;
        switch (to_float(field, value)) {
            case NumberStatus::ok:
                return value;
            case NumberStatus::out_of_range:
                fail("number " + quote(field) + " is out of range");
            case NumberStatus::not_a_number:
                break;
        }
        fail("expected " + expected() + found(field));
    }

    void numbers_after(Fields &fields, std::string_view keyword, float *out, int n) const {
        for (int i = 0; i < n; ++i) {
            out[i] = number(fields, [&] {
                return (n == 1 ? "a number after " : std::to_string(n) + " numbers after ") +
                       quote(keyword);
            });
        }
    }

    // A count or index: a whole number from 0 to kMaxCount.
    uint32_t count(Fields &fields, std::string_view keyword) const {
        const std::string_view field = fields.next();
        int64_t value = 0;
        switch (to_int(field, value)) {
            case NumberStatus::ok:
                break;
            case NumberStatus::out_of_range:
                fail("number " + quote(field) + " after " + quote(keyword) + " is out of range");
            case NumberStatus::not_a_number:
                fail((is_number(field) ? "expected a whole number after "
                                       : "expected a number after ") +
                     quote(keyword) + found(field));
        }
        if (value < 0) {
            fail("negative number " + std::to_string(value) + " after " + quote(keyword));
        }
        if (value > kMaxCount) {
            fail("number " + std::to_string(value) + " after " + quote(keyword) + " is too large");
        }
        return static_cast<uint32_t>(value);
    }

    // A quoted string, or in files without quotes the rest of the line.
    std::string_view string_value(Fields &fields, std::string_view keyword) const {
        std::string_view text;
        if (fields.at_quote()) {
            if (!fields.take_quoted(text)) fail("missing closing quote after " + quote(keyword));
            return short_string(text, keyword);
        }
        text = fields.take_rest();
        if (text.empty()) fail("expected a quoted string after " + quote(keyword));
        return short_string(text, keyword);
    }

    std::string_view short_string(std::string_view text, std::string_view keyword) const {
        if (text.size() > kMaxStringBytes) {
            fail("the string after " + quote(keyword) + " is longer than " +
                 std::to_string(kMaxStringBytes) + " bytes");
        }
        return text;
    }

    void read_header() {
        if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF") ||
            (text_.size() >= 2 && (text_[0] == '\0' || text_[1] == '\0'))) {
            fail_at(1, "UTF-16 text is not supported: save the file as UTF-8 or ASCII");
        }
        std::string_view line;
        if (!lines_.next(line) || !line.starts_with("AC3D")) {
            fail_at(1, "not an AC3D file: the first line must start with 'AC3D'");
        }
        if (line.size() < 5 || !is_letter(line[4])) {
            fail("expected a version letter after 'AC3D', like 'AC3Db'");
        }
        const std::string_view rest = trim(line.substr(5));
        if (!rest.empty()) warn("text " + quote(rest) + " after the header skipped");
    }

    // Top-level lines, and each open object's children, until the input ends.
    void read_objects() {
        std::string_view line;
        for (;;) {
            if (!open_.empty()) {
                OpenObject &open = open_.back();
                if (open.seen == open.declared) {
                    open_.pop_back();
                    continue;
                }
                const auto child = [&] {
                    return "child " + std::to_string(open.seen + 1) + " of " +
                           std::to_string(open.declared) + " of the object on line " +
                           std::to_string(scene_.objects[open.index].line);
                };
                if (!next_content(line)) fail("file ends before " + child());
                Fields fields(line);
                const std::string_view keyword = fields.next();
                if (keyword != "OBJECT") fail("expected 'OBJECT' for " + child() + found(keyword));
                ++open.seen;
                read_object(fields, static_cast<int32_t>(open.index));  // may grow open_
                continue;
            }
            if (!next_content(line)) return;
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword == "OBJECT") {
                read_object(fields, -1);
            } else if (keyword == "MATERIAL") {
                read_material(fields);
            } else {
                warn("unknown line " + quote(trim(line)) + " skipped");
            }
        }
    }

    void read_material(Fields &fields) {
        Material material{};
        if (fields.at_quote()) {
            material.name = string_value(fields, "MATERIAL");
        } else {
            Fields ahead = fields;  // an old file's unquoted name, or no name at all
            const std::string_view name = ahead.next();
            if (!name.empty() && name != "rgb") {
                material.name = short_string(name, "MATERIAL");
                fields = ahead;
            }
        }
        material_values(fields, "rgb", material.rgb, 3);
        material_values(fields, "amb", material.ambient, 3);
        material_values(fields, "emis", material.emissive, 3);
        material_values(fields, "spec", material.specular, 3);
        material_values(fields, "shi", &material.shininess, 1);
        material_values(fields, "trans", &material.transparency, 1);
        end_line(fields, "MATERIAL");
        scene_.materials.push_back(std::move(material));
    }

    void material_values(Fields &fields, std::string_view keyword, float *out, int n) const {
        const std::string_view field = fields.next();
        if (field != keyword) {
            fail("expected " + quote(keyword) + " in the MATERIAL line" + found(field));
        }
        numbers_after(fields, keyword, out, n);
    }

    // From the rest of an OBJECT line to the object's `kids` line; opens it if it has children.
    void read_object(Fields &fields, int32_t parent) {
        const std::string_view type = fields.next();
        ObjectKind kind;
        if (type == "world") {
            kind = ObjectKind::world;
        } else if (type == "group") {
            kind = ObjectKind::group;
        } else if (type == "poly") {
            kind = ObjectKind::poly;
        } else if (type == "light") {
            kind = ObjectKind::light;
        } else if (type.empty()) {
            fail("expected an object type after 'OBJECT'");
        } else {
            fail("unknown object type " + quote(type) + ": expected world, group, poly or light");
        }
        end_line(fields, "OBJECT");
        if (open_.size() >= kMaxNestingDepth) {  // every open object is an ancestor of this one
            fail("objects nest more than " + std::to_string(kMaxNestingDepth) + " levels deep");
        }
        const auto index = static_cast<uint32_t>(scene_.objects.size());
        Object &object = scene_.objects.emplace_back();
        object.kind = kind;
        object.line = lines_.line();
        object.parent = parent;
        if (parent >= 0) scene_.objects[parent].children.push_back(index);
        const uint32_t kids = read_object_lines(object);
        if (kids > 0) open_.push_back({index, kids, 0});
    }

    uint32_t read_object_lines(Object &object) {
        std::string_view line;
        while (next_content(line)) {
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword == "kids") {
                const uint32_t kids = count(fields, keyword);
                end_line(fields, keyword);
                return kids;
            } else if (keyword == "numvert") {
                const uint32_t n = count(fields, keyword);
                end_line(fields, keyword);
                read_vertices(object, n);
                continue;
            } else if (keyword == "numsurf") {
                const uint32_t n = count(fields, keyword);
                end_line(fields, keyword);
                read_surfaces(object, n);
                continue;
            } else if (keyword == "data") {
                const uint32_t n = count(fields, keyword);
                end_line(fields, keyword);
                read_data(object, n);
                continue;
            } else if (keyword == "name") {
                object.name = string_value(fields, keyword);
                object.has_name = true;
            } else if (keyword == "texture") {
                object.texture = string_value(fields, keyword);
                object.has_texture = true;
            } else if (keyword == "url") {
                object.url = string_value(fields, keyword);
            } else if (keyword == "texrep") {
                numbers_after(fields, keyword, object.texrep, 2);
            } else if (keyword == "texoff") {
                numbers_after(fields, keyword, object.texoff, 2);
            } else if (keyword == "rot") {
                numbers_after(fields, keyword, object.rot, 9);
            } else if (keyword == "loc") {
                numbers_after(fields, keyword, object.loc, 3);
            } else if (keyword == "crease") {
                numbers_after(fields, keyword, &object.crease, 1);
                object.has_crease = true;
            } else if (keyword == "subdiv") {
                object.subdiv = static_cast<int>(count(fields, keyword));
            } else if (keyword == "hidden") {
                object.hidden = true;
            } else if (keyword == "locked") {
                object.locked = true;
            } else if (keyword == "folded") {
                object.folded = true;
            } else if (keyword == "OBJECT" || keyword == "MATERIAL") {
                fail("expected 'kids' to end the object on line " + std::to_string(object.line) +
                     found(keyword));
            } else if (keyword == "SURF" || keyword == "mat" || keyword == "refs") {
                fail(quote(keyword) + " outside a surface: is a 'numsurf' count above too small?");
            } else if (is_number(keyword)) {
                fail("unexpected line of numbers: is a 'numvert' or 'refs' count above too small?");
            } else {
                warn("unknown line " + quote(trim(line)) + " skipped");
                continue;
            }
            end_line(fields, keyword);
        }
        fail("file ends inside an object: expected 'kids'");
    }

    void read_data(Object &object, uint32_t n) {
        if (n > lines_.remaining()) {
            fail("'data' declares " + counted(n, "byte", "bytes") + " but only " +
                 std::to_string(lines_.remaining()) + " follow");
        }
        std::string_view tail;
        object.data = lines_.take_bytes(n, tail);
        tail = trim(tail);
        if (!tail.empty()) warn("text " + quote(tail) + " after the 'data' block skipped");
    }

    void read_vertices(Object &object, uint32_t n) {
        reserve_more(object.vertices,
                     std::min<size_t>(n, lines_.remaining() / kMinVertexBytes + 1));
        std::string_view line;
        for (uint32_t i = 0; i < n; ++i) {
            if (!next_content(line)) {
                fail("file ends after " + std::to_string(i) + " of " +
                     counted(n, "vertex", "vertices"));
            }
            const auto expected = [&] {
                return "three numbers for vertex " + std::to_string(i + 1) + " of " +
                       std::to_string(n);
            };
            Fields fields(line);  // numbers after the third, such as normals, are ignored
            Vec3 &vertex = object.vertices.emplace_back();
            vertex.x = number(fields, expected);
            vertex.y = number(fields, expected);
            vertex.z = number(fields, expected);
        }
    }

    void read_surfaces(Object &object, uint32_t n) {
        reserve_more(object.surfaces,
                     std::min<size_t>(n, lines_.remaining() / kMinSurfaceBytes + 1));
        std::string_view line;
        for (uint32_t i = 0; i < n; ++i) {
            if (!next_content(line)) {
                fail("file ends after " + std::to_string(i) + " of " +
                     counted(n, "surface", "surfaces"));
            }
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword != "SURF") {
                fail("expected 'SURF' for surface " + std::to_string(i + 1) + " of " +
                     std::to_string(n) + found(keyword));
            }
            read_surface(object, fields);
        }
    }

    uint32_t surface_flags(Fields &fields) const {
        const std::string_view field = fields.next();
        if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
            const char *const last = field.data() + field.size();
            uint32_t flags = 0;
            const auto [end, error] = std::from_chars(field.data() + 2, last, flags, 16);
            if (error == std::errc() && end == last) return flags;
        }
        fail("expected hexadecimal flags like '0x10' after 'SURF'" + found(field));
    }

    // From the rest of a SURF line through its refs.
    void read_surface(Object &object, Fields &fields) {
        Surface surface{};
        surface.line = lines_.line();
        surface.flags = surface_flags(fields);
        end_line(fields, "SURF");
        std::string_view line;
        for (;;) {
            if (!next_content(line)) {
                fail("file ends inside the surface on line " + std::to_string(surface.line) +
                     ": expected 'refs'");
            }
            Fields header(line);
            const std::string_view keyword = header.next();
            if (keyword == "mat") {
                surface.material = count(header, keyword);
                end_line(header, keyword);
            } else if (keyword == "refs") {
                surface.ref_count = count(header, keyword);
                end_line(header, keyword);
                break;
            } else {
                fail("expected 'refs' in the surface on line " + std::to_string(surface.line) +
                     found(keyword));
            }
        }
        if (object.refs.size() + surface.ref_count > UINT32_MAX) {
            fail("too many refs in one object");  // first_ref would wrap
        }
        surface.first_ref = static_cast<uint32_t>(object.refs.size());
        read_refs(object, surface);
        object.surfaces.push_back(surface);
    }

    void read_refs(Object &object, const Surface &surface) {
        const uint32_t n = surface.ref_count;
        reserve_more(object.refs, std::min<size_t>(n, lines_.remaining() / kMinRefBytes + 1));
        const size_t vertex_count = object.vertices.size();
        std::string_view line;
        for (uint32_t i = 0; i < n; ++i) {
            if (!next_content(line)) {
                fail("file ends after " + std::to_string(i) + " of " + counted(n, "ref", "refs") +
                     " of the surface on line " + std::to_string(surface.line));
            }
            const auto expected = [&] {
                return "a vertex index and two texture coordinates for ref " +
                       std::to_string(i + 1) + " of " + std::to_string(n);
            };
            Fields fields(line);
            const std::string_view field = fields.next();
            int64_t index = 0;
            const NumberStatus status = to_int(field, index);
            if (status == NumberStatus::not_a_number) fail("expected " + expected() + found(field));
            if (status == NumberStatus::ok && index < 0) {
                fail("vertex index " + std::to_string(index) + " is negative");
            }
            if (status == NumberStatus::out_of_range ||
                static_cast<uint64_t>(index) >= vertex_count) {
                fail("vertex index " +
                     (status == NumberStatus::ok ? std::to_string(index) : quote(field)) +
                     " is past the object's " + counted(vertex_count, "vertex", "vertices"));
            }
            SurfaceRef &ref = object.refs.emplace_back();
            ref.vertex = static_cast<uint32_t>(index);
            ref.u = number(fields, expected);
            ref.v = number(fields, expected);
        }
    }

    std::string_view text_;
    LineReader lines_;
    Scene scene_;
    std::vector<OpenObject> open_;
    std::vector<ReadMessage> warnings_;
    size_t dropped_warnings_ = 0;
    int first_dropped_line_ = 0;
};

}  // namespace

ReadResult read_ac(std::string_view text) {
    return Parser(text).run();
}

}  // namespace ac
