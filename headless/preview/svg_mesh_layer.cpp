/*
 * Writes a view's triangles as SVG by one of two routes, chosen from the triangle count of the
 * whole model, so every view of a model takes the same one. Both routes get picture corners from
 * triangle_corners and skip the triangles it rejects. The merged route walks the meshes twice: the
 * first walk marks small triangles in the coverage grid and counts the large ones, the second uses
 * that count to thin them and adds the corners of those left out to the same grid. The grid can
 * therefore be written only after the outlines.
 */
#include "headless/preview/svg_mesh_layer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace milkshape {
namespace {

constexpr double kGridColumns = 500;  // across a panel, for the small triangles' coverage
// Both sides of a triangle's bounding box must be below this, so a long thin sliver still gets an
// outline.
constexpr double kSmallTriangle = 2;  // grid cells: smaller triangles are filled in as cells

const char kLayerOpen[] =
    "<g fill=\"#d4d4d4\" fill-opacity=\"0.45\" stroke=\"#8a8a8a\" stroke-opacity=\"0.7\" "
    "stroke-width=\"0.5\" stroke-linejoin=\"round\">\n";

// The picture corners of a triangle; false when it names a missing vertex or a non-finite one.
bool triangle_corners(const Mesh &mesh, const Triangle &tri, const PreviewLayout &layout, View view,
                      std::array<Point2, 3> &corner) {
    // On false, corner may hold a mix of new and old points, so callers must skip the triangle
    // without reading it.
    for (int c = 0; c < 3; ++c) {
        const int v = tri.v[c];
        if (v < 0 || static_cast<std::size_t>(v) >= mesh.vertices.size()) return false;
        const Vertex &vertex = mesh.vertices[v];
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.z))
            return false;
        corner[c] = project(layout, view, {vertex.x, vertex.y, vertex.z});
    }
    return true;
}

void append_point(std::string &out, Point2 p) {
    append_svg_number(out, p.x);
    out += ',';
    append_svg_number(out, p.y);
}

void draw_polygons(std::string &out, const Model &model, const PreviewLayout &layout, View view) {
    std::array<Point2, 3> corner;
    for (const Mesh &mesh : model.meshes) {
        for (const Triangle &tri : mesh.triangles) {
            if (!triangle_corners(mesh, tri, layout, view, corner)) continue;
            out += "<polygon points=\"";
            for (int c = 0; c < 3; ++c) {
                if (c) out += ' ';
                append_point(out, corner[c]);
            }
            out += "\"/>\n";
        }
    }
}

// Which cells of a grid over the panel some small triangle covers.
class Coverage {
public:
    // Members are initialised in declaration order and the later ones are computed from cell_, so
    // cell_ must stay declared ahead of them. A panel 300 wide gets cells of 1 and 300 columns;
    // one 1000 wide gets cells of 2 and 500 columns. The clamps in column() and row() need at
    // least one column and one row.
    explicit Coverage(const Panel &panel)
        : panel_(panel),
          cell_(std::max(1.0, panel.width / kGridColumns)),
          columns_(static_cast<int>(std::ceil(panel.width / cell_))),
          rows_(static_cast<int>(std::ceil(panel.height / cell_))),
          covered_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

    double cell() const { return cell_; }

    // Marks the whole bounding box, not the triangle's exact shape. For a small triangle that is
    // at most three cells each way. Expects x0 <= x1 and y0 <= y1.
    void cover(double x0, double y0, double x1, double y1) {
        const int c0 = column(x0), c1 = column(x1), r0 = row(y0), r1 = row(y1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) covered_[index(c, r)] = 1;
    }

    // One closed rectangle per run of covered cells in a row.
    void append_path(std::string &out) const {
        // The stroke setting overrides the outline inherited from the layer's group, leaving plain
        // filled cells. The writer's destructor writes the last path.
        SvgPathWriter path(out, "stroke=\"none\"");
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_;) {
                if (!covered_[index(c, r)]) {
                    ++c;
                    continue;
                }
                // With cells of 1, covered columns 4 to 6 become the single subpath "h3v1h-3z"
                // after its move, instead of three squares.
                int end = c;
                while (end < columns_ && covered_[index(end, r)]) ++end;
                std::string &d = path.subpath();
                d += 'M';
                append_point(d, {panel_.x + c * cell_, panel_.y + r * cell_});
                d += 'h';
                append_svg_number(d, (end - c) * cell_);
                d += 'v';
                append_svg_number(d, cell_);
                d += 'h';
                append_svg_number(d, -(end - c) * cell_);
                d += 'z';
                c = end;
            }
        }
    }

