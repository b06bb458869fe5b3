// Vertex and surface blocks. Reservations follow the input that is left, never the declared
// count alone, so that a hostile count costs nothing.
#include "headless/ac/ac_geometry_blocks.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace ac {
namespace {

// The fewest bytes a vertex or ref line ("0 0 0" and a line end) and a surface ("SURF 0",
// "refs 0") take, so that no reservation exceeds what the rest of the input could hold.
constexpr size_t kMinVertexBytes = 6;
// The shortest ref line is as short as the shortest vertex line. The figure only bounds memory:
// were it too large, the vector would still grow as refs are added, just with more moves.
constexpr size_t kMinRefBytes = 6;
constexpr size_t kMinSurfaceBytes = 14;

// Makes room for `more` further items, at least doubling the capacity when it has to grow. With
// 100 items in a capacity of 100 and 4 more to come, it reserves 200, not 104, so the next surface
// of 4 refs finds room and moves nothing.
template <class T>
void reserve_more(std::vector<T> &items, size_t more) {
    // Doubling keeps many small reservations on one vector linear overall.
    const size_t needed = items.size() + more;
    if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
}

// Takes the field after SURF. The prefix is checked here and stepped over, since std::from_chars
// does not accept '0x' in base 16. '0x10' gives 16; '0x' alone has no digits, '0x1g' leaves `end`
// short of `last`, and '0x100000000' does not fit 32 bits, so these all reach the fail.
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
    // The 1 added after the division covers a last line without a line end: with 5 bytes left, '0
    // 0 0', the bound is 5 / 6 + 1 = 1.
    reserve_more(object.refs, std::min<size_t>(n, scanner.remaining() / kMinRefBytes + 1));
    // Refs are checked against the vertices read so far, so an object's `numvert` block has to
    // come before the `numsurf` block that uses it.
    const size_t vertex_count = object.vertices.size();
    std::string_view line;
    for (uint32_t i = 0; i < n; ++i) {
        if (!scanner.next_content(line)) {
            scanner.fail("file ends after " + std::to_string(i) + " of " +
                         text::counted(n, "ref", "refs") + " of the surface on line " +
                         std::to_string(surface.line));
        }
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
        // Negative values are refused above, so the cast cannot turn -1 into a huge index. With 8
        // vertices, 7 is the last index accepted. A number too big for int64_t is reported as past
        // the end too, but quoted from the line, as `index` does not hold it.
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
    // `mat` is optional and may repeat: the last one counts, and without one the material keeps
    // its initial value.
    Surface surface{};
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
    // Checked before any ref of this surface is read. With 4294967290 refs stored, 5 more still
    // pass, but 6 more make 4294967296 and fail.
    if (object.refs.size() + surface.ref_count > UINT32_MAX) {
        scanner.fail("too many refs in one object");  // first_ref would wrap
    }
    // Taken before read_refs appends, so that it marks where this surface's run starts: after a
    // first surface of 4 refs, the second starts at 4.
    surface.first_ref = static_cast<uint32_t>(object.refs.size());
    read_refs(scanner, object, surface);
    object.surfaces.push_back(surface);
}

}  // namespace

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
        // `fields` has moved past the keyword, so read_surface starts at the flags.
        read_surface(scanner, object, fields);
    }
}

}  // namespace ac
