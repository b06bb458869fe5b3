// An object's lines. Reservations for its vertex and surface blocks follow the input that is
// left, never the declared count alone, so that a hostile count costs nothing.
#include "headless/ac/ac_object_body.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace ac {
namespace {

// The fewest bytes a vertex or ref line ("0 0 0" and a line end) and a surface ("SURF 0",
// "refs 0") take, so that no reservation exceeds what the rest of the input could hold.
constexpr size_t kMinVertexBytes = 6;
constexpr size_t kMinRefBytes = 6;
// Two short lines of 6 characters, each with its line end: 2 * 7 = 14.
constexpr size_t kMinSurfaceBytes = 14;

// Grows the vector ahead of a block whose size is known. From a capacity of 1000 that is full, 3
// more items reserve 2000; an exact 1003 would make an object of many small surfaces copy all its
// refs again for nearly each one.
template <class T>
void reserve_more(std::vector<T> &items, size_t more) {
    // Doubling keeps many small reservations on one vector linear overall.
    const size_t needed = items.size() + more;
    if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
}

// Only a prefixed hexadecimal number that fills the whole field and fits 32 bits is accepted:
// '0xff' gives 255, while '255' and '0xffz' fail. The prefix has to be skipped by hand, as
// std::from_chars in base 16 would stop at the 'x'.
uint32_t surface_flags(const Scanner &scanner, Fields &fields) {
    const std::string_view field = fields.next();
    if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
        const char *const last = field.data() + field.size();
        uint32_t flags = 0;
        const auto [end, error] = std::from_chars(field.data() + 2, last, flags, 16);
        if (error == std::errc() && end == last) return flags;
    }
    scanner.fail("expected hexadecimal flags like '0x10' after 'SURF'" + found(field));
}

void read_refs(Scanner &scanner, Object &object, const Surface &surface) {
    const uint32_t n = surface.ref_count;
    // A count of 4000000000 with 600 bytes left reserves room for 600 / 6 + 1 = 101 refs; the loop
    // then fails when the lines run out.
    reserve_more(object.refs, std::min<size_t>(n, scanner.remaining() / kMinRefBytes + 1));
    // Fixed for the whole surface, as only refs are added here. Vertices of a later `numvert`
    // block do not count, so a surface placed before its vertices is refused.
    const size_t vertex_count = object.vertices.size();
    std::string_view line;
    for (uint32_t i = 0; i < n; ++i) {
        if (!scanner.next_content(line)) {
            scanner.fail("file ends after " + std::to_string(i) + " of " +
                         text::counted(n, "ref", "refs") + " of the surface on line " +
                         std::to_string(surface.line));
        }
        // A lambda, so that a good line builds none of this text.
        const auto expected = [&] {
            return "a vertex index and two texture coordinates for ref " + std::to_string(i + 1) +
                   " of " + std::to_string(n);
        };
        Fields fields(line);
        const std::string_view field = fields.next();
        int64_t index = 0;
        const text::NumberStatus status = text::parse_int(field, index);
        if (status == text::NumberStatus::not_a_number) {
            scanner.fail("expected " + expected() + found(field));
        }
        if (status == text::NumberStatus::ok && index < 0) {
            scanner.fail("vertex index " + std::to_string(index) + " is negative");
        }
        // The order of the three tests matters: `index` is compared only once it is known to be a
        // number that was read in full and is not negative.
        if (status == text::NumberStatus::out_of_range ||
            static_cast<uint64_t>(index) >= vertex_count) {
            scanner.fail("vertex index " +
                         (status == text::NumberStatus::ok ? std::to_string(index) : quote(field)) +
                         " is past the object's " +
                         text::counted(vertex_count, "vertex", "vertices"));
        }
        SurfaceRef &ref = object.refs.emplace_back();
        ref.vertex = static_cast<uint32_t>(index);
        ref.u = scanner.number(fields, expected);
        ref.v = scanner.number(fields, expected);
    }
}

// From the rest of a SURF line through its refs.
void read_surface(Scanner &scanner, Object &object, Fields &fields) {
    Surface surface{};
    // Noted now because the scanner moves on to the `mat` and `refs` lines, while later messages
    // still name the surface by its SURF line.
    surface.line = scanner.line();
    surface.flags = surface_flags(scanner, fields);
    scanner.end_line(fields, "SURF");
    std::string_view line;
    for (;;) {
        if (!scanner.next_content(line)) {
            scanner.fail("file ends inside the surface on line " + std::to_string(surface.line) +
                         ": expected 'refs'");
        }
        Fields header(line);
        const std::string_view keyword = header.next();
        if (keyword == "mat") {
            surface.material = scanner.count(header, keyword);
            scanner.end_line(header, keyword);
        } else if (keyword == "refs") {
            surface.ref_count = scanner.count(header, keyword);
            scanner.end_line(header, keyword);
            break;
        } else {
            scanner.fail("expected 'refs' in the surface on line " + std::to_string(surface.line) +
                         found(keyword));
        }
    }
    if (object.refs.size() + surface.ref_count > UINT32_MAX) {
        scanner.fail("too many refs in one object");  // first_ref would wrap
    }
    // Surfaces share the object's one list of refs, each owning the run of ref_count entries from
    // first_ref. Runs of 3 and 4 refs start at 0 and 3, and the next surface at 7.
    surface.first_ref = static_cast<uint32_t>(object.refs.size());
    read_refs(scanner, object, surface);
    // Added only after its refs were read, so a surface in the list has its whole run in
    // object.refs.
    object.surfaces.push_back(surface);
}

