#include "headless/milkshape/milkshape_reader.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace milkshape {
namespace {

constexpr std::size_t kMaxFields = 8;
constexpr std::size_t kQuoteLimit = 60;  // bytes of input repeated in a message
constexpr int kCycleNamesShown = 6;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Input text for a message: in quotes, control bytes as \xNN, cut after kQuoteLimit bytes.
std::string quoted(std::string_view s) {
    std::size_t cut = s.size();
    if (cut > kQuoteLimit) {
        cut = kQuoteLimit;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string out = "\"";
    for (char c : s.substr(0, cut)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    if (cut < s.size()) out += "...";
    out += '"';
    return out;
}

std::string plural(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

struct Line {
    std::string_view text;  // trimmed
    int number = 0;         // 1-based
};

// Walks the text line by line (LF, CR LF or CR), skipping blank and `//` comment lines.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool next(Line &line) {
        while (pos_ < text_.size()) {
            std::size_t end = pos_;
            while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
            std::string_view raw = trim(text_.substr(pos_, end - pos_));
            pos_ = end;
            if (pos_ < text_.size()) {
                bool crlf =
                    text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
                pos_ += crlf ? 2 : 1;
            }
            if (line_number_ < std::numeric_limits<int>::max()) ++line_number_;
            if (raw.empty() || raw.starts_with("//")) continue;
            line = {raw, line_number_};
            return true;
        }
        return false;
    }

    // The line blamed when the text ends early: the last one.
    int last_line() const { return std::max(line_number_, 1); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_number_ = 0;
};

struct SectionHeader {
    std::string_view keyword;
    std::string_view value;
};

// "Keyword: value"; items inside sections start with a digit, a sign, a dot or a quote instead.
std::optional<SectionHeader> section_header(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_letter(line[i])) ++i;
    if (i == 0) return std::nullopt;
    std::size_t colon = i;
    while (colon < line.size() && is_blank(line[colon])) ++colon;
    if (colon >= line.size() || line[colon] != ':') return std::nullopt;
    return SectionHeader{line.substr(0, i), trim(line.substr(colon + 1))};
}

struct Fields {
    std::array<std::string_view, kMaxFields> token;
    std::size_t count = 0;  // all tokens on the line, even past kMaxFields
};

Fields split_fields(std::string_view s) {
    Fields f;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        if (i >= s.size()) break;
        std::size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (f.count < kMaxFields) f.token[f.count] = s.substr(start, i - start);
        ++f.count;
    }
    return f;
}

enum class NumberError { kNone, kNotNumber, kOutOfRange };

// A leading '+' is accepted; from_chars alone would refuse it.
std::string_view without_plus(std::string_view t) {
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
    return t;
}

NumberError parse_int(std::string_view t, int &out) {
    t = without_plus(t);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec == std::errc::result_out_of_range) return NumberError::kOutOfRange;
    if (ec != std::errc() || end != t.data() + t.size()) return NumberError::kNotNumber;
    return NumberError::kNone;
}

NumberError parse_float(std::string_view t, float &out) {
    t = without_plus(t);
    double value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range) return NumberError::kOutOfRange;
    if (ec != std::errc() || end != t.data() + t.size()) return NumberError::kNotNumber;
    // nan, inf and -inf are what a writer prints for non-finite values, and read back as such.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return NumberError::kOutOfRange;
    out = static_cast<float>(value);
    return NumberError::kNone;
}

// Thrown inside the parser; the reader turns it into the ReadResult.
struct Fault {
    int line = 0;
    std::string message;
};

constexpr std::string_view kVertexFields[] = {"flags", "x", "y", "z", "u", "v", "bone"};
constexpr std::string_view kNormalFields[] = {"x", "y", "z"};
constexpr std::string_view kTriangleFields[] = {"flags", "v1", "v2", "v3",
                                                "n1",    "n2", "n3", "smoothing group"};
