// The MilkShape ASCII parser: sections, their counted items, and the cross-references
// (materials, bones, parents) checked once everything is read.
#include "headless/milkshape/milkshape_reader.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "headless/milkshape/skeleton.h"
#include "headless/text/fields.h"
#include "headless/text/line_reader.h"
#include "headless/text/numbers.h"

namespace milkshape {
namespace {

using text::counted;
using text::is_blank;
using text::quote;
using Fault = text::Message;  // thrown at the first fault inside the parser

// Must be at least the length of the longest field table below, kTriangleFields with 8 names,
// since the parser reads token by the positions in those tables.
constexpr std::size_t kMaxFields = 8;
// Bones named in a cycle message before the rest is cut to "...".
constexpr int kCycleNamesShown = 6;

// The text is a view into the parser's input, so a Line must not outlive that input.
struct Line {
    std::string_view text;  // trimmed
    int number = 0;         // 1-based
};

// The lines that carry content: blank and `//` comment lines are skipped.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : lines_(text) {}

    // Trims before testing for a comment, so indented comments are skipped too. The number still
    // counts the skipped lines. At the end of the text it returns false and leaves line as it was.
    bool next(Line &line) {
        std::string_view raw;
        while (lines_.next(raw)) {
            raw = text::trim(raw);
            if (raw.empty() || raw.starts_with("//")) continue;
            line = {raw, lines_.line()};
            return true;
        }
        return false;
    }

    // The line blamed when the text ends early: the last one.
    int last_line() const { return std::max(lines_.line(), 1); }

private:
    text::LineReader lines_;
};

struct SectionHeader {
    std::string_view keyword;
    std::string_view value;
};

// "Keyword: value"; items inside sections start with a digit, a sign, a dot or a quote instead.
std::optional<SectionHeader> section_header(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && text::is_letter(line[i])) ++i;
    // No leading letter means no keyword, as in the vertex line "0 1.5 2 3 0 0 -1".
    if (i == 0) return std::nullopt;
    std::size_t colon = i;
    while (colon < line.size() && is_blank(line[colon])) ++colon;
    // The colon has to follow the letters, with nothing but blanks between. "Meshes : 1" gives
    // keyword "Meshes" and value "1", while "nan 0 0" is not a header and goes on to be read as
    // numbers.
    if (colon >= line.size() || line[colon] != ':') return std::nullopt;
    return SectionHeader{line.substr(0, i), text::trim(line.substr(colon + 1))};
}

struct Fields {
    std::array<std::string_view, kMaxFields> token;
    std::size_t count = 0;  // all tokens on the line, even past kMaxFields
};

// Never fails: surplus tokens are counted but not stored, so a line of 10 gives count 10 with the
// first 8 kept, and fields_of then rejects it by the count.
Fields split_fields(std::string_view s) {
    Fields f;
    text::Fields fields(s);
    for (std::string_view token = fields.next(); !token.empty(); token = fields.next()) {
        if (f.count < kMaxFields) f.token[f.count] = token;
        ++f.count;
    }
    return f;
}

using text::NumberStatus;

// Parses in 64 bits and then narrows, so 3000000000 is reported as out of range instead of
// wrapping. On failure out is not changed.
NumberStatus parse_int(std::string_view t, int &out) {
    int64_t wide = 0;
    const NumberStatus status = text::parse_int(t, wide);
    if (status != NumberStatus::ok) return status;
    if (wide < INT_MIN || wide > INT_MAX) return NumberStatus::out_of_range;
    out = static_cast<int>(wide);
    return NumberStatus::ok;
}

// These tables do two jobs: their length is the number of fields that a line must have, and their
// order gives the index passed to int_at and float_at. A change to one needs the matching change
// in the code that reads the line.
constexpr std::string_view kVertexFields[] = {"flags", "x", "y", "z", "u", "v", "bone"};
constexpr std::string_view kNormalFields[] = {"x", "y", "z"};
constexpr std::string_view kTriangleFields[] = {"flags", "v1", "v2", "v3",
                                                "n1",    "n2", "n3", "smoothing group"};
