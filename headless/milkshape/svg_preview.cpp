/*
 * Draws a model as one SVG picture with front, side and top panels at one common scale.
 * layout_preview finds the bounds of the finite points and sizes the panels, and project then maps
 * model points into a panel. render_svg bundles layout, bone positions and depths into a Scene,
 * and draw_view paints a panel from back to front: meshes, bones, names. draw_bones fills the
 * screen dots and drawn flags that draw_names reads, so it has to run first. Everything is
 * appended to one growing string.
 */
#include "headless/milkshape/svg_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "headless/milkshape/svg_mesh_layer.h"

namespace milkshape {
namespace {

// These sizes are in SVG user units, which equal pixels because svg_open gives the viewBox the
// same numbers as width and height.
constexpr double kMargin = 20;
constexpr double kGap = 25;
constexpr double kPadding = 30;  // inside a panel, around the model; room for names at the edge
constexpr double kTitleHeight = 30;
constexpr double kCaptionHeight = 22;      // view label above each panel
constexpr double kMaxContentHeight = 640;  // at the default width, and in proportion to it
constexpr double kMinPanelHeight = 200;
constexpr double kEmptyHeight = 160;

constexpr double kBoneRadius = 3;
constexpr double kRootRadius = 6.5;
constexpr double kFontSize = 10;
// Label widths are estimated from this, since no font is measured here: 10 characters reserve 62
// pixels.
constexpr double kCharWidth = 6.2;  // generous average advance at kFontSize
constexpr double kAscent = 8, kDescent = 2.5;
constexpr std::size_t kMaxNameChars = 18;  // longer names end in an ellipsis
constexpr double kCell = 3;                // label placement grid, pixels
constexpr double kAllowedOverlap = 0.1;    // share of a label's cells that may be taken

constexpr const char *kBoneColour = "#c0392b";
constexpr const char *kRootFill = "#ffd54f";
constexpr const char *kRootStroke = "#1f4e9e";

using Vec3 = std::array<double, 3>;

// Layout and bone drawing both skip points that fail this. A single NaN or infinity would
// otherwise spoil the bounds, and with them the scale of all panels.
bool finite(const Vec3 &p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Horizontal and upward screen axes of a view, in model coordinates.
Point2 view_axes(View view, const Vec3 &p) {
    switch (view) {
        case View::kFront:
            return {p[0], p[1]};
        case View::kSide:
            // The side view has z growing to the left, so the sign is flipped. The hints in
            // kAxisHints have to agree with these signs.
            return {-p[2], p[1]};
        case View::kTop:
            // Upward on screen is -z, so z grows down the panel.
            return {p[0], -p[2]};
    }
    return {};
}

std::string number(double value) {
    std::string out;
    append_svg_number(out, value);
    return out;
}

// Length of a well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    // Goes through unsigned char because plain char may be signed, which would make the
    // comparisons with 0xC2 and above fail.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = at(i);
    // The caller passes only bytes of 0x80 and up, so 2 is the default length. Lead bytes below
    // 0xC2 are rejected next: they are continuation bytes or overlong two-byte forms.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The size test has to come before any later byte is read; a name cut off in the middle of a
    // character returns 0 here.
    if (lead < 0xC2 || lead > 0xF4 || i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    }
    unsigned char second = at(i + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;                        // overlong
    if (lead == 0xED && second > 0x9F) return 0;                        // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;                        // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;                        // past U+10FFFF
    if (lead == 0xC2 && second < 0xA0) return 0;                        // C1 control
    if (lead == 0xEF && second == 0xBF && at(i + 2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return length;
}

// Appends the character at s[i] as XML character data and steps past it. Control bytes become
// '?'; bytes that are not UTF-8 are read as Latin-1, which is what older Windows tools write.
void append_escaped_char(std::string &out, std::string_view s, std::size_t &i) {
    // Both quote characters are escaped as well, so the result also fits inside an attribute
    // value.
    auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
        switch (s[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += byte < 0x20 || byte == 0x7F ? '?' : s[i];
        }
        ++i;
    } else if (std::size_t length = utf8_length(s, i)) {
        // The sequence is copied whole, so one call appends exactly one character. label_text
        // counts on this.
        out += s.substr(i, length);
        i += length;
    } else {
        // Latin-1 codes from 0xA0 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 |
        // 0x29 = 0xA9. Codes 0x80 to 0x9F are control characters there and turn into '?'.
        if (byte >= 0xA0) {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += '?';
        }
        ++i;
    }
}

std::string escaped(std::string_view s) {
    std::string out;
    // The loop has no increment of its own because append_escaped_char moves i past what it read,
    // by one to four bytes.
    for (std::size_t i = 0; i < s.size();) append_escaped_char(out, s, i);
    return out;
}

// A name as drawn: escaped, at most kMaxNameChars characters; `chars` gets the drawn count.
std::string label_text(std::string_view name, std::size_t &chars) {
    std::string out;
    // Cutting only at these offsets keeps an entity such as &amp; or a multi-byte character in one
    // piece, and lets an entity count as one drawn character.
    std::vector<std::size_t> ends;  // out.size() after each character
    for (std::size_t i = 0; i < name.size();) {
        append_escaped_char(out, name, i);
        ends.push_back(out.size());
    }
    chars = ends.size();
    if (chars > kMaxNameChars) {
        // One place is kept for the ellipsis: a name of 20 characters keeps 17 and is drawn as 18.
        std::size_t kept = kMaxNameChars - 1;
        // Spaces just before the ellipsis are dropped. Stopping at one character keeps ends[kept -
        // 2] within the vector.
        while (kept > 1 && out[ends[kept - 1] - 1] == ' ' && ends[kept - 1] - ends[kept - 2] == 1)
            --kept;
        out.resize(ends[kept - 1]);
        out += "\xE2\x80\xA6";  // ellipsis
        chars = kept + 1;
    }
    return out;
}

// An axis-aligned rectangle in picture coordinates, with y growing downward, so y0 is the top
// edge.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Coarse grid over one panel recording where dots, bone lines and names already are.
class Occupancy {
public:
    // The order matters: mark keeps the larger value of a cell, so a name outranks a dot and a dot
    // outranks a line.
    enum Kind : char { kFree = 0, kLine = 1, kSolid = 2, kName = 3 };

    // Rounding up gives a partly covered last column or row its own cells. The members are
    // initialised in declaration order, so taken_ has to stay declared after columns_ and rows_.
    explicit Occupancy(const Panel &panel)
        : panel_(panel),
          columns_(static_cast<int>(std::ceil(panel.width / kCell))),
          rows_(static_cast<int>(std::ceil(panel.height / kCell))),
          taken_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), kFree) {}

    // Cells a straight segment passes through, sampled every half cell.
    void mark_segment(Point2 a, Point2 b) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // Half-cell steps keep a slanted line from skipping over cells it clearly crosses: a
        // length of 9 gives 9 / 1.5 = 6 steps, or 7 samples.
        const int steps = static_cast<int>(std::ceil(length / (kCell / 2)));
        for (int k = 0; k <= steps; ++k) {
            // A bone at the same spot as its parent gives zero steps; the test avoids 0 / 0 and
            // marks that one cell.
            double t = steps ? static_cast<double>(k) / steps : 0;
            double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            mark({x, y, x, y}, kLine);
        }
    }

    void mark(const Box &box, Kind kind = kSolid) {
        // The cell range includes both ends, so a box of zero size still marks one cell.
        auto [c0, r0, c1, r1] = cells(box);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                char &cell = taken_[index(c, r)];
                cell = std::max(cell, static_cast<char>(kind));
            }
        }
    }