constexpr std::string_view kColourFields[] = {"red", "green", "blue", "alpha"};
constexpr std::string_view kBoneFields[] = {"flags", "x", "y", "z", "rx", "ry", "rz"};
constexpr std::string_view kKeyFields[] = {"time", "x", "y", "z"};
constexpr std::string_view kValueField[] = {"value"};
constexpr std::string_view kCommentSections[] = {"GroupComments", "MaterialComments",
                                                 "BoneComments", "ModelComment"};

std::string join(std::span<const std::string_view> names) {
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty()) out += ' ';
        out += name;
    }
    return out;
}

// "vertex 4 of 4 of mesh "Body" (count on line 6)": names an item of a counted block.
std::string item(std::string_view kind, int index, int count, const std::string &owner,
                 int count_line) {
    std::string out =
        std::string(kind) + " " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (!owner.empty()) out += " of " + owner;
    return out + " (count on line " + std::to_string(count_line) + ")";
}

class Parser {
public:
    explicit Parser(std::string_view text) : cursor_(text) {}

    ReadResult run() {
        std::optional<Fault> fault;
        try {
            parse_sections();
            complete_ = true;
        } catch (Fault &f) {
            fault = std::move(f);
        }
        // Reference faults can lie before a parse fault; the earliest line wins.
        for (std::optional<Fault> later :
             {check_mesh_materials(), check_vertex_bones(), resolve_bone_parents()}) {
            if (later && (!fault || later->line < fault->line)) fault = std::move(later);
        }
        ReadResult result;
        result.model = std::move(model_);
        result.warnings = std::move(warnings_);
        result.ok = !fault;
        if (fault) {
            result.line = fault->line;
            result.error = std::move(fault->message);
        }
        return result;
    }

private:
    // The next item line; a missing line or a new section means the count above was too big.
    template <class Describe>
    Line expect(Describe describe) {
        Line line;
        if (!cursor_.next(line))
            throw Fault{cursor_.last_line(), "the file ends before " + describe()};
        if (section_header(line.text)) {
            throw Fault{line.number,
                        "found " + quoted(line.text) + " where " + describe() + " belongs"};
        }
        return line;
    }

    template <class Describe>
    Fields fields_of(const Line &line, std::span<const std::string_view> names, Describe describe) {
        Fields f = split_fields(line.text);
        if (f.count != names.size()) {
            throw Fault{line.number, describe() + " needs " +
                                         plural(names.size(), "number", "numbers") + " (" +
                                         join(names) + "), found " + quoted(line.text)};
        }
        return f;
    }

    [[noreturn]] static void bad_number(const Line &line, std::string what, std::string_view token,
                                        NumberError error, bool whole) {
        std::string why = error == NumberError::kOutOfRange ? "is out of range"
                          : whole                           ? "is not a whole number"
                                                            : "is not a number";
        throw Fault{line.number, what + " " + quoted(token) + " " + why};
    }

    template <class Describe>
    int int_at(const Line &line, const Fields &f, std::size_t i,
               std::span<const std::string_view> names, Describe describe) {
        int value = 0;
        NumberError error = parse_int(f.token[i], value);
        if (error != NumberError::kNone) {
            bad_number(line, describe() + ": " + std::string(names[i]), f.token[i], error, true);
        }
        return value;
    }

    template <class Describe>
    float float_at(const Line &line, const Fields &f, std::size_t i,
                   std::span<const std::string_view> names, Describe describe) {
        float value = 0;
        NumberError error = parse_float(f.token[i], value);
        if (error != NumberError::kNone) {
            bad_number(line, describe() + ": " + std::string(names[i]), f.token[i], error, false);
        }
        return value;
    }

    template <std::size_t N, class Describe>
    std::array<float, N> floats_line(std::span<const std::string_view, N> names,
                                     Describe describe) {
        Line line = expect(describe);
        Fields f = fields_of(line, names, describe);
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = float_at(line, f, i, names, describe);
        return out;
    }

    template <class Describe>
    float float_line(Describe describe) {
        return floats_line(std::span<const std::string_view, 1>(kValueField), describe)[0];
    }

