/*
 * Builds the preview as one SVG string, with three projections of the model side by side at one
 * shared scale. render_svg gathers the layout, bone positions and bone depths into a Scene, which
 * the drawing functions only read. For each view draw_view writes captions and frame, then meshes,
 * bones and names; SVG paints later elements over earlier ones, so this order is also the stacking
 * order. draw_bones hands its dots, drawn flags and radius back, so that names are placed around
 * the dots as they were drawn. Arrays indexed by bone must stay parallel to model.bones.
 */
#include "headless/preview/svg_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "headless/preview/svg_mesh_layer.h"
#include "headless/preview/svg_names.h"

namespace milkshape {
namespace {

constexpr double kMargin = 20;
constexpr double kGap = 25;
constexpr double kPadding = 30;  // inside a panel, around the model; room for names at the edge
constexpr double kTitleHeight = 30;
constexpr double kCaptionHeight = 22;      // view label above each panel
constexpr double kMaxContentHeight = 640;  // at the default width, and in proportion to it
constexpr double kMinPanelHeight = 200;
constexpr double kEmptyHeight = 160;

constexpr double kBoneRadius = 3;  // where dots have room; down to kSmallestRadius in a crowd
constexpr double kSmallestRadius = 1.5;
constexpr double kRootRadius = 6.5;

constexpr const char *kBoneColour = "#c0392b";
constexpr const char *kRootFill = "#ffd54f";
constexpr const char *kRootStroke = "#1f4e9e";

using Vec3 = std::array<double, 3>;

bool finite(const Vec3 &p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Horizontal and upward screen axes of a view, in model coordinates.
Point2 view_axes(View view, const Vec3 &p) {
    // The second value points up the screen; project() flips it for SVG. Any change of sign or
    // axis here must be matched in kAxisHints and in the extents layout_preview computes.
    switch (view) {
        case View::kFront:
            return {p[0], p[1]};
        case View::kSide:
            return {-p[2], p[1]};
        case View::kTop:
            return {p[0], -p[2]};
    }
    return {};
}

std::string number(double value) {
    std::string out;
    append_svg_number(out, value);
    return out;
}

// Holds the model by reference, so the model must outlive the scene. Both vectors are indexed like
// model.bones; a depth of 1 marks a root and a larger one a child.
struct Scene {
    const Model &model;
    PreviewLayout layout;
    std::vector<Vec3> bones;  // world positions
    std::vector<int> depth;
};

// Leaves the element open after its attributes: the caller must add the closing bracket, the
// tooltip and the end tag. The radius argument is ignored for a root.
void append_circle(std::string &out, std::size_t bone, Point2 at, bool root, double radius) {
    out += "<circle data-bone=\"" + std::to_string(bone) + "\" cx=\"" + number(at.x) + "\" cy=\"" +
           number(at.y) + "\" ";
    if (root) {
        out += "r=\"" + number(kRootRadius) + "\" fill=\"" + kRootFill + "\" stroke=\"" +
               kRootStroke + "\" stroke-width=\"2\"";
    } else {
        out += "r=\"" + number(radius) + "\" fill=\"" + kBoneColour + "\"";
    }
}

// A dot as a zero-length stroke with round caps: far cheaper to render in bulk than arcs.
void append_dot(SvgPathWriter &path, Point2 at) {
    // The writer's attributes must ask for round caps, since a zero-length stroke with butt caps
    // paints nothing. The stroke width is then the dot's diameter.
    std::string &d = path.subpath();
    d += 'M';
    append_svg_number(d, at.x);
    d += ',';
    append_svg_number(d, at.y);
    d += "h0";
}

// Many bones: their lines and dots merged into paths, and in the front view, while they are not
// too many, one invisible circle per bone carrying its name as tooltip.
void draw_bones_merged(std::string &out, const Scene &scene, View view,
                       const std::vector<Point2> &dots, const std::vector<bool> &drawn,
                       double radius) {
    const auto &bones = scene.model.bones;
    const std::string round = "fill=\"none\" stroke-linecap=\"round\" stroke=\"";
    {
        // The enclosing block ends the writer's life before the dots begin. Its destructor writes
        // the last lines at that point; any later and they would be painted over the dots.
        SvgPathWriter lines(out, round + kBoneColour + "\" stroke-width=\"1.5\"");
        for (std::size_t i = 0; i < bones.size(); ++i) {
            // The parent index is used only when the depth says the bone is a child, so whatever a
            // root holds there is never used as an index.
            const int p = scene.depth[i] > 1 ? bones[i].parent : -1;
            if (p < 0 || !drawn[i] || !drawn[p]) continue;
            std::string &d = lines.subpath();
            d += 'M';
            append_svg_number(d, dots[p].x);
            d += ',';
            append_svg_number(d, dots[p].y);
            d += 'L';
            append_svg_number(d, dots[i].x);
            d += ',';
            append_svg_number(d, dots[i].y);
        }
    }
    {
        SvgPathWriter children(
            out, round + kBoneColour + "\" stroke-width=\"" + number(2 * radius) + "\"");
        for (std::size_t i = 0; i < bones.size(); ++i)
            if (drawn[i] && scene.depth[i] > 1) append_dot(children, dots[i]);
    }
    // Roots as a ring: a wide dot of the ring's colour under a narrower one of the fill.
    for (const auto &[colour, width] :
         {std::pair{kRootStroke, 2 * kRootRadius + 2}, std::pair{kRootFill, 2 * kRootRadius - 2}}) {
        // The widths are 15 and 11, which leaves a ring from radius 5.5 to 7.5, the same as the
        // circle of radius 6.5 with a stroke of 2 in append_circle. Each writer is flushed at the
        // end of its turn, so all the fills lie above all the rings.
        SvgPathWriter roots(out, round + colour + "\" stroke-width=\"" + number(width) + "\"");
        for (std::size_t i = 0; i < bones.size(); ++i)
            if (drawn[i] && scene.depth[i] == 1) append_dot(roots, dots[i]);
    }
    if (view != View::kFront || bones.size() > kMaxBoneTooltips) return;
    // A fill with zero opacity still reacts to the pointer, which a fill of "none" would not, so
    // the tooltips work while the dots beneath stay visible. These circles come last to lie on top
    // of the merged paths.
    out += "<g fill-opacity=\"0\" stroke=\"none\">\n";
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!drawn[i]) continue;
        out += "<circle data-bone=\"" + std::to_string(i) + "\" cx=\"" + number(dots[i].x) +
               "\" cy=\"" + number(dots[i].y) + "\" r=\"" + number(radius) + "\"><title>" +
               svg_escaped(bones[i].name) + "</title></circle>\n";
    }
    out += "</g>\n";
}

// The radius of child dots in a view: kBoneRadius, less where most dots lie closer to their
// nearest neighbour than two such dots are wide, so that a crowd stays a crowd of dots.
double dot_radius(const std::vector<Point2> &dots, const std::vector<bool> &drawn) {
    // Distances are capped at this same value, 12, so a neighbour that matters is never further
    // than one cell away and searching the 3 by 3 block around a dot is enough.
    constexpr double kCellSize = 4 * kBoneRadius;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
    auto key = [](long long cx, long long cy) {
        // The row is narrowed to 32 bits first, because a negative one widened directly would set
        // the upper half too and disturb the column stored there.
        return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
    };
    auto cell = [&](double v) { return static_cast<long long>(std::floor(v / kCellSize)); };
    for (std::size_t i = 0; i < dots.size(); ++i)
        if (drawn[i]) grid[key(cell(dots[i].x), cell(dots[i].y))].push_back(i);
    std::vector<double> nearest;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        if (!drawn[i]) continue;
        // A dot with no neighbour in reach keeps the cap as its distance and so counts as having
        // plenty of room.
        double best = kCellSize;
        const long long cx = cell(dots[i].x), cy = cell(dots[i].y);
        for (long long x = cx - 1; x <= cx + 1; ++x) {
            for (long long y = cy - 1; y <= cy + 1; ++y) {
                auto found = grid.find(key(x, y));
                if (found == grid.end()) continue;
                for (std::size_t j : found->second) {
                    const double d = std::hypot(dots[j].x - dots[i].x, dots[j].y - dots[i].y);
                    if (j != i && d > 0.5) best = std::min(best, d);  // a shared spot is no crowd
                }
            }
        }
        nearest.push_back(best);
    }
    if (nearest.empty()) return kBoneRadius;
    // Finds the median without sorting everything; for an even count it is the upper of the two
    // middle values.
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<long>(nearest.size() / 2),
                     nearest.end());
    // A median distance of 5 gives a radius of 2. From 7.5 upwards the radius stays at 3, and at
    // 3.75 or less it stays at 1.5.
    return std::clamp(0.4 * nearest[nearest.size() / 2], kSmallestRadius, kBoneRadius);
}