    // Inside the panel, clear of every name placed before and covering few dots. Bone lines do
    // not count: a name's white outline keeps it legible over them.
    bool fits(const Box &box) const {
        // This has to come before the lookup, because cells clamps: a box outside the panel would
        // otherwise be judged by the cells along the edge.
        if (box.x0 < panel_.x + 2 || box.y0 < panel_.y + 2 ||
            box.x1 > panel_.x + panel_.width - 2 || box.y1 > panel_.y + panel_.height - 2) {
            return false;
        }
        auto [c0, r0, c1, r1] = cells(box);
        // A label covering 20 by 4 cells may hide 0.1 * 80 = 8 dot cells. The cast rounds down, so
        // a label of fewer than 10 cells tolerates none.
        const int solid_allowed = static_cast<int>(kAllowedOverlap * (c1 - c0 + 1) * (r1 - r0 + 1));
        int solid = 0;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                char cell = taken_[index(c, r)];
                if (cell == kName) return false;
                if (cell == kSolid && ++solid > solid_allowed) return false;
            }
        }
        return true;
    }

private:
    std::array<int, 4> cells(const Box &box) const {
        auto column = [&](double x) {
            // Clamping keeps each index inside taken_ even when a box, such as a padded name,
            // reaches past the panel edge.
            return std::clamp(static_cast<int>(std::floor((x - panel_.x) / kCell)), 0,
                              columns_ - 1);
        };
        auto row = [&](double y) {
            return std::clamp(static_cast<int>(std::floor((y - panel_.y) / kCell)), 0, rows_ - 1);
        };
        return {column(box.x0), row(box.y0), column(box.x1), row(box.y1)};
    }
    // Cells are stored row by row; c and r must already be in range, as cells makes them.
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(c);
    }

    Panel panel_;
    int columns_, rows_;
    std::vector<char> taken_;
};