constexpr std::string_view kColourFields[] = {"red", "green", "blue", "alpha"};
constexpr std::string_view kBoneFields[] = {"flags", "x", "y", "z", "rx", "ry", "rz"};
constexpr std::string_view kKeyFields[] = {"time", "x", "y", "z"};
// For lines and header values that hold a single number.
constexpr std::string_view kValueField[] = {"value"};
// Sections under these keywords are skipped as free text, and their header value is not parsed.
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

// Reads the text in one forward pass, filling model_ and noting the line of things that may be
// referred to. Faults are thrown as Fault and caught in run, which then checks the references that
// could not be judged during the pass because sections may come in any order. An object is good
// for one run, since run moves its results out.
class Parser {
public:
    explicit Parser(std::string_view text) : cursor_(text) {}

    ReadResult run() {
        std::optional<Fault> fault;
        try {
            parse_sections();
            // Reached only if no fault was thrown; known_count relies on that to treat an absent
            // section as empty.
            complete_ = true;
        } catch (Fault &f) {
            fault = std::move(f);
        }
        // Reference faults can lie before a parse fault; the earliest line wins.
        for (std::optional<Fault> later :
             {check_mesh_materials(), check_vertex_bones(), resolve_bone_parents()}) {
            // The comparison is strict, so on the same line the parse fault stays, and after it
            // the check that comes first in the list.
            if (later && (!fault || later->line < fault->line)) fault = std::move(later);
        }
        ReadResult result;
        // Has to come after the checks above, which read model_ and set the bones' parents in it.
        result.model = std::move(model_);
        result.warnings = warnings_.take();
        result.ok = !fault;
        if (fault) result.error = std::move(*fault);
        return result;
    }

private:
    // The next item line; a missing line or a new section means the count above was too big.
    template <class Describe>
    Line expect(Describe describe) {
        Line line;
        if (!cursor_.next(line))
            throw Fault{cursor_.last_line(), "the file ends before " + describe()};
        // A header here means that the section holds fewer items than declared. "Meshes: 2" with
        // one mesh and then "Materials: 0" is reported at the Materials line, and the text gives
        // the line of the count.
        if (section_header(line.text)) {
            throw Fault{line.number,
                        "found " + quote(line.text) + " where " + describe() + " belongs"};
        }
        return line;
    }

    // Checks that the line has exactly as many tokens as names. int_at and float_at index the
    // tokens without a check of their own, so this has to come first. As in the other helpers,
    // describe is a callable that runs only when a fault is worded, which spares building a string
    // for every good line.
    template <class Describe>
    Fields fields_of(const Line &line, std::span<const std::string_view> names, Describe describe) {
        Fields f = split_fields(line.text);
        if (f.count != names.size()) {
            throw Fault{line.number, describe() + " needs " +
                                         counted(names.size(), "number", "numbers") + " (" +
                                         join(names) + "), found " + quote(line.text)};
        }
        return f;
    }

    // whole picks the wording for a token that does not parse, integer or float; a number out of
    // range is worded the same for both.
    [[noreturn]] static void bad_number(const Line &line, std::string what, std::string_view token,
                                        NumberStatus error, bool whole) {
        std::string why = error == NumberStatus::out_of_range ? "is out of range"
                          : whole                             ? "is not a whole number"
                                                              : "is not a number";
        throw Fault{line.number, what + " " + quote(token) + " " + why};
    }

    // i is the position both in the line's tokens and in names, so the fault can say which field
    // is wrong, such as "flags" or "bone".
    template <class Describe>
    int int_at(const Line &line, const Fields &f, std::size_t i,
               std::span<const std::string_view> names, Describe describe) {
        int value = 0;
        NumberStatus error = parse_int(f.token[i], value);
        if (error != NumberStatus::ok) {
            bad_number(line, describe() + ": " + std::string(names[i]), f.token[i], error, true);
        }
        return value;
    }

    template <class Describe>
    float float_at(const Line &line, const Fields &f, std::size_t i,
                   std::span<const std::string_view> names, Describe describe) {
        float value = 0;
        NumberStatus error = text::parse_float(f.token[i], value);
        if (error != NumberStatus::ok) {
            bad_number(line, describe() + ": " + std::string(names[i]), f.token[i], error, false);
        }
        return value;
    }