void draw_bones(std::string &out, const Scene &scene, View view, std::vector<Point2> &dots,
                std::vector<bool> &drawn, double &radius) {
    const auto &bones = scene.model.bones;
    // A bone with a non-finite position keeps a placeholder point and a false flag, which holds
    // its index in place. Code that uses dots must check drawn first.
    dots.assign(bones.size(), {});
    drawn.assign(bones.size(), false);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        drawn[i] = finite(scene.bones[i]);
        if (drawn[i]) dots[i] = project(scene.layout, view, scene.bones[i]);
    }
    // Computed ahead of the choice below because both ways of drawing use it, and draw_view needs
    // it afterwards for the names.
    radius = dot_radius(dots, drawn);
    if (bones.size() > kMaxBonesOneByOne) {
        draw_bones_merged(out, scene, view, dots, drawn, radius);
        return;
    }
    out += "<g stroke=\"";
    out += kBoneColour;
    out += "\" stroke-width=\"1.5\" stroke-linecap=\"round\">\n";
    for (std::size_t i = 0; i < bones.size(); ++i) {
        int p = scene.depth[i] > 1 ? bones[i].parent : -1;
        if (p < 0 || !drawn[i] || !drawn[p]) continue;
        out += "<line x1=\"" + number(dots[p].x) + "\" y1=\"" + number(dots[p].y) + "\" x2=\"" +
               number(dots[i].x) + "\" y2=\"" + number(dots[i].y) + "\"/>\n";
    }
    out += "</g>\n<g>\n";
    // Roots last, so their rings stay on top of child dots.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < bones.size(); ++i) {
            bool root = scene.depth[i] == 1;
            if (!drawn[i] || root != (pass == 1)) continue;
            append_circle(out, i, dots[i], root, radius);
            // Completes the element append_circle left open.
            out += "><title>" + svg_escaped(bones[i].name) + "</title></circle>\n";
        }
    }
    out += "</g>\n";
}