// What the drawing functions share for one picture. bones and depth run parallel to model.bones,
// and the model is held by reference, so it must outlive the scene.
struct Scene {
    const Model &model;
    PreviewLayout layout;
    std::vector<Vec3> bones;  // world positions
    std::vector<int> depth;
};

// Leaves the tag open after its attributes, so that the caller can close it and nest a title
// inside.
void append_circle(std::string &out, std::size_t bone, Point2 at, bool root) {
    out += "<circle data-bone=\"" + std::to_string(bone) + "\" cx=\"" + number(at.x) + "\" cy=\"" +
           number(at.y) + "\" ";
    if (root) {
        out += "r=\"" + number(kRootRadius) + "\" fill=\"" + kRootFill + "\" stroke=\"" +
               kRootStroke + "\" stroke-width=\"2\"";
    } else {
        out += "r=\"" + number(kBoneRadius) + "\" fill=\"" + kBoneColour + "\"";
    }
}

// A dot as two arcs of a path.
void append_dot(std::string &d, Point2 at, double r) {
    d += 'M';
    append_svg_number(d, at.x - r);
    d += ',';
    append_svg_number(d, at.y);
    // Two arcs are needed because an SVG arc that ends where it starts draws nothing. A dot of
    // radius 3 at 10,10 starts at 7,10, goes 6 to the right and then 6 back.
    for (double across : {2 * r, -2 * r}) {
        d += 'a';
        append_svg_number(d, r);
        d += ',';
        append_svg_number(d, r);
        d += " 0 1,0 ";
        append_svg_number(d, across);
        d += ",0";
    }
}

// Many bones: their lines in one path, their dots in one path per kind, and in the front view,
// while they are not too many, one invisible circle per bone carrying its name as tooltip.
void draw_bones_merged(std::string &out, const Scene &scene, View view,
                       const std::vector<Point2> &dots, const std::vector<bool> &drawn) {
    const auto &bones = scene.model.bones;
    // dots_of is indexed by the root flag: 0 holds ordinary bones, 1 holds roots, each with its
    // own fill.
    std::string lines, dots_of[2];
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!drawn[i]) continue;
        const bool root = scene.depth[i] == 1;
        append_dot(dots_of[root], dots[i], root ? kRootRadius : kBoneRadius);
        // A depth of 1 also marks bones whose parent link was cut, so their stored parent must not
        // be used as an index. For deeper bones it is a valid one.
        int p = root ? -1 : bones[i].parent;
        // A line needs both ends; a child whose parent has no finite position keeps its dot but
        // gets no line.
        if (p < 0 || !drawn[p]) continue;
        lines += 'M';
        append_svg_number(lines, dots[p].x);
        lines += ',';
        append_svg_number(lines, dots[p].y);
        lines += 'L';
        append_svg_number(lines, dots[i].x);
        lines += ',';
        append_svg_number(lines, dots[i].y);
    }
    out += std::string("<path fill=\"none\" stroke=\"") + kBoneColour +
           "\" stroke-width=\"1.5\" stroke-linecap=\"round\" d=\"" + lines + "\"/>\n";
    // Paths are painted in document order: lines, then ordinary dots, then roots, so roots end up
    // on top.
    out += std::string("<path fill=\"") + kBoneColour + "\" d=\"" + dots_of[0] + "\"/>\n";
    out += std::string("<path fill=\"") + kRootFill + "\" stroke=\"" + kRootStroke +
           "\" stroke-width=\"2\" d=\"" + dots_of[1] + "\"/>\n";
    // Tooltips cost one element per bone, which the merged paths are there to avoid, hence the
    // limit.
    if (view != View::kFront || bones.size() > kMaxBoneTooltips) return;
    // Zero opacity is used rather than fill="none" because a circle without fill would not respond
    // to the pointer over its inside.
    out += "<g fill-opacity=\"0\" stroke=\"none\">\n";
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!drawn[i]) continue;
        out += "<circle data-bone=\"" + std::to_string(i) + "\" cx=\"" + number(dots[i].x) +
               "\" cy=\"" + number(dots[i].y) + "\" r=\"" + number(kBoneRadius) + "\"><title>" +
               escaped(bones[i].name) + "</title></circle>\n";
    }
    out += "</g>\n";
}