    template <class Describe>
    int count_line(int &line_number, Describe describe) {
        Line line = expect(describe);
        Fields f = split_fields(line.text);
        if (f.count != 1) {
            throw Fault{line.number,
                        describe() + " should be one number, found " + quoted(line.text)};
        }
        int value = int_at(line, f, 0, kValueField, describe);
        if (value < 0)
            throw Fault{line.number, describe() + " is negative (" + std::to_string(value) + ")"};
        line_number = line.number;
        return value;
    }

    // `"name"` filling the whole line; names may hold spaces and quotes, so the last quote ends it.
    template <class Describe>
    std::string quoted_line(Describe describe, int *line_number = nullptr) {
        Line line = expect(describe);
        if (line_number) *line_number = line.number;
        std::string_view t = line.text;
        if (t.size() < 2 || t.front() != '"' || t.back() != '"') {
            throw Fault{line.number, describe() + " should be a quoted name, found " + quoted(t)};
        }
        return std::string(t.substr(1, t.size() - 2));
    }

    void parse_sections() {
        Line line;
        bool have = cursor_.next(line);
        while (have) {
            auto header = section_header(line.text);
            if (!header) {
                throw Fault{line.number,
                            "expected a section such as \"Meshes: 1\", found " + quoted(line.text)};
            }
            std::string_view keyword = header->keyword;
            auto [first, fresh] = seen_.try_emplace(keyword, line.number);
            if (!fresh) {
                throw Fault{line.number, "a second " + quoted(keyword) +
                                             " section (the first is on line " +
                                             std::to_string(first->second) + ")"};
            }
            if (std::find(std::begin(kCommentSections), std::end(kCommentSections), keyword) !=
                std::end(kCommentSections)) {
                have = skip_comment_section(line);
                continue;
            }
            int value = header_value(line, *header);
            if (keyword == "Frames") {
                model_.frames = value;
            } else if (keyword == "Frame") {
                model_.frame = value;
            } else if (keyword == "Meshes") {
                parse_meshes(value, line.number);
            } else if (keyword == "Materials") {
                material_count_ = value;
                parse_materials(value, line.number);
            } else if (keyword == "Bones") {
                bone_count_ = value;
                parse_bones(value, line.number);
                bones_complete_ = true;
            } else {
                throw Fault{line.number, "unknown section " + quoted(keyword)};
            }
            have = cursor_.next(line);
        }
        if (seen_.empty()) {
            throw Fault{cursor_.last_line(),
                        "no MilkShape 3D sections found (expected lines such as \"Meshes: 1\")"};
        }
    }

    int header_value(const Line &line, const SectionHeader &header) {
        auto describe = [&] { return "the value of " + quoted(header.keyword); };
        Fields f = split_fields(header.value);
        if (f.count != 1) {
            throw Fault{line.number,
                        describe() + " should be one number, found " + quoted(header.value)};
        }
        int value = int_at(line, f, 0, kValueField, describe);
        if (value < 0)
            throw Fault{line.number, describe() + " is negative (" + std::to_string(value) + ")"};
        return value;
    }

    // Comment sections carry free text; skip to the next section header.
    bool skip_comment_section(Line &line) {
        while (cursor_.next(line)) {
            if (section_header(line.text)) return true;
        }
        return false;
    }