    // N comes from the fixed extent of the span, so the table's length sets both the number of
    // tokens required and the size of the result.
    template <std::size_t N, class Describe>
    std::array<float, N> floats_line(std::span<const std::string_view, N> names,
                                     Describe describe) {
        Line line = expect(describe);
        Fields f = fields_of(line, names, describe);
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = float_at(line, f, i, names, describe);
        return out;
    }

    // The extent is spelled out so that floats_line can deduce N as 1.
    template <class Describe>
    float float_line(Describe describe) {
        return floats_line(std::span<const std::string_view, 1>(kValueField), describe)[0];
    }

    // text, on line, as the one non-negative whole number it must be.
    template <class Describe>
    int single_count(const Line &line, std::string_view text, Describe describe) {
        // The text may be just a part of the line, as with a header's value, while faults still
        // need the line's number. An empty text has no token and is refused like "3 4".
        Fields f = split_fields(text);
        if (f.count != 1) {
            throw Fault{line.number, describe() + " should be one number, found " + quote(text)};
        }
        int value = int_at(line, f, 0, kValueField, describe);
        // Refused here because the item loops would take a negative count as zero and silently
        // read no items.
        if (value < 0)
            throw Fault{line.number, describe() + " is negative (" + std::to_string(value) + ")"};
        return value;
    }

    // Also hands back the line of the count, which item() quotes when a later item is missing or
    // malformed.
    template <class Describe>
    int count_line(int &line_number, Describe describe) {
        Line line = expect(describe);
        line_number = line.number;
        return single_count(line, line.text, describe);
    }

    // `"name"` filling the whole line; names may hold spaces and quotes, so the last quote ends it.
    template <class Describe>
    std::string quoted_line(Describe describe, int *line_number = nullptr) {
        Line line = expect(describe);
        if (line_number) *line_number = line.number;
        std::string_view t = line.text;
        // The length test matters for a line that is a lone quote, which is both first and last
        // character; without it the substr length below would wrap. The line "a"b" gives the name
        // a"b, and "" gives an empty name.
        if (t.size() < 2 || t.front() != '"' || t.back() != '"') {
            throw Fault{line.number, describe() + " should be a quoted name, found " + quote(t)};
        }
        return std::string(t.substr(1, t.size() - 2));
    }

    // Works one line ahead: at the top of the loop, line holds a header not yet handled. The
    // counted sections consume exactly their items, so the next line is read after them.
    void parse_sections() {
        Line line;
        bool have = cursor_.next(line);
        while (have) {
            auto header = section_header(line.text);
            if (!header) {
                throw Fault{line.number,
                            "expected a section such as \"Meshes: 1\", found " + quote(line.text)};
            }
            std::string_view keyword = header->keyword;
            // The keys are views into the input text, which stays put while the parser runs. The
            // keyword is recorded before it is recognised, so the second of two equal keywords is
            // a fault for comment sections as well.
            auto [first, fresh] = seen_.try_emplace(keyword, line.number);
            if (!fresh) {
                throw Fault{line.number, "a second " + quote(keyword) +
                                             " section (the first is on line " +
                                             std::to_string(first->second) + ")"};
            }
            if (std::find(std::begin(kCommentSections), std::end(kCommentSections), keyword) !=
                std::end(kCommentSections)) {
                // Skipping has already read the next header into line, so the loop continues
                // without reading another; reading again would lose that section.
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
                // Stored before the materials are read, so mesh references can be checked against
                // the declared count even if one of the materials has a fault.
                material_count_ = value;
                parse_materials(value, line.number);
            } else if (keyword == "Bones") {
                bone_count_ = value;
                parse_bones(value, line.number);
                // Set only after the last bone was read. A parent may be declared after its child,
                // so names cannot be resolved against a partial list.
                bones_complete_ = true;
            } else {
                throw Fault{line.number, "unknown section " + quote(keyword)};
            }
            have = cursor_.next(line);
        }
        // Reached with no section when the text is empty or holds nothing but blank and comment
        // lines.
        if (seen_.empty()) {
            throw Fault{cursor_.last_line(),
                        "no MilkShape 3D sections found (expected lines such as \"Meshes: 1\")"};
        }
    }

    int header_value(const Line &line, const SectionHeader &header) {
        return single_count(line, header.value,
                            [&] { return "the value of " + quote(header.keyword); });
    }