void draw_bones(std::string &out, const Scene &scene, View view, std::vector<Point2> &dots,
                std::vector<bool> &drawn) {
    const auto &bones = scene.model.bones;
    // Both vectors are reset to one entry per bone, so they can be indexed by bone number. A bone
    // that is not drawn keeps a placeholder dot, and drawn has to be checked before using it.
    dots.assign(bones.size(), {});
    drawn.assign(bones.size(), false);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        drawn[i] = finite(scene.bones[i]);
        if (drawn[i]) dots[i] = project(scene.layout, view, scene.bones[i]);
    }
    if (bones.size() > kMaxBonesOneByOne) {
        draw_bones_merged(out, scene, view, dots, drawn);
        return;
    }
    out += "<g stroke=\"";
    out += kBoneColour;
    out += "\" stroke-width=\"1.5\" stroke-linecap=\"round\">\n";
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // Same rule as in the merged drawing: the stored parent is followed only below a root,
        // where it is known to be in range.
        int p = scene.depth[i] > 1 ? bones[i].parent : -1;
        if (p < 0 || !drawn[i] || !drawn[p]) continue;
        out += "<line x1=\"" + number(dots[p].x) + "\" y1=\"" + number(dots[p].y) + "\" x2=\"" +
               number(dots[i].x) + "\" y2=\"" + number(dots[i].y) + "\"/>\n";
    }
    out += "</g>\n<g>\n";
    // Roots last, so their rings stay on top of child dots.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 takes the ordinary bones and pass 1 the roots, each in index order.
        for (std::size_t i = 0; i < bones.size(); ++i) {
            bool root = scene.depth[i] == 1;
            if (!drawn[i] || root != (pass == 1)) continue;
            append_circle(out, i, dots[i], root);
            out += "><title>" + escaped(bones[i].name) + "</title></circle>\n";
        }
    }
    out += "</g>\n";
}