// Indexed by the numeric value of View, like the layout's panels, so the entries must keep the
// order front, side, top.
constexpr std::string_view kAxisHints[] = {"x \xE2\x86\x92   y \xE2\x86\x91",
                                           "\xE2\x88\x92z \xE2\x86\x92   y \xE2\x86\x91",
                                           "x \xE2\x86\x92   z \xE2\x86\x93"};

void draw_view(std::string &out, const Scene &scene, View view) {
    const Panel &panel = scene.layout.panels[static_cast<int>(view)];
    out += "<g id=\"" + std::string(view_name(view)) + "\">\n";
    // Both captions sit 7 above the frame, within the band of kCaptionHeight that layout_preview
    // reserves over the panels.
    out += "<text x=\"" + number(panel.x) + "\" y=\"" + number(panel.y - 7) +
           "\" font-size=\"14\" font-weight=\"bold\" fill=\"#303030\">" +
           std::string(view_name(view)) + "</text>\n";
    out += "<text x=\"" + number(panel.x + panel.width) + "\" y=\"" + number(panel.y - 7) +
           "\" font-size=\"11\" text-anchor=\"end\" fill=\"#808080\">" +
           std::string(kAxisHints[static_cast<int>(view)]) + "</text>\n";
    out += "<rect x=\"" + number(panel.x) + "\" y=\"" + number(panel.y) + "\" width=\"" +
           number(panel.width) + "\" height=\"" + number(panel.height) +
           "\" fill=\"none\" stroke=\"#a0a0a0\" stroke-width=\"1\"/>\n";
    draw_mesh_layer(out, scene.model, scene.layout, view);
    std::vector<Point2> dots;
    std::vector<bool> drawn;
    double radius = kBoneRadius;
    draw_bones(out, scene, view, dots, drawn, radius);
    std::vector<NameDot> name_dots(dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const bool root = scene.depth[i] == 1;
        const int parent = root ? -1 : scene.model.bones[i].parent;
        // draw_bone_names looks up the dot of any parent that is not negative and marks a line to
        // it, so a parent that was not drawn is passed as -1. Roots pass their larger radius so
        // that names keep clear of the ring.
        name_dots[i] = {dots[i], root ? kRootRadius : radius, drawn[i],
                        parent >= 0 && drawn[parent] ? parent : -1, scene.depth[i]};
    }
    draw_bone_names(out, scene.model, panel, name_dots, kRootRadius);
    out += "</g>\n";
}