    void parse_meshes(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Line head = expect([&] { return item("mesh", k, count, "", count_line_number); });
            Mesh mesh = mesh_header(head, k, count, count_line_number);
            mesh_lines_.push_back(head.number);
            model_.meshes.push_back(std::move(mesh));
            vertex_lines_.emplace_back();
            parse_mesh_body(model_.meshes.back(), vertex_lines_.back());
        }
    }

    Mesh mesh_header(const Line &head, int k, int count, int count_line_number) {
        auto describe = [&] { return item("mesh", k, count, "", count_line_number); };
        std::string_view t = head.text;
        std::size_t last_quote = t.rfind('"');
        if (t.front() != '"' || last_quote == 0) {
            throw Fault{head.number,
                        describe() + " should start with a quoted name, found " + quoted(t)};
        }
        Mesh mesh;
        mesh.name = std::string(t.substr(1, last_quote - 1));
        mesh.line = head.number;
        constexpr std::string_view kNames[] = {"flags", "material index"};
        Line rest{t.substr(last_quote + 1), head.number};
        auto named = [&] { return "mesh " + quoted(mesh.name); };
        Fields f = fields_of(rest, kNames, named);
        mesh.flags = int_at(rest, f, 0, kNames, named);
        mesh.material = int_at(rest, f, 1, kNames, named);
        if (mesh.material < -1) {
            throw Fault{head.number, named() + " has material index " +
                                         std::to_string(mesh.material) +
                                         " (use -1 for no material)"};
        }
        return mesh;
    }

    void parse_mesh_body(Mesh &mesh, std::vector<int> &vertex_lines) {
        const std::string name = quoted(mesh.name);
        int count_at = 0;
        int vertex_count = count_line(count_at, [&] { return "the vertex count of mesh " + name; });
        for (int i = 0; i < vertex_count; ++i) {
            auto describe = [&] {
                return item("vertex", i, vertex_count, "mesh " + name, count_at);
            };
            Line line = expect(describe);
            Fields f = fields_of(line, kVertexFields, describe);
            Vertex v;
            v.flags = int_at(line, f, 0, kVertexFields, describe);
            v.x = float_at(line, f, 1, kVertexFields, describe);
            v.y = float_at(line, f, 2, kVertexFields, describe);
            v.z = float_at(line, f, 3, kVertexFields, describe);
            v.u = float_at(line, f, 4, kVertexFields, describe);
            v.v = float_at(line, f, 5, kVertexFields, describe);
            v.bone = int_at(line, f, 6, kVertexFields, describe);
            if (v.bone < -1) {
                throw Fault{line.number, describe() + " has bone index " + std::to_string(v.bone) +
                                             " (use -1 for no bone)"};
            }
            mesh.vertices.push_back(v);
            vertex_lines.push_back(line.number);
        }
        int normal_count = count_line(count_at, [&] { return "the normal count of mesh " + name; });
        for (int i = 0; i < normal_count; ++i) {
            mesh.normals.push_back(floats_line(std::span(kNormalFields), [&] {
                return item("normal", i, normal_count, "mesh " + name, count_at);
            }));
        }
        int triangle_count =
            count_line(count_at, [&] { return "the triangle count of mesh " + name; });
        for (int i = 0; i < triangle_count; ++i) {
            auto describe = [&] {
                return item("triangle", i, triangle_count, "mesh " + name, count_at);
            };
            Line line = expect(describe);
            Fields f = fields_of(line, kTriangleFields, describe);
            Triangle tri;
            tri.flags = int_at(line, f, 0, kTriangleFields, describe);
            for (int c = 0; c < 3; ++c) {
                tri.v[c] = int_at(line, f, 1 + c, kTriangleFields, describe);
                tri.n[c] = int_at(line, f, 4 + c, kTriangleFields, describe);
            }
            tri.smoothing = int_at(line, f, 7, kTriangleFields, describe);
            for (int c = 0; c < 3; ++c) {
                check_index(line, describe, "vertex", tri.v[c], mesh.vertices.size());
                check_index(line, describe, "normal", tri.n[c], mesh.normals.size());
            }
            mesh.triangles.push_back(tri);
        }
    }

    template <class Describe>
    static void check_index(const Line &line, Describe describe, std::string_view what, int index,
                            std::size_t size) {
        if (index >= 0 && static_cast<std::size_t>(index) < size) return;
        std::string have = size == 0 ? "the mesh has no " + std::string(what) + "s"
                                     : "the mesh has " + std::to_string(size) + " (0 to " +
                                           std::to_string(size - 1) + ")";
        throw Fault{line.number, describe() + " names " + std::string(what) + " " +
                                     std::to_string(index) + ", but " + have};
    }

    void parse_materials(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Material m;
            m.name = quoted_line([&] { return item("material", k, count, "", count_line_number); },
                                 &m.line);
            const std::string name = quoted(m.name);
            auto colour = [&](std::string_view which) {
                return floats_line(std::span(kColourFields), [&] {
                    return "the " + std::string(which) + " colour of material " + name;
                });
            };
            m.ambient = colour("ambient");
            m.diffuse = colour("diffuse");
            m.specular = colour("specular");
            m.emissive = colour("emissive");
            m.shininess = float_line([&] { return "the shininess of material " + name; });
            m.transparency = float_line([&] { return "the transparency of material " + name; });
            m.color_map = quoted_line([&] { return "the colour map of material " + name; });
            m.alpha_map = quoted_line([&] { return "the alpha map of material " + name; });
            model_.materials.push_back(std::move(m));
        }
    }

    void parse_bones(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Bone b;
            int name_line = 0, parent_line = 0;
            b.name = quoted_line([&] { return item("bone", k, count, "", count_line_number); },
                                 &name_line);
            const std::string name = quoted(b.name);
            b.parent_name =
                quoted_line([&] { return "the parent name of bone " + name; }, &parent_line);
            b.line = name_line;
            bone_name_lines_.push_back(name_line);
            bone_parent_lines_.push_back(parent_line);
            auto describe = [&] { return "the position and rotation of bone " + name; };
            Line line = expect(describe);
            Fields f = fields_of(line, kBoneFields, describe);
            b.flags = int_at(line, f, 0, kBoneFields, describe);
            for (int c = 0; c < 3; ++c) {
                b.position[c] = float_at(line, f, 1 + c, kBoneFields, describe);
                b.rotation[c] = float_at(line, f, 4 + c, kBoneFields, describe);
            }
            b.position_keys = keys("position", name);
            b.rotation_keys = keys("rotation", name);
            model_.bones.push_back(std::move(b));
        }
    }

    std::vector<Key> keys(std::string_view kind, const std::string &bone) {
        const std::string what = std::string(kind) + " key";
        int count_at = 0;
        int count = count_line(count_at, [&] { return "the " + what + " count of bone " + bone; });
        std::vector<Key> out;
        for (int i = 0; i < count; ++i) {
            auto k = floats_line(std::span(kKeyFields),
                                 [&] { return item(what, i, count, "bone " + bone, count_at); });
            out.push_back({k[0], k[1], k[2], k[3]});
        }
        return out;
    }

    // A declared count is known once its section header has been read, or is 0 when the whole
    // file was read without that section.
    std::optional<int> known_count(const std::optional<int> &declared) const {
        if (declared) return declared;
        if (complete_) return 0;
        return std::nullopt;
    }

    std::optional<Fault> check_mesh_materials() const {
        std::optional<int> count = known_count(material_count_);
        if (!count) return std::nullopt;
        for (std::size_t m = 0; m < model_.meshes.size(); ++m) {
            int material = model_.meshes[m].material;
            if (material >= *count) {
                return Fault{mesh_lines_[m], "mesh " + quoted(model_.meshes[m].name) +
                                                 " uses material " + std::to_string(material) +
                                                 ", but the file has " +
                                                 plural(*count, "material", "materials")};
            }
        }
        return std::nullopt;
    }

    std::optional<Fault> check_vertex_bones() const {
        std::optional<int> count = known_count(bone_count_);
        if (!count) return std::nullopt;
        for (std::size_t m = 0; m < model_.meshes.size(); ++m) {
            const auto &vertices = model_.meshes[m].vertices;
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                if (vertices[i].bone < *count) continue;
                return Fault{vertex_lines_[m][i],
                             "vertex " + std::to_string(i + 1) + " of mesh " +
                                 quoted(model_.meshes[m].name) + " uses bone " +
                                 std::to_string(vertices[i].bone) + ", but the file has " +
                                 plural(*count, "bone", "bones")};
            }
        }
        return std::nullopt;
    }

    // Sets Bone::parent by name (the first bone of a name wins, as in MilkShape), then looks for
    // missing parents and cycles. Needs the whole Bones section.
    std::optional<Fault> resolve_bone_parents() {
        if (!bones_complete_) return std::nullopt;
        auto &bones = model_.bones;
        std::unordered_map<std::string_view, int> by_name;
        by_name.reserve(bones.size());
        for (std::size_t i = 0; i < bones.size(); ++i) {
            auto [first, fresh] = by_name.try_emplace(bones[i].name, static_cast<int>(i));
            if (!fresh) {
                warnings_.push_back(
                    {bone_name_lines_[i], "bone name " + quoted(bones[i].name) +
                                              " is used again (first on line " +
                                              std::to_string(bone_name_lines_[first->second]) +
                                              "); a parent of that name means the first"});
            }
        }
        std::optional<Fault> fault;
        for (std::size_t i = 0; i < bones.size(); ++i) {
            Bone &b = bones[i];
            b.parent = -1;
            if (b.parent_name.empty()) continue;
            auto found = by_name.find(b.parent_name);
            if (found != by_name.end()) {
                b.parent = found->second;
            } else if (!fault) {
                fault = Fault{bone_parent_lines_[i], "bone " + quoted(b.name) + " names parent " +
                                                         quoted(b.parent_name) +
                                                         ", but no bone has that name"};
            }
        }
        std::optional<int> member = first_cycle_member();
        if (member && (!fault || bone_parent_lines_[*member] < fault->line)) {
            fault = Fault{bone_parent_lines_[*member], cycle_message(*member)};
        }
        return fault;
    }

    // The lowest bone index that lies on a parent cycle, found in linear time.
    std::optional<int> first_cycle_member() const {
        const auto &bones = model_.bones;
        std::vector<char> state(bones.size(), 0);  // 0 unseen, 1 on the current walk, 2 done
        std::vector<int> walk;
        std::optional<int> lowest;
        for (std::size_t start = 0; start < bones.size(); ++start) {
            walk.clear();
            int j = static_cast<int>(start);
            while (j >= 0 && state[j] == 0) {
                state[j] = 1;
                walk.push_back(j);
                j = bones[j].parent;
            }
            if (j >= 0 && state[j] == 1) {
                // The walk ran into itself: the cycle is walk[from j to the end].
                auto at = std::find(walk.begin(), walk.end(), j);
                int low = *std::min_element(at, walk.end());
                if (!lowest || low < *lowest) lowest = low;
            }
            for (int w : walk) state[w] = 2;
        }
        return lowest;
    }

    std::string cycle_message(int member) const {
        const auto &bones = model_.bones;
        std::string chain = quoted(bones[member].name);
        int length = 1;
        int j = bones[member].parent;
        for (; j != member; j = bones[j].parent, ++length) {
            if (length < kCycleNamesShown) chain += " -> " + quoted(bones[j].name);
            if (length == kCycleNamesShown) chain += " -> ...";
        }
        chain += " -> " + quoted(bones[member].name);
        std::string message =
            "bone " + quoted(bones[member].name) + " is its own ancestor (" + chain;
        if (length > kCycleNamesShown)
            message += ", a cycle of " + std::to_string(length) + " bones";
        return message + ")";
    }

    LineCursor cursor_;
    Model model_;
    std::vector<Warning> warnings_;
    std::unordered_map<std::string_view, int> seen_;  // section keyword -> line
    std::vector<int> mesh_lines_;                     // header line of each mesh
    std::vector<std::vector<int>> vertex_lines_;      // line of each vertex, per mesh
    std::vector<int> bone_name_lines_, bone_parent_lines_;
    std::optional<int> material_count_, bone_count_;  // as declared by the section headers
    bool bones_complete_ = false;
    bool complete_ = false;
};