    // Comment sections carry free text; skip to the next section header.
    bool skip_comment_section(Line &line) {
        // Any line shaped like a header ends the free text, and it stays in line for the caller to
        // handle.
        while (cursor_.next(line)) {
            if (section_header(line.text)) return true;
        }
        return false;
    }

    void parse_meshes(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Line head = expect([&] { return item("mesh", k, count, "", count_line_number); });
            Mesh mesh = mesh_header(head, k, count, count_line_number);
            // The two line lists and model_.meshes grow together before the body is read. If the
            // body throws, the mesh stays in the model with the vertices read so far, and the
            // reference checks can still index all three by the same number.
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
        // The cursor yields no empty lines, so front() is valid. A last quote at position 0 is the
        // opening one, which means that the name is not closed.
        if (t.front() != '"' || last_quote == 0) {
            throw Fault{head.number,
                        describe() + " should start with a quoted name, found " + quote(t)};
        }
        Mesh mesh;
        // The name runs to the last quote on the line, so it may contain quotes: "Body" 0 2 gives
        // the name Body, flags 0 and material 2.
        mesh.name = std::string(t.substr(1, last_quote - 1));
        mesh.line = head.number;
        constexpr std::string_view kNames[] = {"flags", "material index"};
        // Keeps the head's line number, so faults in the two numbers point to the right line.
        Line rest{t.substr(last_quote + 1), head.number};
        auto named = [&] { return "mesh " + quote(mesh.name); };
        Fields f = fields_of(rest, kNames, named);
        mesh.flags = int_at(rest, f, 0, kNames, named);
        mesh.material = int_at(rest, f, 1, kNames, named);
        // Only the lower bound can be tested here, as the Materials section may come later;
        // check_mesh_materials tests the upper one.
        if (mesh.material < -1) {
            throw Fault{head.number, named() + " has material index " +
                                         std::to_string(mesh.material) +
                                         " (use -1 for no material)"};
        }
        return mesh;
    }

    // Reads three counted blocks in fixed order: vertices, normals, triangles. The triangles come
    // last, so their indices can be checked at once against the finished lists.
    void parse_mesh_body(Mesh &mesh, std::vector<int> &vertex_lines) {
        const std::string name = quote(mesh.name);
        // Reused for the three counts. The describe lambdas capture it by reference and are done
        // with before the next block overwrites it.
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
            // As with materials, -1 means none and the upper bound waits for check_vertex_bones.
            if (v.bone < -1) {
                throw Fault{line.number, describe() + " has bone index " + std::to_string(v.bone) +
                                             " (use -1 for no bone)"};
            }
            mesh.vertices.push_back(v);
            // One entry per vertex, in step with mesh.vertices, so that a bad bone found later can
            // be traced to its line.
            vertex_lines.push_back(line.number);
        }
        int normal_count = count_line(count_at, [&] { return "the normal count of mesh " + name; });
        for (int i = 0; i < normal_count; ++i) {
            // Normals keep no line numbers because nothing refers back to them after the parse.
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
            // Vertex indices are in tokens 1 to 3 and normal indices in 4 to 6. Corner 1 thus
            // pairs tokens 2 and 5.
            for (int c = 0; c < 3; ++c) {
                tri.v[c] = int_at(line, f, 1 + c, kTriangleFields, describe);
                tri.n[c] = int_at(line, f, 4 + c, kTriangleFields, describe);
            }
            tri.smoothing = int_at(line, f, 7, kTriangleFields, describe);
            // Runs after all eight numbers have parsed, so a malformed number is reported ahead of
            // an index out of range.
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
        // The sign is tested before the cast, which would turn -1 into a huge value. With 4
        // vertices, 0 to 3 pass and 4 gives "the mesh has 4 (0 to 3)".
        if (index >= 0 && static_cast<std::size_t>(index) < size) return;
        // An empty list gets its own wording, since size - 1 would wrap for 0.
        std::string have = size == 0 ? "the mesh has no " + std::string(what) + "s"
                                     : "the mesh has " + std::to_string(size) + " (0 to " +
                                           std::to_string(size - 1) + ")";
        throw Fault{line.number, describe() + " names " + std::string(what) + " " +
                                     std::to_string(index) + ", but " + have};
    }