std::string svg_open(double width, double height) {
    std::string w = number(width), h = number(height);
    // The view box equals the size in pixels, so one SVG unit is one pixel and layout values can
    // be written unscaled. The root element stays open until render_svg closes it.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h +
           "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

std::string title(const Scene &scene) {
    std::size_t triangles = 0;
    for (const Mesh &mesh : scene.model.meshes) triangles += mesh.triangles.size();
    // The title counts what the model holds, including triangles and bones that cannot be drawn.
    int roots = static_cast<int>(std::count(scene.depth.begin(), scene.depth.end(), 1));
    auto count = [](std::size_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(scene.model.meshes.size(), "mesh", "meshes") + ", " +
           count(triangles, "triangle", "triangles") + ", " +
           count(scene.model.bones.size(), "bone", "bones") + " (" +
           count(static_cast<std::size_t>(roots), "root", "roots") +
           "); 1 unit = " + number(scene.layout.scale) + " px in every view";
}

// Legend symbols are ellipses so that every <circle> is a bone.
std::string legend(double width, double y) {
    std::string out = "<g font-size=\"11\" fill=\"#404040\">\n";
    // Placed from the right edge, so the legend stays in the corner at any width. Symbols are
    // centred 4 above the text baseline to line up with the lettering.
    double x = width - kMargin - 170;
    out += "<ellipse cx=\"" + number(x) + "\" cy=\"" + number(y - 4) + "\" rx=\"" +
           number(kBoneRadius) + "\" ry=\"" + number(kBoneRadius) + "\" fill=\"" + kBoneColour +
           "\"/>\n";
    out += "<text x=\"" + number(x + 8) + "\" y=\"" + number(y) + "\">bone</text>\n";
    x += 60;
    out += "<ellipse cx=\"" + number(x) + "\" cy=\"" + number(y - 4) + "\" rx=\"" +
           number(kRootRadius) + "\" ry=\"" + number(kRootRadius) + "\" fill=\"" + kRootFill +
           "\" stroke=\"" + kRootStroke + "\" stroke-width=\"2\"/>\n";
    out += "<text x=\"" + number(x + 12) + "\" y=\"" + number(y) + "\">root bone</text>\n";
    return out + "</g>\n";
}

}  // namespace

std::string_view view_name(View view) {
    switch (view) {
        case View::kFront:
            return "front";
        case View::kSide:
            return "side";
        case View::kTop:
            return "top";
    }
    return "view";
}

PreviewLayout layout_preview(const Model &model, double width) {
    Vec3 low, high;
    // The bounds start inverted, so the first finite point sets both ends and no point at all
    // leaves them inverted.
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    auto include = [&](const Vec3 &p) {
        if (!finite(p)) return;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    };
    // Vertices count whether or not a triangle uses them, and bones share the same bounds, so both
    // are drawn at one scale and stay aligned.
    for (const Mesh &mesh : model.meshes) {
        for (const Vertex &v : mesh.vertices) include({v.x, v.y, v.z});
    }
    for (const Vec3 &p : bone_world_positions(model)) include(p);

    PreviewLayout layout;
    layout.width = width;
    // Checking one axis is enough, because include() updates all three together. A single point
    // gives low equal to high and is not empty.
    layout.empty = !(low[0] <= high[0]);
    if (layout.empty) {
        layout.height = kEmptyHeight;
        return layout;
    }
    Vec3 size{};
    for (int a = 0; a < 3; ++a) {
        size[a] = high[a] - low[a];
        layout.centre[a] = low[a] + size[a] / 2;
    }
    // The front view shows x by y, the side view z by y and the top view x by z, hence z appears
    // in both maxima.
    const double across = std::max(size[0], size[2]);  // widest horizontal extent of any view
    const double up = std::max(size[1], size[2]);      // tallest vertical extent of any view
    const double panel_width = (width - 2 * kMargin - 2 * kGap) / 3;
    const double inner_width = panel_width - 2 * kPadding;
    const double max_content_height = kMaxContentHeight * width / kDefaultPreviewWidth;
    double scale = std::numeric_limits<double>::infinity();
    // The tighter limit wins. At the default width, with 240 of inner width, a model 100 across
    // and 400 tall gets 2.4 from its width and 1.6 from its height, so 1.6 is used. An extent of
    // zero sets no limit, which also avoids dividing by it.
    if (across > 0) scale = inner_width / across;
    if (up > 0) scale = std::min(scale, max_content_height / up);
    // Also catches a width of 270 or less, where margins, gaps and padding leave no inner width
    // and the scale would come out zero or negative.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;  // a single point
    layout.scale = scale;

    // All panels share the height the tallest view needs: content 100 high would need 160 and gets
    // the minimum of 200, while content 300 high gets 360.
    const double panel_height = std::max(kMinPanelHeight, up * scale + 2 * kPadding);
    const double top = kMargin + kTitleHeight + kCaptionHeight;
    for (View view : kViews) {
        int i = static_cast<int>(view);
        layout.panels[i] = {kMargin + i * (panel_width + kGap), top, panel_width, panel_height};
    }
    layout.height = top + panel_height + kMargin;
    return layout;
}

// The centre of the model's bounds lands in the middle of the panel. The vertical term is
// subtracted because SVG y grows downwards. Non-finite input would pass straight through into the
// result, so callers filter it out first.
Point2 project(const PreviewLayout &layout, View view, const std::array<double, 3> &point) {
    const Panel &panel = layout.panels[static_cast<int>(view)];
    Point2 p = view_axes(view, point);
    Point2 c = view_axes(view, layout.centre);
    return {panel.x + panel.width / 2 + (p.x - c.x) * layout.scale,
            panel.y + panel.height / 2 - (p.y - c.y) * layout.scale};
}

std::string render_svg(const Model &model, double width) {
    Scene scene{model, layout_preview(model, width), bone_world_positions(model),
                bone_depths(model)};
    std::string out = svg_open(width, scene.layout.height);
    // layout_preview returns an empty layout before setting scale and panels, so this must return
    // before anything projects a point or draws a view.
    if (scene.layout.empty) {
        out +=
            "<text x=\"" + number(width / 2) + "\" y=\"" + number(kEmptyHeight / 2 + 7) +
            "\" text-anchor=\"middle\" font-size=\"20\" fill=\"#606060\">empty: no vertices and no "
            "bones</text>\n</svg>\n";
        return out;
    }
    const double title_y = kMargin + 14;
    out += "<text x=\"" + number(kMargin) + "\" y=\"" + number(title_y) +
           "\" font-size=\"15\" fill=\"#202020\">MilkShape 3D preview: " + title(scene) +
           "</text>\n";
    out += legend(width, title_y);
    for (View view : kViews) draw_view(out, scene, view);
    out += "</svg>\n";
    return out;
}

}  // namespace milkshape