// Appends, so a second `numvert` block in the same object continues the numbering of the first.
void read_vertices(Scanner &scanner, Object &object, uint32_t n) {
    reserve_more(object.vertices, std::min<size_t>(n, scanner.remaining() / kMinVertexBytes + 1));
    std::string_view line;
    for (uint32_t i = 0; i < n; ++i) {
        if (!scanner.next_content(line)) {
            scanner.fail("file ends after " + std::to_string(i) + " of " +
                         text::counted(n, "vertex", "vertices"));
        }
        const auto expected = [&] {
            return "three numbers for vertex " + std::to_string(i + 1) + " of " + std::to_string(n);
        };
        Fields fields(line);  // numbers after the third, such as normals, are ignored
        Vec3 &vertex = object.vertices.emplace_back();
        vertex.x = scanner.number(fields, expected);
        vertex.y = scanner.number(fields, expected);
        vertex.z = scanner.number(fields, expected);
    }
}

void read_surfaces(Scanner &scanner, Object &object, uint32_t n) {
    reserve_more(object.surfaces, std::min<size_t>(n, scanner.remaining() / kMinSurfaceBytes + 1));
    std::string_view line;
    for (uint32_t i = 0; i < n; ++i) {
        if (!scanner.next_content(line)) {
            scanner.fail("file ends after " + std::to_string(i) + " of " +
                         text::counted(n, "surface", "surfaces"));
        }
        Fields fields(line);
        const std::string_view keyword = fields.next();
        if (keyword != "SURF") {
            scanner.fail("expected 'SURF' for surface " + std::to_string(i + 1) + " of " +
                         std::to_string(n) + found(keyword));
        }
        read_surface(scanner, object, fields);
    }
}

// The block is n raw bytes, not lines, so line breaks or words like 'kids' inside it are not taken
// as the object's lines. The count is compared with the input left before anything is taken; a
// block that ends exactly with the file passes. What stands after the block on its last line comes
// back in `tail`.
void read_data(Scanner &scanner, Object &object, uint32_t n) {
    if (n > scanner.remaining()) {
        scanner.fail("'data' declares " + text::counted(n, "byte", "bytes") + " but only " +
                     std::to_string(scanner.remaining()) + " follow");
    }
    std::string_view tail;
    object.data = scanner.take_bytes(n, tail);
    tail = text::trim(tail);
    if (!tail.empty()) scanner.warn("text " + quote(tail) + " after the 'data' block skipped");
}

// A SURF line, its `mat` lines, its `refs` line and its refs.
bool skip_surface(Scanner &scanner) {
    // Follows read_surface but leaves flags, materials and refs unread. Any line other than `mat`
    // before `refs` gives false, since read_surface fails there.
    std::string_view line;
    if (!scanner.next_content(line) || Fields(line).next() != "SURF") return false;
    for (;;) {
        if (!scanner.next_content(line)) return false;
        Fields fields(line);
        const std::string_view keyword = fields.next();
        uint32_t n = 0;
        if (keyword == "refs")
            return Scanner::is_count(fields.next(), n) && scanner.skip_lines_with_text(n);
        if (keyword != "mat") return false;
    }
}

}  // namespace