private:
    int column(double x) const {
        // A point on the panel's right edge floors to columns_, one past the end, and clamping
        // puts it in the last column. Points outside the panel land in its border cells the same
        // way.
        return std::clamp(static_cast<int>(std::floor((x - panel_.x) / cell_)), 0, columns_ - 1);
    }
    int row(double y) const {
        return std::clamp(static_cast<int>(std::floor((y - panel_.y) / cell_)), 0, rows_ - 1);
    }
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(c);
    }

    Panel panel_;
    double cell_;
    int columns_, rows_;
    std::vector<char> covered_;
};

void draw_merged(std::string &out, const Model &model, const PreviewLayout &layout, View view) {
    const Panel &panel = layout.panels[static_cast<int>(view)];
    Coverage coverage(panel);
    const double small = kSmallTriangle * coverage.cell();
    std::array<Point2, 3> corner;
    // Reads corner by reference, so it describes whichever triangle triangle_corners last
    // accepted.
    auto bounds = [&] {
        std::array<double, 4> b = {corner[0].x, corner[0].y, corner[0].x, corner[0].y};
        for (const Point2 &p : corner) {
            b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
            b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
        }
        return b;
    };
    // First the small triangles and a count of the large ones, to know how far to thin those.
    std::size_t large = 0;
    for (const Mesh &mesh : model.meshes) {
        for (const Triangle &tri : mesh.triangles) {
            if (!triangle_corners(mesh, tri, layout, view, corner)) continue;
            const auto b = bounds();
            // The second walk must repeat exactly this test, or its count of large triangles would
            // no longer match the one stride is based on.
            if (b[2] - b[0] < small && b[3] - b[1] < small)
                coverage.cover(b[0], b[1], b[2], b[3]);
            else
                ++large;
        }
    }
    // Rounded up, so that the limit holds: 50,000 large triangles give 69,999 / 20,000 = 3, and
    // every third one, 16,667 in all, is outlined. With no large triangles stride is 0, but then
    // the modulo below is never reached.
    const std::size_t stride = (large + kMaxOutlinedTriangles - 1) / kMaxOutlinedTriangles;
    const bool path_per_mesh = model.meshes.size() <= kMaxMeshPaths;
    SvgPathWriter path(out, "");
    std::size_t seen = 0;
    for (const Mesh &mesh : model.meshes) {
        for (const Triangle &tri : mesh.triangles) {
            if (!triangle_corners(mesh, tri, layout, view, corner)) continue;
            const auto b = bounds();
            if (b[2] - b[0] < small && b[3] - b[1] < small) continue;
            if (seen++ % stride != 0) {  // thinned out: its corners still show
                for (const Point2 &p : corner) coverage.cover(p.x, p.y, p.x, p.y);
                continue;
            }
            std::string &d = path.subpath();
            d += 'M';
            append_point(d, corner[0]);
            d += 'L';
            append_point(d, corner[1]);
            d += ' ';
            append_point(d, corner[2]);
            d += 'Z';
        }
        // A mesh that added no outline leaves nothing to flush and so no empty element.
        if (path_per_mesh) path.flush();
    }
    // Waiting for the destructor would put the last outlines after the coverage paths, which go
    // straight to out.
    path.flush();
    coverage.append_path(out);
}

}  // namespace

// Counts triangles as stored, including those triangle_corners would reject.
bool mesh_layer_merged(const Model &model) {
    std::size_t triangles = 0;
    for (const Mesh &mesh : model.meshes) triangles += mesh.triangles.size();
    return triangles > kMaxPolygonTriangles;
}

void draw_mesh_layer(std::string &out, const Model &model, const PreviewLayout &layout, View view) {
    out += kLayerOpen;
    if (mesh_layer_merged(model))
        draw_merged(out, model, layout, view);
    else
        draw_polygons(out, model, layout, view);
    out += "</g>\n";
}

void SvgPathWriter::flush() {
    // Makes a repeated flush harmless, as when the destructor follows an explicit one.
    if (count_ == 0) return;
    out_ += "<path ";
    if (!attributes_.empty()) out_ += attributes_ + " ";
    out_ += "d=\"" + d_ + "\"/>\n";
    d_.clear();
    count_ = 0;
}

void append_svg_number(std::string &out, double value) {
    if (!std::isfinite(value)) value = 0;
    // Bounds the text to twelve characters, as in "-10000000.00", so it fits the buffer.
    value = std::clamp(value, -1e7, 1e7);
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    // Two decimals are always present, so trimming zeros stops at the point and cannot eat into
    // the integer part: "100.00" becomes "100" and "12.50" becomes "12.5". A value of -0.001
    // prints as "-0.00", is trimmed to "-0" and ends as "0".
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    while (text.ends_with('0')) text.remove_suffix(1);
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text == "-0") text = "0";
    out += text;
}

}  // namespace milkshape