// Greedy: shallow bones first, each name tried right, left, above and below its dot, kept at the
// first place that is clear of earlier names and nearly free of dots; otherwise left out (its
// dot's tooltip still names it). At most kMaxNames per view.
void draw_names(std::string &out, const Scene &scene, const Panel &panel,
                const std::vector<Point2> &dots, const std::vector<bool> &drawn) {
    const auto &bones = scene.model.bones;
    Occupancy occupancy(panel);
    auto radius = [&](std::size_t i) { return scene.depth[i] == 1 ? kRootRadius : kBoneRadius; };
    // All dots and lines are marked before the first name is placed, so a name placed early still
    // avoids the dots of bones handled later.
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!drawn[i]) continue;
        // One extra pixel around the dot leaves a little air between it and a label.
        double r = radius(i) + 1;
        occupancy.mark({dots[i].x - r, dots[i].y - r, dots[i].x + r, dots[i].y + r});
        int p = scene.depth[i] > 1 ? bones[i].parent : -1;
        if (p >= 0 && drawn[p]) occupancy.mark_segment(dots[p], dots[i]);
    }
    std::vector<int> order(bones.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so bones of equal depth keep their order in the model and the same input
    // gives the same labels.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return scene.depth[a] < scene.depth[b]; });

    out += "<g font-size=\"" + number(kFontSize) +
           "\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" "
           "paint-order=\"stroke\">\n";
    std::size_t placed = 0;
    for (int i : order) {
        // Counts names placed, not names tried, so a name that finds no room does not use up the
        // limit.
        if (placed == kMaxNames) break;
        if (!drawn[i] || bones[i].name.empty()) continue;
        std::size_t chars = 0;
        std::string text = label_text(bones[i].name, chars);
        const double w = static_cast<double>(chars) * kCharWidth;
        const double r = radius(i);
        const Point2 d = dots[i];
        struct Candidate {
            double x, baseline;
            const char *anchor;
            Box box;
        };
        // Baseline that centres the text roughly on the dot: d.y + 3.5, with the box running from
        // d.y - 4.5 to d.y + 6.
        const double mid = d.y + kAscent / 2 - 0.5;
        // Above and below clear a root ring too, as roots often share a spot with a child.
        const double above = d.y - kRootRadius - 3 - kDescent;
        // With the root radius 6.5 the baseline is d.y + 17.5, so the box starts at d.y + 9.5, 3
        // pixels under the ring. The line above mirrors this, with the box ending at d.y - 9.5.
        const double below = d.y + kRootRadius + 3 + kAscent;
        const Candidate candidates[] = {
            {d.x + r + 3,
             mid,
             nullptr,
             {d.x + r + 3, mid - kAscent, d.x + r + 3 + w, mid + kDescent}},
            {d.x - r - 3,
             mid,
             "end",
             {d.x - r - 3 - w, mid - kAscent, d.x - r - 3, mid + kDescent}},
            {d.x, above, "middle", {d.x - w / 2, above - kAscent, d.x + w / 2, above + kDescent}},
            {d.x, below, "middle", {d.x - w / 2, below - kAscent, d.x + w / 2, below + kDescent}},
        };
        for (const Candidate &c : candidates) {
            if (!occupancy.fits(c.box)) continue;
            // The reserved area is wider than the box that was tested, so later names stay 3
            // pixels away sideways and 1 vertically.
            occupancy.mark({c.box.x0 - 3, c.box.y0 - 1, c.box.x1 + 3, c.box.y1 + 1},
                           Occupancy::kName);
            ++placed;
            out += "<text x=\"" + number(c.x) + "\" y=\"" + number(c.baseline) + "\"";
            if (c.anchor) out += std::string(" text-anchor=\"") + c.anchor + "\"";
            // The text was escaped by label_text already; escaping it again would show the
            // entities literally.
            out += ">" + text + "</text>\n";
            break;
        }
    }
    out += "</g>\n";
}

// Indexed by the numeric value of View, so the entries must stay in the order of its enumerators,
// and match the signs in view_axes.
constexpr std::string_view kAxisHints[] = {"x \xE2\x86\x92   y \xE2\x86\x91",
                                           "\xE2\x88\x92z \xE2\x86\x92   y \xE2\x86\x91",
                                           "x \xE2\x86\x92   z \xE2\x86\x93"};

void draw_view(std::string &out, const Scene &scene, View view) {
    const Panel &panel = scene.layout.panels[static_cast<int>(view)];
    out += "<g id=\"" + std::string(view_name(view)) + "\">\n";
    out += "<text x=\"" + number(panel.x) + "\" y=\"" + number(panel.y - 7) +
           "\" font-size=\"14\" font-weight=\"bold\" fill=\"#303030\">" +
           std::string(view_name(view)) + "</text>\n";
    out += "<text x=\"" + number(panel.x + panel.width) + "\" y=\"" + number(panel.y - 7) +
           "\" font-size=\"11\" text-anchor=\"end\" fill=\"#808080\">" +
           std::string(kAxisHints[static_cast<int>(view)]) + "</text>\n";
    out += "<rect x=\"" + number(panel.x) + "\" y=\"" + number(panel.y) + "\" width=\"" +
           number(panel.width) + "\" height=\"" + number(panel.height) +
           "\" fill=\"none\" stroke=\"#a0a0a0\" stroke-width=\"1\"/>\n";
    // Meshes go first because later elements cover earlier ones; bones and names stay visible over
    // them.
    draw_mesh_layer(out, scene.model, scene.layout, view);
    std::vector<Point2> dots;
    std::vector<bool> drawn;
    draw_bones(out, scene, view, dots, drawn);
    draw_names(out, scene, panel, dots, drawn);
    out += "</g>\n";
}

