#include "headless/preview/svg_preview.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/skip_outside_ci.h"

namespace milkshape {
namespace {

Bone make_bone(std::string name, int parent, std::array<float, 3> position) {
    Bone b;
    b.name = std::move(name);
    b.parent = parent;
    b.position = position;
    return b;
}

// A stick figure: hips (root), chest, head, two hands, two feet; one triangle per body part.
Model figure() {
    Model m;
    m.bones = {make_bone("Hips", -1, {0, 1, 0}),          make_bone("Chest", 0, {0, 0.5f, 0}),
               make_bone("Head", 1, {0, 0.3f, 0}),        make_bone("L_Hand", 1, {0.6f, -0.1f, 0}),
               make_bone("R_Hand", 1, {-0.6f, -0.1f, 0}), make_bone("L_Foot", 0, {0.15f, -1, 0.2f}),
               make_bone("R_Foot", 0, {-0.15f, -1, 0.2f})};
    Mesh body;
    body.name = "Body";
    auto triangle = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
        int first = static_cast<int>(body.vertices.size());
        for (const auto &p : {a, b, c}) body.vertices.push_back({0, p[0], p[1], p[2], 0, 0, 0});
        body.triangles.push_back({0, {first, first + 1, first + 2}, {0, 0, 0}, 1});
    };
    triangle({-0.2f, 1, 0}, {0.2f, 1, 0}, {0, 1.5f, 0.1f});         // torso
    triangle({-0.1f, 1.7f, 0}, {0.1f, 1.7f, 0}, {0, 1.95f, 0});     // head
    triangle({0.2f, 1.45f, 0}, {0.6f, 1.4f, 0}, {0.6f, 1.35f, 0});  // left arm
    triangle({0, 1, 0}, {0.15f, 0, 0.2f}, {0.2f, 0, 0.2f});         // left leg
    body.normals.push_back({0, 0, 1});
    m.meshes.push_back(body);
    return m;
}

// The SVG text of one view's group.
std::string view_group(const std::string &svg, View view) {
    std::string open = "<g id=\"" + std::string(view_name(view)) + "\">";
    std::size_t start = svg.find(open);
    if (start == std::string::npos) return {};
    std::size_t end = svg.find("<g id=\"", start + open.size());
    return svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Bone index -> dot centre, read back from a view's circles.
std::map<int, Point2> dots(const std::string &group) {
    static const std::regex circle(
        R"re(<circle data-bone="(\d+)" cx="([-\d.]+)" cy="([-\d.]+)")re");
    std::map<int, Point2> out;
    for (std::sregex_iterator it(group.begin(), group.end(), circle), end; it != end; ++it) {
        out[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3])};
    }
    return out;
}

// Where a model point should be drawn, worked out here from the documented layout rather than by
// the preview's own projection: the bounding box's centre (given) at the middle of the view's
// panel, model units times the common scale, and each view's axes: front x right, y up; side
// (seen from +x) -z right, y up; top (seen from +y) x right, z down. Picture y grows downward.
Point2 expected_dot(const PreviewLayout &layout, View view, std::array<double, 3> point,
                    std::array<double, 3> centre) {
    struct Axes {
        std::array<double, 3> right, up;
    };
    static const std::map<View, Axes> kAxes = {{View::kFront, {{1, 0, 0}, {0, 1, 0}}},
                                               {View::kSide, {{0, 0, -1}, {0, 1, 0}}},
                                               {View::kTop, {{1, 0, 0}, {0, 0, -1}}}};
    const Axes &axes = kAxes.at(view);
    double right = 0, up = 0;
    for (int a = 0; a < 3; ++a) {
        right += axes.right[a] * (point[a] - centre[a]);
        up += axes.up[a] * (point[a] - centre[a]);
    }
    const Panel &panel = layout.panels[static_cast<int>(view)];
    return {panel.x + panel.width / 2 + right * layout.scale,
            panel.y + panel.height / 2 - up * layout.scale};
}