// Bone parents with bad indices and cycle-closing links cut, and an order listing every parent
// before its children.
struct Forest {
    std::vector<int> parent;
    std::vector<int> order;
};

Forest forest_of(const Model &model) {
    const std::size_t n = model.bones.size();
    Forest forest;
    forest.parent.resize(n);
    forest.order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        int p = model.bones[i].parent;
        forest.parent[i] = p >= 0 && static_cast<std::size_t>(p) < n ? p : -1;
    }
    std::vector<char> state(n, 0);  // 0 unseen, 1 on the current walk, 2 ordered
    std::vector<int> walk;
    for (std::size_t start = 0; start < n; ++start) {
        walk.clear();
        int j = static_cast<int>(start);
        while (j >= 0 && state[j] == 0) {
            state[j] = 1;
            walk.push_back(j);
            j = forest.parent[j];
        }
        if (j >= 0 && state[j] == 1) forest.parent[walk.back()] = -1;  // cut the cycle here
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            state[*it] = 2;
            forest.order.push_back(*it);
        }
    }
    return forest;
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix rotation_matrix(const std::array<float, 3> &angles) {
    double sr = std::sin(angles[0]), cr = std::cos(angles[0]);
    double sp = std::sin(angles[1]), cp = std::cos(angles[1]);
    double sy = std::sin(angles[2]), cy = std::cos(angles[2]);
    return {{{cp * cy, sr * sp * cy - cr * sy, cr * sp * cy + sr * sy},
             {cp * sy, sr * sp * sy + cr * cy, cr * sp * sy - sr * cy},
             {-sp, sr * cp, cr * cp}}};
}

Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
    return out;
}

}  // namespace

