// Reads .ac scene text: the header, materials, and the object tree, walked with an explicit
// stack of open objects so that no nesting depth recurses.
#include "headless/ac/ac_reader.h"

#include <utility>

#include "headless/ac/ac_geometry_blocks.h"
#include "headless/ac/ac_material.h"
#include "headless/ac/ac_scanner.h"

namespace ac {
namespace {

// Deeper trees are refused: each level costs the reader and every later step memory, and no
// real model nests anywhere near this.
constexpr size_t kMaxNestingDepth = 10000;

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
    Parser(std::string_view text, bool strict) : text_(skip_utf8_bom(text)), scan_(text_, strict) {}

    ReadResult run() {
        ReadResult result;
        try {
            read_header();
            read_objects();
            if (scene_.objects.empty()) scan_.fail("no OBJECT in the file");
            result.ok = true;
            result.scene = std::move(scene_);
        } catch (ParseError &error) {
            result.error = {error.line, std::move(error.text)};
        }
        result.warnings = scan_.take_warnings();
        return result;
    }

private:
    void read_header() {
        if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF") ||
            (text_.size() >= 2 && (text_[0] == '\0' || text_[1] == '\0'))) {
            Scanner::fail_at(1, "UTF-16 text is not supported: save the file as UTF-8 or ASCII");
        }
        std::string_view line;
        if (!scan_.next_line(line) || !line.starts_with("AC3D")) {
            Scanner::fail_at(1, "not an AC3D file: the first line must start with 'AC3D'");
        }
        if (line.size() < 5 || !text::is_letter(line[4])) {
            scan_.fail("expected a version letter after 'AC3D', like 'AC3Db'");
        }
        const std::string_view rest = text::trim(line.substr(5));
        if (!rest.empty()) scan_.warn("text " + quote(rest) + " after the header skipped");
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
                if (!scan_.next_content(line)) {
                    if (scan_.strict()) scan_.fail("file ends before " + child());
                    keep_objects_without_missing_children();
                    return;
                }
                Fields fields(line);
                const std::string_view keyword = fields.next();
                if (keyword != "OBJECT") {
                    scan_.fail("expected 'OBJECT' for " + child() + found(keyword));
                }
                ++open.seen;
                read_object(fields, static_cast<int32_t>(open.index));  // may grow open_
                continue;
            }
            if (!scan_.next_content(line)) return;
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword == "OBJECT") {
                read_object(fields, -1);
            } else if (keyword == "MATERIAL") {
                scene_.materials.push_back(read_material(scan_, fields));
            } else {
                scan_.warn("unknown line " + quote(text::trim(line)) + " skipped");
            }
        }
    }

    // The file ended between objects, with children still declared: some tools' files end so.
    // Every object read is complete, so each is kept, and each object short of children says so.
    void keep_objects_without_missing_children() {
        for (const OpenObject &open : open_) {  // outermost first: in file order
            if (open.seen == open.declared) continue;
            scan_.warn_at(
                scene_.objects[open.index].line,
                "file ends before child " + std::to_string(open.seen + 1) + " of " +
                    std::to_string(open.declared) + " of this object: read " +
                    (open.seen == 0 ? std::string("without children")
                                    : "with " + text::counted(open.seen, "child", "children")));
        }
        open_.clear();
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
            scan_.fail("expected an object type after 'OBJECT'");
        } else {
            scan_.fail("unknown object type " + quote(type) +
                       ": expected world, group, poly or light");
        }
        scan_.end_line(fields, "OBJECT");
        if (open_.size() >= kMaxNestingDepth) {  // every open object is an ancestor of this one
            scan_.fail("objects nest more than " + std::to_string(kMaxNestingDepth) +
                       " levels deep");
        }
        const auto index = static_cast<uint32_t>(scene_.objects.size());
        Object &object = scene_.objects.emplace_back();
        object.kind = kind;
        object.line = scan_.line();
        object.parent = parent;
        if (parent >= 0) scene_.objects[parent].children.push_back(index);
        const uint32_t kids = read_object_lines(object);
        if (kids > 0) open_.push_back({index, kids, 0});
    }

    // The object's lines up to its `kids` line; returns the number of children declared.
    uint32_t read_object_lines(Object &object) {
        std::string_view line;
        while (scan_.next_content(line)) {
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword == "kids") {
                const uint32_t kids = scan_.count(fields, keyword);
                scan_.end_line(fields, keyword);
                return kids;
            } else if (keyword == "numvert") {
                const uint32_t n = scan_.count(fields, keyword);
                scan_.end_line(fields, keyword);
                read_vertices(scan_, object, n);
                continue;
            } else if (keyword == "numsurf") {
                const uint32_t n = scan_.count(fields, keyword);
                scan_.end_line(fields, keyword);
                read_surfaces(scan_, object, n);
                continue;
            } else if (keyword == "data") {
                const uint32_t n = scan_.count(fields, keyword);
                scan_.end_line(fields, keyword);
                read_data(object, n);
                continue;
            } else if (keyword == "name") {
                object.name = scan_.string_value(fields, keyword);
                object.has_name = true;
            } else if (keyword == "texture") {
                object.texture = scan_.string_value(fields, keyword);
                object.has_texture = true;
            } else if (keyword == "url") {
                scan_.string_value(fields, keyword);  // checked, but nothing uses it
            } else if (keyword == "texrep") {
                scan_.numbers_after(fields, keyword, object.texrep, 2);
            } else if (keyword == "texoff") {
                scan_.numbers_after(fields, keyword, object.texoff, 2);
            } else if (keyword == "rot") {
                scan_.numbers_after(fields, keyword, object.rot, 9);
            } else if (keyword == "loc") {
                scan_.numbers_after(fields, keyword, object.loc, 3);
            } else if (keyword == "crease") {
                scan_.numbers_after(fields, keyword, &object.crease, 1);
                object.has_crease = true;
            } else if (keyword == "subdiv") {
                object.subdiv = static_cast<int>(scan_.count(fields, keyword));
                if (object.subdiv > 0 && !said_subdiv_) {
                    said_subdiv_ = true;
                    const std::string asked = quote(text::trim(line));
                    scan_.quirk(asked +
                                    " is not applied: surfaces are converted as stored (said "
                                    "for the first such object only)",
                                asked + " asks for subdivided surfaces, which are not made");
                }
            } else if (keyword == "hidden" || keyword == "locked" || keyword == "folded") {
                // Editor states: they change nothing in what is exported.
            } else if (keyword == "OBJECT" || keyword == "MATERIAL") {
                scan_.fail("expected 'kids' to end the object on line " +
                           std::to_string(object.line) + found(keyword));
            } else if (keyword == "SURF" || keyword == "mat" || keyword == "refs") {
                scan_.fail(quote(keyword) +
                           " outside a surface: is a 'numsurf' count above too small?");
            } else if (text::is_number(keyword)) {
                scan_.fail(
                    "unexpected line of numbers: is a 'numvert' or 'refs' count above too small?");
            } else {
                scan_.warn("unknown line " + quote(text::trim(line)) + " skipped");
                continue;
            }
            scan_.end_line(fields, keyword);
        }
        scan_.fail("file ends inside an object: expected 'kids'");
    }

    void read_data(Object &object, uint32_t n) {
        if (n > scan_.remaining()) {
            scan_.fail("'data' declares " + text::counted(n, "byte", "bytes") + " but only " +
                       std::to_string(scan_.remaining()) + " follow");
        }
        std::string_view tail;
        object.data = scan_.take_bytes(n, tail);
        tail = text::trim(tail);
        if (!tail.empty()) scan_.warn("text " + quote(tail) + " after the 'data' block skipped");
    }

    std::string_view text_;
    Scanner scan_;
    Scene scene_;
    std::vector<OpenObject> open_;
    bool said_subdiv_ = false;
};

}  // namespace

ReadResult read_ac(std::string_view text, const ReadOptions &options) {
    return Parser(text, options.strict).run();
}

}  // namespace ac