TEST(SvgPreview, ThreeFramedViewsWithOneDotPerBone) {
    Model m = figure();
    std::string svg = render_svg(m);
    EXPECT_TRUE(svg.starts_with("<svg"));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("width=\"1200\""), std::string::npos);
    EXPECT_EQ(count(svg, "<circle"), 3 * m.bones.size());
    for (View view : kViews) {
        SCOPED_TRACE(std::string(view_name(view)));
        std::string group = view_group(svg, view);
        ASSERT_FALSE(group.empty());
        EXPECT_NE(group.find(">" + std::string(view_name(view)) + "</text>"), std::string::npos);
        EXPECT_EQ(count(group, "<rect"), 1u);
        EXPECT_EQ(count(group, "<circle"), m.bones.size());
        EXPECT_EQ(count(group, "<polygon"), m.meshes[0].triangles.size());
        EXPECT_EQ(count(group, "<line"), m.bones.size() - 1);  // one root
    }
    // The front view has room for every name.
    std::string front = view_group(svg, View::kFront);
    for (const Bone &b : m.bones)
        EXPECT_NE(front.find(">" + b.name + "</text>"), std::string::npos) << b.name;
    EXPECT_EQ(svg, render_svg(m));
}

TEST(SvgPreview, ViewsShareOneScaleAndTheirAxes) {
    Model m;
    m.bones = {make_bone("O", -1, {0, 0, 0}), make_bone("X", 0, {1, 0, 0}),
               make_bone("Y", 0, {0, 1, 0}), make_bone("Z", 0, {0, 0, 1})};
    std::string svg = render_svg(m);
    PreviewLayout layout = layout_preview(m);
    const double s = layout.scale;
    ASSERT_GT(s, 10);
    constexpr double kTolerance = 0.01;
    auto front = dots(view_group(svg, View::kFront));
    auto side = dots(view_group(svg, View::kSide));
    auto top = dots(view_group(svg, View::kTop));
    ASSERT_EQ(front.size(), 4u);
    ASSERT_EQ(side.size(), 4u);
    ASSERT_EQ(top.size(), 4u);
    // front: x right, y up, z unseen.
    EXPECT_NEAR(front[1].x - front[0].x, s, kTolerance);
    EXPECT_NEAR(front[1].y, front[0].y, kTolerance);
    EXPECT_NEAR(front[2].y - front[0].y, -s, kTolerance);
    EXPECT_NEAR(front[3].x, front[0].x, kTolerance);
    // side: -z right, y up.
    EXPECT_NEAR(side[3].x - side[0].x, -s, kTolerance);
    EXPECT_NEAR(side[2].y - side[0].y, -s, kTolerance);
    EXPECT_NEAR(side[1].x, side[0].x, kTolerance);
    // top: x right, z down.
    EXPECT_NEAR(top[1].x - top[0].x, s, kTolerance);
    EXPECT_NEAR(top[3].y - top[0].y, s, kTolerance);
    EXPECT_NEAR(top[2].y, top[0].y, kTolerance);
    // Each dot where the layout puts it, and inside its frame. The bones lie on the unit axes
    // from the origin, so the bounding box is the unit cube, centred on (0.5, 0.5, 0.5).
    const std::array<double, 3> world[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (View view : kViews) {
        const Panel &panel = layout.panels[static_cast<int>(view)];
        auto drawn = dots(view_group(svg, view));
        for (int b = 0; b < 4; ++b) {
            Point2 p = expected_dot(layout, view, world[b], {0.5, 0.5, 0.5});
            EXPECT_NEAR(drawn[b].x, p.x, kTolerance);
            EXPECT_NEAR(drawn[b].y, p.y, kTolerance);
            EXPECT_GT(p.x, panel.x);
            EXPECT_LT(p.x, panel.x + panel.width);
            EXPECT_GT(p.y, panel.y);
            EXPECT_LT(p.y, panel.y + panel.height);
        }
    }
}

TEST(SvgPreview, NamesAreEscapedAndShortened) {
    Model m;
    m.bones = {make_bone("<a&\"b>\x01\xff", -1, {0, 0, 0}),
               make_bone("Very long bone name & more", -1, {1, 0, 0})};
    std::string svg = render_svg(m);
    EXPECT_NE(svg.find(">&lt;a&amp;&quot;b&gt;?\xC3\xBF</text>"), std::string::npos);
    EXPECT_NE(svg.find("<title>Very long bone name &amp; more</title>"), std::string::npos);
    EXPECT_NE(svg.find(">Very long bone na\xE2\x80\xA6</text>"), std::string::npos);
    EXPECT_EQ(svg.find("<a&"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
}

TEST(SvgPreview, CrowdedNamesAreSkipped) {
    Model m;
    for (int i = 0; i < 50; ++i)
        m.bones.push_back(make_bone("bone_" + std::to_string(i), i ? 0 : -1, {}));
    std::string group = view_group(render_svg(m), View::kFront);
    static const std::regex name(R"(<text [^>]*>bone_\d+</text>)");
    auto shown = std::distance(std::sregex_iterator(group.begin(), group.end(), name),
                               std::sregex_iterator());
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 4);  // at most one per side of the shared dot
    EXPECT_EQ(count(group, "<circle"), 50u);
}

TEST(SvgPreview, EmptyModelSaysSo) {
    std::string svg = render_svg(Model{});
    EXPECT_TRUE(svg.starts_with("<svg"));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("empty"), std::string::npos);
    EXPECT_EQ(svg.find("<circle"), std::string::npos);
}

bool have_rsvg() {
    return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
}

std::string read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PNG of a 9x9 pixel square of the picture centred on `centre`. Equal bytes mean equal pixels.
std::string crop(const std::filesystem::path &svg, Point2 centre,
                 const std::filesystem::path &png) {
    std::ostringstream command;
    command << "rsvg-convert --page-width 9 --page-height 9 --left=" << 4 - std::lround(centre.x)
            << " --top=" << 4 - std::lround(centre.y) << " '" << svg.string() << "' -o '"
            << png.string() << "'";
    EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
    return read_bytes(png);
}

TEST(SvgPreview, RendersWithBonesWhereTheLayoutSays) {
    if (!have_rsvg()) SKIP_OUTSIDE_CI("rsvg-convert is not on PATH");
    // Two roots far apart and no mesh: only bone drawing can colour the squares around them.
    Model m;
    m.bones = {make_bone("A", -1, {0, 0, 0}), make_bone("B", -1, {2, 0, 0})};
    const ScratchFolder scratch("svg-preview");
    const std::filesystem::path &dir = scratch.path();
    const auto svg = dir / "two_roots.svg";
    std::ofstream(svg) << render_svg(m);

    const auto full = dir / "two_roots.png";
    ASSERT_EQ(
        std::system(("rsvg-convert '" + svg.string() + "' -o '" + full.string() + "'").c_str()), 0);
    std::string png = read_bytes(full);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // The bounding box runs from A to B, so its centre is (1, 0, 0), between them.
    PreviewLayout layout = layout_preview(m);
    const std::array<double, 3> a = {0, 0, 0}, b = {2, 0, 0}, between = {1, 0, 0};
    const std::string background = crop(svg, {4, 4}, dir / "corner.png");
    for (View view : {View::kFront, View::kTop}) {
        SCOPED_TRACE(std::string(view_name(view)));
        EXPECT_NE(crop(svg, expected_dot(layout, view, a, between), dir / "a.png"), background);
        EXPECT_NE(crop(svg, expected_dot(layout, view, b, between), dir / "b.png"), background);
        EXPECT_EQ(crop(svg, expected_dot(layout, view, between, between), dir / "between.png"),
                  background);
    }
}

}  // namespace
}  // namespace milkshape