// Reads lines in whatever order they come until `kids`, the only way to return; every other end is
// a fail. Single-line values may repeat, the last one winning, while vertex and surface blocks add
// to what is there. The scanner is left just after the `kids` line, and the children themselves
// are the caller's to read.
uint32_t read_object_body(Scanner &scan, Object &object) {
    std::string_view line;
    while (scan.next_content(line)) {
        Fields fields(line);
        const std::string_view keyword = fields.next();
        if (keyword == "kids") {
            const uint32_t kids = scan.count(fields, keyword);
            scan.end_line(fields, keyword);
            return kids;
        } else if (keyword == "numvert") {
            const uint32_t n = scan.count(fields, keyword);
            // The header line is finished before its block is read, because the scanner then moves
            // on to other lines. That is also why the block branches `continue` past the shared
            // end_line at the bottom of the loop.
            scan.end_line(fields, keyword);
            read_vertices(scan, object, n);
            continue;
        } else if (keyword == "numsurf") {
            const uint32_t n = scan.count(fields, keyword);
            scan.end_line(fields, keyword);
            read_surfaces(scan, object, n);
            continue;
        } else if (keyword == "data") {
            const uint32_t n = scan.count(fields, keyword);
            scan.end_line(fields, keyword);
            read_data(scan, object, n);
            continue;
        } else if (keyword == "name") {
            object.name = scan.string_value(fields, keyword);
            object.has_name = true;
        } else if (keyword == "texture") {
            object.texture = scan.string_value(fields, keyword);
            object.has_texture = true;
        } else if (keyword == "url") {
            scan.string_value(fields, keyword);  // checked, but nothing uses it
        } else if (keyword == "texrep") {
            scan.numbers_after(fields, keyword, object.texrep, 2);
        } else if (keyword == "texoff") {
            scan.numbers_after(fields, keyword, object.texoff, 2);
        } else if (keyword == "rot") {
            scan.numbers_after(fields, keyword, object.rot, 9);
        } else if (keyword == "loc") {
            scan.numbers_after(fields, keyword, object.loc, 3);
        } else if (keyword == "crease") {
            scan.numbers_after(fields, keyword, &object.crease, 1);
            object.has_crease = true;
        } else if (keyword == "subdiv") {
            object.subdiv = static_cast<int>(scan.count(fields, keyword));
            // `subdiv 0` asks for nothing and passes silently.
            if (object.subdiv > 0) {
                const std::string asked = quote(text::trim(line));
                // When objects are read on several threads each has its own scanner, so once per
                // scanner is not once per file; Parser::merge passes one Said through all its
                // replays for that.
                scan.quirk_once(Once::subdiv,
                                asked +
                                    " is not applied: surfaces are converted as stored (said "
                                    "for the first such object only)",
                                asked + " asks for subdivided surfaces, which are not made");
            }
        } else if (keyword == "hidden" || keyword == "locked" || keyword == "folded") {
            // Editor states: they change nothing in what is exported.
        } else if (keyword == "OBJECT" || keyword == "MATERIAL") {
            // An object without its `kids` line would otherwise swallow the next object's lines as
            // its own.
            scan.fail("expected 'kids' to end the object on line " + std::to_string(object.line) +
                      found(keyword));
        } else if (keyword == "SURF" || keyword == "mat" || keyword == "refs") {
            // With `numsurf 1` and two surfaces, read_surfaces stops after the first, and the
            // second SURF line arrives here.
            scan.fail(quote(keyword) + " outside a surface: is a 'numsurf' count above too small?");
        } else if (text::is_number(keyword)) {
            // Likewise, with `numvert 3` and four vertex lines, the fourth arrives here.
            scan.fail(
                "unexpected line of numbers: is a 'numvert' or 'refs' count above too small?");
        } else {
            // The shape of an unknown line is not known, so its fields are not checked and
            // end_line is passed over.
            scan.warn("unknown line " + quote(text::trim(line)) + " skipped");
            continue;
        }
        scan.end_line(fields, keyword);
    }
    scan.fail("file ends inside an object: expected 'kids'");
}

// Mirrors read_object_body line for line: every count it takes is one that read_object_body
// accepts, and every false is a case that read_object_body refuses.
bool skip_object_body(Scanner &scanner, uint32_t &kids) {
    // True does not promise that the object is good: a stray SURF line or a bad number is passed
    // over here. Parser::merge looks at a body's own error before it compares where the two passes
    // ended, so such an error is still the one reported.
    std::string_view line;
    while (scanner.next_content(line)) {
        Fields fields(line);
        const std::string_view keyword = fields.next();
        uint32_t n = 0;
        // The position after this line and the count are what merge compares with the full read,
        // so both passes must stop at the same place.
        if (keyword == "kids") return Scanner::is_count(fields.next(), kids);
        if (keyword == "numvert") {
            if (!Scanner::is_count(fields.next(), n) || !scanner.skip_lines_with_text(n))
                return false;
        } else if (keyword == "numsurf") {
            if (!Scanner::is_count(fields.next(), n)) return false;
            // Stops at the first surface that is missing, so a huge count takes no more steps than
            // the input has lines.
            for (uint32_t i = 0; i < n; ++i) {
                if (!skip_surface(scanner)) return false;
            }
        } else if (keyword == "data") {
            // The same limit as in read_data, tested before the bytes are taken.
            if (!Scanner::is_count(fields.next(), n) || n > scanner.remaining()) return false;
            std::string_view tail;
            // The bytes must be passed over as a block, or a 'kids' inside them would end the
            // object early. The tail is dropped without a word because read_data warns about it.
            scanner.take_bytes(n, tail);
        }
    }
    // The input ended before a `kids` line. outline_body then stops the outline, and reading the
    // body gives the error.
    return false;
}

}  // namespace ac