    // A material takes nine content lines in fixed order: name, four colours, shininess,
    // transparency, colour map and alpha map. The order of the calls below is the order of the
    // lines. A material joins the model only when complete.
    void parse_materials(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Material m;
            m.name = quoted_line([&] { return item("material", k, count, "", count_line_number); },
                                 &m.line);
            const std::string name = quote(m.name);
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
            // A map line must be there even when no texture is used; it is then "" and gives an
            // empty string.
            m.color_map = quoted_line([&] { return "the colour map of material " + name; });
            m.alpha_map = quoted_line([&] { return "the alpha map of material " + name; });
            model_.materials.push_back(std::move(m));
        }
    }

    // Reads the name, the parent's name, one line of numbers and two key lists for each bone. The
    // parent is kept as a name until resolve_bone_parents turns it into an index.
    void parse_bones(int count, int count_line_number) {
        for (int k = 0; k < count; ++k) {
            Bone b;
            int name_line = 0, parent_line = 0;
            b.name = quoted_line([&] { return item("bone", k, count, "", count_line_number); },
                                 &name_line);
            const std::string name = quote(b.name);
            b.parent_name =
                quoted_line([&] { return "the parent name of bone " + name; }, &parent_line);
            b.line = name_line;
            // Pushed before the rest of the bone is read, so after a fault these lists can be one
            // longer than model_.bones. They match again once the section is complete, which is
            // when they are used.
            bone_name_lines_.push_back(name_line);
            bone_parent_lines_.push_back(parent_line);
            auto describe = [&] { return "the position and rotation of bone " + name; };
            Line line = expect(describe);
            Fields f = fields_of(line, kBoneFields, describe);
            b.flags = int_at(line, f, 0, kBoneFields, describe);
            // Position is in tokens 1 to 3 and rotation in 4 to 6, after the flags.
            for (int c = 0; c < 3; ++c) {
                b.position[c] = float_at(line, f, 1 + c, kBoneFields, describe);
                b.rotation[c] = float_at(line, f, 4 + c, kBoneFields, describe);
            }
            b.position_keys = keys("position", name);
            b.rotation_keys = keys("rotation", name);
            model_.bones.push_back(std::move(b));
        }
    }

    // The bone argument is the name already quoted, ready for messages. A count of 0 is valid and
    // gives an empty list; the count line itself must be present.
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
        // Empty means unknown: a fault stopped the parse before the section's header was read. The
        // caller then skips its check, so that it does not blame a reference that the rest of the
        // text might satisfy.
        if (declared) return declared;
        if (complete_) return 0;
        return std::nullopt;
    }

    std::optional<Fault> check_mesh_materials() const {
        std::optional<int> count = known_count(material_count_);
        if (!count) return std::nullopt;
        for (std::size_t m = 0; m < model_.meshes.size(); ++m) {
            int material = model_.meshes[m].material;
            // With 2 materials, 0 and 1 pass and 2 is a fault; -1 is below any count and passes.
            // Meshes are stored in text order, so the first hit is also the earliest line.
            if (material >= *count) {
                return Fault{mesh_lines_[m], "mesh " + quote(model_.meshes[m].name) +
                                                 " uses material " + std::to_string(material) +
                                                 ", but the file has " +
                                                 counted(*count, "material", "materials")};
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
                // The value is at least -1 here, so this one comparison also lets "no bone"
                // through. A mesh cut short by a fault is covered up to its last stored vertex.
                if (vertices[i].bone < *count) continue;
                return Fault{vertex_lines_[m][i], "vertex " + std::to_string(i + 1) + " of mesh " +
                                                      quote(model_.meshes[m].name) + " uses bone " +
                                                      std::to_string(vertices[i].bone) +
                                                      ", but the file has " +
                                                      counted(*count, "bone", "bones")};
            }
        }
        return std::nullopt;
    }

    // Sets Bone::parent by name (the first bone of a name wins, as in MilkShape), then looks for
    // missing parents and cycles. Needs the whole Bones section.
    std::optional<Fault> resolve_bone_parents() {
        if (!bones_complete_) return std::nullopt;
        auto &bones = model_.bones;
        // The keys are views into the names inside bones, so that vector must not grow or shrink
        // while the map is in use.
        std::unordered_map<std::string_view, int> by_name;
        by_name.reserve(bones.size());
        for (std::size_t i = 0; i < bones.size(); ++i) {
            auto [first, fresh] = by_name.try_emplace(bones[i].name, static_cast<int>(i));
            // try_emplace leaves the existing entry alone, so first still refers to the earlier
            // bone and later lookups find that one. A repeated name is a warning, not a fault.
            if (!fresh) {
                warnings_.add(bone_name_lines_[i],
                              "bone name " + quote(bones[i].name) +
                                  " is used again (first on line " +
                                  std::to_string(bone_name_lines_[first->second]) +
                                  "); a parent of that name means the first");
            }
        }
        std::optional<Fault> fault;
        for (std::size_t i = 0; i < bones.size(); ++i) {
            Bone &b = bones[i];
            b.parent = -1;
            // An empty parent name marks a root, which keeps parent -1.
            if (b.parent_name.empty()) continue;
            auto found = by_name.find(b.parent_name);
            if (found != by_name.end()) {
                // The loop goes on after a missing parent, because the cycle search below needs
                // parent set on all bones. Only the first missing one is kept as the fault, and
                // that is the earliest in the text.
                b.parent = found->second;
            } else if (!fault) {
                fault = Fault{bone_parent_lines_[i], "bone " + quote(b.name) + " names parent " +
                                                         quote(b.parent_name) +
                                                         ", but no bone has that name"};
            }
        }
        // Follows the parent indices set above, so it cannot run before that loop. A negative
        // result means no cycle.
        const int member = bone_forest(model_).lowest_cycle_member;
        // A cycle displaces a missing parent only if its line comes earlier.
        if (member >= 0 && (!fault || bone_parent_lines_[member] < fault->line)) {
            fault = Fault{bone_parent_lines_[member], cycle_message(member)};
        }
        return fault;
    }

    // member must lie on a cycle, or the walk along the parents would not come back to it. For A
    // with parent B and B with parent A it gives "A" -> "B" -> "A" and a length of 2.
    std::string cycle_message(int member) const {
        const auto &bones = model_.bones;
        std::string chain = quote(bones[member].name);
        int length = 1;
        int j = bones[member].parent;
        for (; j != member; j = bones[j].parent, ++length) {
            // The member's own name is already in the chain, so lengths 1 to 5 add five more and
            // make six. At length 6 the dots are added once, and after that the loop just counts.
            // A cycle of exactly six is shown in full without dots.
            if (length < kCycleNamesShown) chain += " -> " + quote(bones[j].name);
            if (length == kCycleNamesShown) chain += " -> ...";
        }
        chain += " -> " + quote(bones[member].name);
        std::string message =
            "bone " + quote(bones[member].name) + " is its own ancestor (" + chain;
        // Given only when names were left out, since otherwise the chain shows the length itself.
        if (length > kCycleNamesShown)
            message += ", a cycle of " + std::to_string(length) + " bones";
        return message + ")";
    }

    // Holds the reading position for the whole parse; lines once taken are not put back.
    LineCursor cursor_;
    Model model_;
    text::Warnings warnings_;
    std::unordered_map<std::string_view, int> seen_;  // section keyword -> line
    std::vector<int> mesh_lines_;                     // header line of each mesh
    std::vector<std::vector<int>> vertex_lines_;      // line of each vertex, per mesh
    // Lines of each bone's name and of its parent's name, indexed like model_.bones once the
    // section is complete.
    std::vector<int> bone_name_lines_, bone_parent_lines_;
    // Empty until the header is read, which known_count tells apart from a declared 0.
    std::optional<int> material_count_, bone_count_;  // as declared by the section headers
    bool bones_complete_ = false;
    // True when the whole text was parsed without a fault.
    bool complete_ = false;
};

}  // namespace

// The text has to stay alive just for this call: the parser keeps views into it, but the names in
// the model are copied into strings. Faults come back in the result with ok false; they are not
// thrown to the caller.
ReadResult read_milkshape(std::string_view text) {
    return Parser(text).run();
}

}  // namespace milkshape