ReadResult read_milkshape(std::string_view text) {
    return Parser(text).run();
}

std::vector<int> bone_depths(const Model &model) {
    Forest forest = forest_of(model);
    std::vector<int> depth(model.bones.size(), 1);
    for (int b : forest.order) {
        if (forest.parent[b] >= 0) depth[b] = depth[forest.parent[b]] + 1;
    }
    return depth;
}

int skeleton_depth(const Model &model) {
    std::vector<int> depth = bone_depths(model);
    return depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
}

int root_count(const Model &model) {
    Forest forest = forest_of(model);
    return static_cast<int>(std::count(forest.parent.begin(), forest.parent.end(), -1));
}

std::vector<std::array<double, 3>> bone_world_positions(const Model &model) {
    Forest forest = forest_of(model);
    std::vector<std::array<double, 3>> position(model.bones.size());
    std::vector<Matrix> rotation(model.bones.size());
    for (int b : forest.order) {
        const Bone &bone = model.bones[b];
        Matrix local = rotation_matrix(bone.rotation);
        int p = forest.parent[b];
        if (p < 0) {
            rotation[b] = local;
            position[b] = {bone.position[0], bone.position[1], bone.position[2]};
            continue;
        }
        rotation[b] = multiply(rotation[p], local);
        for (int r = 0; r < 3; ++r) {
            position[b][r] = position[p][r];
            for (int c = 0; c < 3; ++c) position[b][r] += rotation[p][r][c] * bone.position[c];
        }
    }
    return position;
}

