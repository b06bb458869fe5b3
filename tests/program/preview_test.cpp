// --preview of large generated models: the picture stays within its element bound, every bone
// keeps its name as a tooltip, drawn names never overlap, and rsvg-convert renders it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KORVANI_BINARY_DIR) / "ac2milkshape";
// Compared with the whole picture, all views together, not with each view on its own.
constexpr size_t kElementBound = 200000;

struct BoneSpec {
    std::string name, parent;
    double x, y, z;  // relative to the parent
};

// A MilkShape file: `grid` by `grid` quads in `meshes` meshes (two triangles each, three
// vertices per triangle as the plugin writes them), and the bones given.
std::string model_text(int grid, int meshes, const std::vector<BoneSpec> &bones) {
    std::string out = "// MilkShape 3D ASCII\r\nFrames: 30\r\nFrame: 1\r\n";
    out += "Meshes: " + std::to_string(meshes) + "\r\n";
    // Integer division drops leftover rows, so grid must be a multiple of meshes for the triangle
    // count to be 2 * grid * grid. With 300 and 300, each mesh gets one row of 300 quads, or 600
    // triangles, and the file 180000.
    const int rows_per_mesh = grid / meshes;
    for (int m = 0; m < meshes; ++m) {
        out += "\"Hull_" + std::to_string(m) + "\" 0 0\r\n";
        const int quads = rows_per_mesh * grid;
        out += std::to_string(6 * quads) + "\r\n";
        for (int r = m * rows_per_mesh; r < (m + 1) * rows_per_mesh; ++r) {
            for (int c = 0; c < grid; ++c) {
                // The sheet spans 40 by 8 units whatever the grid, so a larger grid makes smaller
                // triangles and not a larger model.
                const double x0 = 40.0 * c / grid, x1 = 40.0 * (c + 1) / grid;
                const double y0 = 8.0 * r / grid, y1 = 8.0 * (r + 1) / grid;
                // Both triangles repeat the diagonal from (x0, y0) to (x1, y1), because no vertex
                // is shared. The order written here is what the triangle indices below rely on.
                for (const auto &[x, y] :
                     {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
                    out += "0 " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(x * 0.1) + " 0.000000 0.000000 0\r\n";
            }
        }
        out += "1\r\n0.000000 0.000000 1.000000\r\n" + std::to_string(2 * quads) + "\r\n";
        // Vertices lie in triangle order, so triangle t uses 3t to 3t + 2: the first quad is 0 1 2
        // and 3 4 5. All of them use the mesh's single normal, index 0.
        for (int t = 0; t < 2 * quads; ++t)
            out += "0 " + std::to_string(3 * t) + " " + std::to_string(3 * t + 1) + " " +
                   std::to_string(3 * t + 2) + " 0 0 0 1\r\n";
    }
    out += "Materials: 1\r\n\"Paint\"\r\n";
    for (int i = 0; i < 4; ++i) out += "0.200000 0.200000 0.200000 1.000000\r\n";
    out += "10.000000\r\n1.000000\r\n\"\"\r\n\"\"\r\n";
    out += "Bones: " + std::to_string(bones.size()) + "\r\n";
    for (const BoneSpec &b : bones) {
        out += "\"" + b.name + "\"\r\n\"" + b.parent + "\"\r\n8 " + std::to_string(b.x) + " " +
               std::to_string(b.y) + " " + std::to_string(b.z) +
               " 0.000000 0.000000 0.000000\r\n1\r\n1.000000 0.000000 0.000000 0.000000\r\n"
               "1\r\n1.000000 0.000000 0.000000 0.000000\r\n";
    }
    return out;
}

// A ship's skeleton: a keel of `spine` bones, each with `ribs` bones around it.
std::vector<BoneSpec> ship(int spine, int ribs) {
    std::vector<BoneSpec> bones;
    for (int s = 0; s < spine; ++s) {
        const std::string keel = "Keel_" + std::to_string(s);
        // Only the first keel bone has no parent and sits at the origin. Each later one is 1 unit
        // along x from the one before, so 47 of them reach from x = 0 to 46. A parent is pushed
        // before its children.
        bones.push_back({keel, s ? "Keel_" + std::to_string(s - 1) : "", s ? 1.0 : 0.0, 0, 0});
        for (int r = 0; r < ribs; ++r)
            bones.push_back({"Rib_" + std::to_string(s) + "_" + std::to_string(r), keel,
                             0.2 * (r % 2), 0.5 + 0.7 * r, 0.3 * (r % 3) - 0.3});
    }
    return bones;
}

// Counts opening tags only: "</g>", "<?xml" and "<!--" have no letter after the '<'. The test i +
// 1 < size() also holds for an empty string, where size() - 1 would wrap around.
size_t element_count(const std::string &svg) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < svg.size(); ++i)
        if (svg[i] == '<' && std::isalpha(static_cast<unsigned char>(svg[i + 1]))) ++n;
    return n;
}