// Leaves the svg element open; render_svg closes it on both of its paths. The white rectangle is
// needed because an SVG has no background of its own.
std::string svg_open(double width, double height) {
    std::string w = number(width), h = number(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h +
           "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

std::string title(const Scene &scene) {
    std::size_t triangles = 0;
    for (const Mesh &mesh : scene.model.meshes) triangles += mesh.triangles.size();
    // Roots are the bones of depth 1, the same test that picks the ring symbol, so the count
    // agrees with the rule for drawing them.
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
    // Measured from the right edge: at a width of 990 the bone symbol sits at 800 and the root
    // symbol at 860.
    double x = width - kMargin - 170;
    out += "<ellipse cx=\"" + number(x) + "\" cy=\"" + number(y - 4) +
           "\" rx=\"3\" ry=\"3\" fill=\"" + kBoneColour + "\"/>\n";
    out += "<text x=\"" + number(x + 8) + "\" y=\"" + number(y) + "\">bone</text>\n";
    x += 60;
    // The radii are written out here and equal kRootRadius and, above, kBoneRadius; changing those
    // constants means changing the legend too.
    out += "<ellipse cx=\"" + number(x) + "\" cy=\"" + number(y - 4) +
           "\" rx=\"6.5\" ry=\"6.5\" fill=\"" + kRootFill + "\" stroke=\"" + kRootStroke +
           "\" stroke-width=\"2\"/>\n";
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
    // Starting from reversed infinities lets the first finite point set both bounds, and leaves
    // low above high when there is none.
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    auto include = [&](const Vec3 &p) {
        if (!finite(p)) return;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    };
    for (const Mesh &mesh : model.meshes) {
        for (const Vertex &v : mesh.vertices) include({v.x, v.y, v.z});
    }
    // World positions are used, since a bone's own position is relative to its parent.
    for (const Vec3 &p : bone_world_positions(model)) include(p);

    PreviewLayout layout;
    layout.width = width;
    // include sets all three axes together, so looking at the first one is enough.
    layout.empty = !(low[0] <= high[0]);
    // Returns before the panels and scale are set, so an empty layout must not be passed on to
    // project.
    if (layout.empty) {
        layout.height = kEmptyHeight;
        return layout;
    }
    Vec3 size{};
    for (int a = 0; a < 3; ++a) {
        size[a] = high[a] - low[a];
        layout.centre[a] = low[a] + size[a] / 2;
    }
    // The front and top views show x across and the side view shows z, so the larger of the two
    // fits all three. The same holds for y and z upward.
    const double across = std::max(size[0], size[2]);  // widest horizontal extent of any view
    const double up = std::max(size[1], size[2]);      // tallest vertical extent of any view
    // A width of 990 leaves (990 - 40 - 50) / 3 = 300 per panel and 240 inside the padding; a
    // model 10 units across then gets at most 24 pixels per unit.
    const double panel_width = (width - 2 * kMargin - 2 * kGap) / 3;
    const double inner_width = panel_width - 2 * kPadding;
    const double max_content_height = kMaxContentHeight * width / kDefaultPreviewWidth;
    double scale = std::numeric_limits<double>::infinity();
    if (across > 0) scale = inner_width / across;
    // The height cap can only lower the scale: at the default width, a model 40 units tall gets at
    // most 640 / 40 = 16 pixels per unit. A flat model with no upward extent skips it.
    if (up > 0) scale = std::min(scale, max_content_height / up);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;  // a single point
    layout.scale = scale;

    // Flat models still get a usable panel: 100 pixels of content plus 60 of padding is raised to
    // 200.
    const double panel_height = std::max(kMinPanelHeight, up * scale + 2 * kPadding);
    const double top = kMargin + kTitleHeight + kCaptionHeight;
    for (View view : kViews) {
        int i = static_cast<int>(view);
        layout.panels[i] = {kMargin + i * (panel_width + kGap), top, panel_width, panel_height};
    }
    layout.height = top + panel_height + kMargin;
    return layout;
}

Point2 project(const PreviewLayout &layout, View view, const std::array<double, 3> &point) {
    const Panel &panel = layout.panels[static_cast<int>(view)];
    Point2 p = view_axes(view, point);
    // The centre goes through the same axis mapping as the point, so flipped signs cancel and the
    // model's centre lands in the middle of the panel.
    Point2 c = view_axes(view, layout.centre);
    return {panel.x + panel.width / 2 + (p.x - c.x) * layout.scale,
            panel.y + panel.height / 2 - (p.y - c.y) * layout.scale};
}

std::string render_svg(const Model &model, double width) {
    // The members are filled in declaration order, so this list has to follow the order in Scene.
    Scene scene{model, layout_preview(model, width), bone_world_positions(model),
                bone_depths(model)};
    std::string out = svg_open(width, scene.layout.height);
    // Must stay ahead of any drawing, because the panels of an empty layout have not been set.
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