std::string summarize(const Model &model) {
    long long vertices = 0, triangles = 0;
    for (const Mesh &mesh : model.meshes) {
        vertices += static_cast<long long>(mesh.vertices.size());
        triangles += static_cast<long long>(mesh.triangles.size());
    }
    std::string out =
        plural(static_cast<long long>(model.meshes.size()), "mesh", "meshes") + " with " +
        plural(vertices, "vertex", "vertices") + " and " +
        plural(triangles, "triangle", "triangles") + "; " +
        plural(static_cast<long long>(model.materials.size()), "material", "materials") + "; ";
    if (model.bones.empty()) {
        out += "no bones";
    } else {
        Forest forest = forest_of(model);
        std::vector<int> roots;
        for (std::size_t i = 0; i < forest.parent.size(); ++i) {
            if (forest.parent[i] < 0) roots.push_back(static_cast<int>(i));
        }
        constexpr std::size_t kRootsNamed = 3;
        std::string names;
        for (std::size_t i = 0; i < roots.size() && i < kRootsNamed; ++i) {
            names += (i == 0 ? "" : ", ") + quoted(model.bones[roots[i]].name);
        }
        if (roots.size() > kRootsNamed)
            names += " and " + std::to_string(roots.size() - kRootsNamed) + " more";
        out += plural(static_cast<long long>(model.bones.size()), "bone", "bones") + ", " +
               plural(static_cast<long long>(roots.size()), "root", "roots") + " (" + names +
               "), skeleton depth " + std::to_string(skeleton_depth(model));
    }
    out += "; " + plural(model.frames, "frame", "frames") + ", current frame " +
           std::to_string(model.frame) + ".";
    return out;
}

}  // namespace milkshape