// The group is taken to run up to the next group with an id, or to the end of the text, so nested
// groups must not carry an id. An unknown view gives an empty string.
std::string view_group(const std::string &svg, const std::string &view) {
    const size_t start = svg.find("<g id=\"" + view + "\">");
    if (start == std::string::npos) return {};
    const size_t end = svg.find("<g id=\"", start + 1);
    return svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Box {
    double x0, y0, x1, y1;
};

// The drawn names of a view's group, as boxes of 10-pixel text at a narrow average advance (a
// renderer's glyphs are at least this wide).
std::vector<Box> name_boxes(const std::string &group) {
    // The names end at the first "</g>", so their group must hold no nested group. If the group is
    // absent, start is npos and substr throws std::out_of_range instead of returning no boxes.
    const size_t start = group.find("<g font-size=\"10\"");
    const std::string names = group.substr(start, group.find("</g>", start) - start);
    static const std::regex text(
        R"re(<text x="([-\d.]+)" y="([-\d.]+)"(?: text-anchor="(\w+)")?>([^<]*)</text>)re");
    std::vector<Box> boxes;
    for (std::sregex_iterator it(names.begin(), names.end(), text), end; it != end; ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        // The length is in bytes, at 5 pixels each: "Rib_12_3" is 40 pixels wide.
        const double width = 5.0 * static_cast<double>((*it)[4].length());
        const std::string anchor = (*it)[3];
        // Without a text-anchor the third capture is empty and the text starts at x. For x = 100
        // and a width of 40, "end" covers 60 to 100, "middle" 80 to 120, and no anchor 100 to 140.
        const double left = anchor == "end" ? x - width : anchor == "middle" ? x - width / 2 : x;
        // In SVG y is the baseline and grows downwards, so the box reaches 7 pixels above it and 2
        // below.
        boxes.push_back({left, y - 7, left + width, y + 2});
    }
    return boxes;
}

// The comparisons are strict, so boxes that merely share an edge, such as 0 to 40 and 40 to 80, do
// not overlap.
bool overlap(const Box &a, const Box &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool have_rsvg() {
    return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // Draws the model, checks the bound and the summary line, and renders it.
    std::string preview(const std::string &model, const std::string &summary,
                        const std::vector<std::string> &options = {}) {
        const fs::path input = folder / "model.txt", picture = folder / "model.svg";
        write_file(input, model);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--preview", picture.string(), input.string()});
        const ProgramRun r = run_program(kProgram.string(), arguments);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, picture.string() + ": " + summary + "\n");
        const std::string svg = read_file(picture);
        EXPECT_LE(element_count(svg), kElementBound);
        // Without the renderer a local run skips only the rendering, while a run with CI set
        // fails. The picture is returned either way, so the caller's own checks still run.
        if (!have_rsvg()) {
            if (std::getenv("CI")) ADD_FAILURE() << "rsvg-convert is not on PATH";
            return svg;
        }
        const fs::path png = folder / "model.png";
        // The shell sets $0 and $1 from the words after the script, so the quoted paths may
        // contain spaces. With exec the exit status is the renderer's own.
        const ProgramRun render = run_program(
            "/bin/sh", {"-c", "exec rsvg-convert \"$0\" -o \"$1\"", picture.string(), png.string()},
            60);
        EXPECT_EQ(render.exit_status, 0) << render.err;
        // A PNG file starts with one non-text byte and then these three letters, hence the offset
        // of 1.
        EXPECT_EQ(read_file(png).substr(1, 3), "PNG");
        return svg;
    }

    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(PreviewTest, ALargeShipStaysDrawableWithEveryBoneNamed) {
    const std::vector<BoneSpec> bones = ship(47, 6);  // 329 bones
    const std::string svg =
        preview(model_text(250, 1, bones), "1 mesh, 125000 triangles, 1 material, 329 bones");
    for (const char *view : {"front", "side", "top"}) {
        SCOPED_TRACE(view);
        const std::string group = view_group(svg, view);
        // The search is limited to this view's group, so a tooltip in one view cannot stand in for
        // a missing one in another.
        for (const BoneSpec &b : bones)
            EXPECT_NE(group.find("<title>" + b.name + "</title>"), std::string::npos) << b.name;
        const std::vector<Box> boxes = name_boxes(group);
        // Seen end on from the side, the keel's bones share one spot and few names fit.
        EXPECT_GE(boxes.size(), std::string(view) == "side" ? 4u : 15u);
        // Each pair is compared once. The minimum count above keeps this loop from passing merely
        // because no names were drawn.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(overlap(boxes[i], boxes[j])) << "names " << i << " and " << j;
    }
}

// One element per triangle in each of three views would make 540000, well over the bound, so the
// drawing cannot simply emit every triangle everywhere.
TEST_F(PreviewTest, ManyBonesAndMeshesStayWithinTheBound) {
    const std::vector<BoneSpec> bones = ship(1000, 19);  // 20,000 bones
    const std::string svg =
        preview(model_text(300, 300, bones),
                "300 meshes, 180000 triangles, 1 material, 20000 bones", {"--size", "1600"});
    EXPECT_NE(svg.find("width=\"1600\""), std::string::npos);
    // This is the last bone that ship() adds, so a list of tooltips cut short would lose it.
    EXPECT_NE(svg.find("<title>Rib_999_18</title>"), std::string::npos);  // front tooltips
}

}  // namespace
