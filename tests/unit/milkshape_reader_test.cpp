/*
 * Feeds MilkShape 3D ASCII text to read_milkshape and checks the records, the error or the
 * warnings that come back, then checks the bone depths and world positions worked out from a
 * Model. Many of the reader cases start from one 40-line example: variant swaps or cuts its lines
 * and join ends them, so an expected line number can be read off the numbers beside the example.
 * Larger or odder inputs are written out whole or generated. The skeleton cases fill in a Model by
 * hand instead, because the reader refuses a cycle and resolves parents from names, so text could
 * not give them the indices they need.
 */
#include "headless/milkshape/milkshape_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "headless/milkshape/model_summary.h"
#include "headless/milkshape/skeleton.h"

namespace milkshape {
namespace {

// What our exporter writes for one triangle under a two-bone skeleton.
const std::vector<std::string> kExample = {
    "// MilkShape 3D ASCII",                             // 1
    "Frames: 30",                                        // 2
    "Frame: 1",                                          // 3
    "Meshes: 1",                                         // 4
    "\"Body_0\" 0 0",                                    // 5
    "3",                                                 // 6
    "0 0.000000 0.000000 0.000000 0.000000 1.000000 0",  // 7
    "0 1.000000 0.000000 0.000000 1.000000 1.000000 0",  // 8
    "0 0.000000 2.000000 0.000000 0.000000 0.000000 0",  // 9
    "3",                                                 // 10
    "0.000000 0.000000 1.000000",                        // 11
    "0.000000 0.000000 1.000000",                        // 12
    "0.000000 0.000000 1.000000",                        // 13
    "1",                                                 // 14
    "0 0 1 2 0 1 2 1",                                   // 15
    "Materials: 1",                                      // 16
    "\"Body_mat_0\"",                                    // 17
    "0.200000 0.200000 0.200000 0.250000",               // 18
    "0.800000 0.800000 0.800000 0.250000",               // 19
    "0.500000 0.500000 0.500000 0.250000",               // 20
    "0.000000 0.000000 0.000000 0.250000",               // 21
    "10.000000",                                         // 22
    "0.750000",                                          // 23
    "\"skin.bmp\"",                                      // 24
    "\"\"",                                              // 25
    "Bones: 2",                                          // 26
    "\"Body_0\"",                                        // 27
    "\"\"",                                              // 28
    "0 0.000000 1.000000 0.000000 0.0 0.0 0.0",          // 29
    "1",                                                 // 30
    "1.000000 0.000000 0.000000 0.000000",               // 31
    "1",                                                 // 32
    "1.000000 0.000000 0.000000 0.000000",               // 33
    "\"NULL_Tip_1\"",                                    // 34
    "\"Body_0\"",                                        // 35
    "0 0.000000 2.000000 0.000000 0.0 0.0 0.0",          // 36
    "1",                                                 // 37
    "1.000000 0.000000 0.000000 0.000000",               // 38
    "1",                                                 // 39
    "1.000000 0.000000 0.000000 0.000000",               // 40
};

std::string join(const std::vector<std::string> &lines, std::string_view eol = "\r\n") {
    std::string out;
    for (const std::string &line : lines) out += line + std::string(eol);
    return out;
}

// The example with some 1-based lines replaced, cut after `keep` lines when keep > 0.
std::string variant(std::initializer_list<std::pair<int, std::string>> replace, int keep = 0) {
    // Works on a copy, so one case's changes do not reach the next.
    std::vector<std::string> lines = kExample;
    // Line numbers must lie within 1 to 40, as nothing checks them before the index is taken.
    for (const auto &[line, text] : replace) lines[line - 1] = text;
    if (keep > 0) lines.resize(keep);
    return join(lines);
}

TEST(MilkshapeReader, ExampleReadsBackIntoRecords) {
    ReadResult r = read_milkshape(join(kExample));
    ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.text;
    EXPECT_TRUE(r.warnings.empty());
    const Model &m = r.model;
    EXPECT_EQ(m.frames, 30);
    EXPECT_EQ(m.frame, 1);

    ASSERT_EQ(m.meshes.size(), 1u);
    const Mesh &mesh = m.meshes[0];
    EXPECT_EQ(mesh.name, "Body_0");
    EXPECT_EQ(mesh.flags, 0);
    EXPECT_EQ(mesh.material, 0);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    const Vertex &v = mesh.vertices[1];
    EXPECT_EQ(v.flags, 0);
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 0);
    EXPECT_FLOAT_EQ(v.u, 1);
    EXPECT_FLOAT_EQ(v.v, 1);
    EXPECT_EQ(v.bone, 0);
    EXPECT_FLOAT_EQ(mesh.vertices[2].y, 2);
    ASSERT_EQ(mesh.normals.size(), 3u);
    EXPECT_FLOAT_EQ(mesh.normals[2][2], 1);
    ASSERT_EQ(mesh.triangles.size(), 1u);
    const Triangle &t = mesh.triangles[0];
    EXPECT_EQ(t.v, (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(t.n, (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(t.smoothing, 1);

    ASSERT_EQ(m.materials.size(), 1u);
    const Material &mat = m.materials[0];
    EXPECT_EQ(mat.name, "Body_mat_0");
    EXPECT_FLOAT_EQ(mat.ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(mat.diffuse[1], 0.8f);
    EXPECT_FLOAT_EQ(mat.specular[2], 0.5f);
    EXPECT_FLOAT_EQ(mat.emissive[3], 0.25f);
    EXPECT_FLOAT_EQ(mat.shininess, 10);
    EXPECT_FLOAT_EQ(mat.transparency, 0.75f);
    EXPECT_EQ(mat.color_map, "skin.bmp");
    EXPECT_EQ(mat.alpha_map, "");

    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].name, "Body_0");
    EXPECT_EQ(m.bones[0].parent_name, "");
    EXPECT_EQ(m.bones[0].parent, -1);
    EXPECT_FLOAT_EQ(m.bones[0].position[1], 1);
    ASSERT_EQ(m.bones[0].position_keys.size(), 1u);
    EXPECT_FLOAT_EQ(m.bones[0].position_keys[0].time, 1);
    ASSERT_EQ(m.bones[0].rotation_keys.size(), 1u);
    EXPECT_EQ(m.bones[1].name, "NULL_Tip_1");
    EXPECT_EQ(m.bones[1].parent_name, "Body_0");
    EXPECT_EQ(m.bones[1].parent, 0);
    EXPECT_FLOAT_EQ(m.bones[1].position[1], 2);

    // Depth counts bones and not links, so a root with one child has depth 2. The summary also
    // switches between singular and plural, which the counts of 1, 2 and 3 exercise.
    EXPECT_EQ(summarize(m),
              "1 mesh with 3 vertices and 1 triangle; 1 material; 2 bones, 1 root ('Body_0'), "
              "skeleton depth 2; 30 frames, current frame 1.");
}

TEST(MilkshapeReader, FirstFaultIsReportedWithItsLine) {
    // The message is a part of the expected error text, not all of it, and the line is 1-based.
    struct Case {
        const char *name;
        std::string text;
        const char *message;
        int line;
    };
    const Case cases[] = {
        {"vertex count runs into normals", variant({{6, "4"}}),
         "vertex 4 of 4 of mesh 'Body_0' (count on line 6) needs 7 numbers", 10},
        {"huge vertex count", variant({{6, "2147483647"}}), "vertex 4 of 2147483647", 10},
        {"mesh count runs into next section", variant({{4, "Meshes: 2"}}),
         "found 'Materials: 1' where mesh 2 of 2 (count on line 4) belongs", 16},
        {"file ends inside a bone", variant({}, 38),
         "the file ends before the rotation key count of bone 'NULL_Tip_1'", 38},
        {"huge bone count", variant({{26, "Bones: 2147483647"}}),
         "the file ends before bone 3 of 2147483647", 40},
        {"normal count too short", variant({{10, "2"}}), "found '0.000000 0.000000 1.000000'", 13},
        {"triangle vertex past the end", variant({{15, "0 0 1 3 0 1 2 1"}}),
         "names vertex 3, but the mesh has 3 (0 to 2)", 15},
        {"triangle normal past the end", variant({{15, "0 0 1 2 0 1 7 1"}}), "names normal 7", 15},
        {"negative triangle vertex", variant({{15, "0 -1 1 2 0 1 2 1"}}), "names vertex -1", 15},
        {"missing material", variant({{5, "\"Body_0\" 0 1"}}),
         "mesh 'Body_0' uses material 1, but the file has 1 material", 5},
        {"material below -1", variant({{5, "\"Body_0\" 0 -2"}}), "material index -2", 5},
        {"vertex bone past the end", variant({{8, "0 1 0 0 1 1 5"}}), "uses bone 5", 8},
        {"missing parent", variant({{35, "\"Nobody\""}}),
         "bone 'NULL_Tip_1' names parent 'Nobody', but no bone has that name", 35},
        {"two-bone cycle", variant({{28, "\"NULL_Tip_1\""}}),
         "bone 'Body_0' is its own ancestor ('Body_0' -> 'NULL_Tip_1' -> 'Body_0')", 28},
        {"own parent", variant({{35, "\"NULL_Tip_1\""}}), "is its own ancestor", 35},
        {"word for a coordinate", variant({{8, "0 one 0 0 1 1 0"}}), "x 'one' is not a number", 8},
        {"fraction for an index", variant({{14, "1.5"}}), "'1.5' is not a whole number", 14},
        {"count out of range", variant({{10, "99999999999"}}), "is out of range", 10},
        {"negative count", variant({{10, "-3"}}), "the normal count of mesh 'Body_0' is negative",
         10},
        {"unquoted name", variant({{17, "Body_mat_0"}}), "should be a quoted name", 17},
        {"unknown section", variant({{2, "Speed: 30"}}), "unknown section 'Speed'", 2},
        {"repeated section", variant({{3, "Frames: 30"}}), "a second 'Frames' section", 3},
        {"stray text", variant({{1, "hello"}}), "expected a section", 1},
        {"empty text", "", "no MilkShape 3D sections", 1},
        {"earliest fault wins", variant({{5, "\"Body_0\" 0 4"}}, 30), "uses material 4", 5},
    };
    // The checks in the loop do not stop the test, so one failing row leaves the others to run,
    // and the trace names the row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = read_milkshape(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.text.find(c.message), std::string::npos) << r.error.text;
        EXPECT_EQ(r.error.line, c.line) << r.error.text;
    }
}

// Our writer prints non-finite values as nan, inf and -inf; they read back as such.
TEST(MilkshapeReader, NonFiniteNumbersReadBack) {
    const ReadResult r = read_milkshape(variant({{11, "nan inf -inf"}}));
    ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.text;
    const auto &normal = r.model.meshes[0].normals[0];
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(normal[0]));
    EXPECT_EQ(normal[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(normal[2], -std::numeric_limits<float>::infinity());
}

TEST(MilkshapeReader, KeepsWhatWasReadBeforeAFault) {
    ReadResult r = read_milkshape(variant({}, 38));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.model.meshes.size(), 1u);
    EXPECT_EQ(r.model.meshes[0].triangles.size(), 1u);
    EXPECT_EQ(r.model.materials.size(), 1u);
    EXPECT_EQ(r.model.bones.size(), 1u);
}

TEST(MilkshapeReader, LineEndsDoNotMatter) {
    for (std::string_view eol : {"\n", "\r\n", "\r"}) {
        ReadResult r = read_milkshape(join(kExample, eol));
        ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.text;
        EXPECT_EQ(r.model.bones.size(), 2u);
        EXPECT_EQ(r.model.bones[1].parent, 0);
        // Line numbers stay those an editor shows.
        r = read_milkshape(join(kExample, eol) + "bad");
        EXPECT_EQ(r.error.line, 41);
    }
}

// How other exporters write: comments and blank lines anywhere, LF, tabs, names with spaces,
// no-material meshes, several materials and keys, comment sections after the bones.
const char kOtherTool[] =
    "// MilkShape 3D ASCII\n"
    "\n"
    "Frames: 60\n"
    "Frame: 12\n"
    "\n"
    "Meshes: 2\n"
    "\"left arm\" 0 -1\n"
    "// vertices\n"
    "2\n"
    "0 1.5 -2 3e-1 0 0 -1\n"
    "\n"
    "\t0\t+4\t5\t6\t0.5\t0.5\t1   \n"
    "1\n"
    "0 0 1\n"
    "0\n"
    "\"head \"box\"\" 1 1\n"
    "0\n"
    "0\n"
    "0\n"
    "\n"
    "Materials: 2\n"
    "\"plain\"\n"
    "0 0 0 1\n0 0 0 1\n0 0 0 1\n0 0 0 1\n"
    "0\n1\n\"\"\n\"\"\n"
    "\"shiny metal\"\n"
    "0.1 0.1 0.1 1\n0.9 0.9 0.9 1\n1 1 1 1\n0 0 0 1\n"
    "128\n0.5\n\"tex/metal.bmp\"\n\"tex/metal_alpha.bmp\"\n"
    "\n"
    "Bones: 2\n"
    "\"root bone\"\n"
    "\"\"\n"
    "8 0 0 0 0 0 0\n"
    "3\n"
    "1 0 0 0\n"
    "15 0 1 0\n"
    "// halfway\n"
    "30 0 2 0\n"
    "2\n"
    "1 0 0 0\n"
    "30 0 3.14159 0\n"
    "\"arm bone\"\n"
    "\"root bone\"\n"
    "0 1 0 0 0 0 0\n"
    "0\n"
    "0\n"
    "GroupComments: 1\n"
    "0\n"
    "\"free text: Meshes: 3 inside a comment\"\n"
    "ModelComment: 1\n"
    "\"made by hand\"\n";

TEST(MilkshapeReader, AcceptsWhatOtherToolsWrite) {
    ReadResult r = read_milkshape(kOtherTool);
    // Success here also shows that the quoted text with "Meshes: 3" in it, after the bones, is not
    // taken for a second Meshes section.
    ASSERT_TRUE(r.ok) << r.error.line << ": " << r.error.text;
    const Model &m = r.model;
    EXPECT_EQ(m.frames, 60);
    EXPECT_EQ(m.frame, 12);
    ASSERT_EQ(m.meshes.size(), 2u);
    EXPECT_EQ(m.meshes[0].name, "left arm");
    // -1 means no material and is accepted; the fault table has -2 refused.
    EXPECT_EQ(m.meshes[0].material, -1);
    ASSERT_EQ(m.meshes[0].vertices.size(), 2u);
    EXPECT_FLOAT_EQ(m.meshes[0].vertices[0].z, 0.3f);
    // This vertex is written with tabs, a plus sign and trailing blanks, and follows a blank line
    // that must not count as a vertex.
    EXPECT_FLOAT_EQ(m.meshes[0].vertices[1].x, 4);
    EXPECT_EQ(m.meshes[0].vertices[1].bone, 1);
    // The name runs to the last quote before the two numbers, so quotes inside it are kept.
    EXPECT_EQ(m.meshes[1].name, "head \"box\"");
    EXPECT_EQ(m.meshes[1].material, 1);
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[1].name, "shiny metal");
    EXPECT_EQ(m.materials[1].alpha_map, "tex/metal_alpha.bmp");
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].flags, 8);
    // The comment line between the second and third key does not use up one of the three announced
    // keys.
    ASSERT_EQ(m.bones[0].position_keys.size(), 3u);
    EXPECT_FLOAT_EQ(m.bones[0].position_keys[2].time, 30);
    EXPECT_FLOAT_EQ(m.bones[0].position_keys[2].y, 2);
    ASSERT_EQ(m.bones[0].rotation_keys.size(), 2u);
    EXPECT_EQ(m.bones[1].parent, 0);
    // A count of 0 is valid and is followed directly by the next count or section.
    EXPECT_TRUE(m.bones[1].position_keys.empty());
}

TEST(MilkshapeReader, RepeatedBoneNameResolvesToTheFirstWithAWarning) {
    const char text[] =
        "Bones: 3\n"
        "\"A\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\n"
        "\"A\"\n\"\"\n0 5 0 0 0 0 0\n0\n0\n"
        "\"B\"\n\"A\"\n0 1 0 0 0 0 0\n0\n0\n";
    ReadResult r = read_milkshape(text);
    ASSERT_TRUE(r.ok) << r.error.text;
    EXPECT_EQ(r.model.bones[2].parent, 0);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].line, 7);
    EXPECT_NE(r.warnings[0].text.find("first on line 2"), std::string::npos);
}

// Warnings are capped as the .ac reader's are: a hundred, then one that counts the rest.
TEST(MilkshapeReader, KeepsAFewWarningsAndCountsTheRest) {
    std::string text = "Bones: 250\n";
    // The parent names are empty, so the repeated name causes warnings but no parent links or
    // cycles.
    for (int i = 0; i < 250; ++i) text += "\"same\"\n\"\"\n0 0 0 0 0 0 0\n0\n0\n";
    const ReadResult r = read_milkshape(text);
    ASSERT_TRUE(r.ok) << r.error.text;
    // Of 250 bones, 249 repeat the name. The first 100 warnings are kept and one more stands for
    // the other 149.
    ASSERT_EQ(r.warnings.size(), 101u);
    EXPECT_EQ(r.warnings[0].text,
              "bone name 'same' is used again (first on line 2); a parent of that name means the "
              "first");
    EXPECT_EQ(r.warnings.back().text, "149 more warnings not shown");
    EXPECT_EQ(r.warnings.back().line, 2 + 5 * 101);
}

// Bones at depth 1: the roots, bad parent indices and cut cycles included.
int roots(const Model &model) {
    const std::vector<int> depths = bone_depths(model);
    return static_cast<int>(std::count(depths.begin(), depths.end(), 1));
}

// Builds bones b0, b1 and so on, each the child of the one before. When closed, b0 names the last
// bone as its parent: for a count of 3 the parents are b2, b0, b1.
std::string chain_text(int count, bool closed) {
    std::string text = "Bones: " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        text.append("\"b").append(std::to_string(i)).append("\"\n\"");
        // For an open chain the first bone adds nothing between the quotes, which makes it the
        // root.
        if (i > 0 || closed) text.append("b").append(std::to_string(i > 0 ? i - 1 : count - 1));
        // The numbers are flags, position and rotation: one unit along y from the parent,
        // unturned.
        text.append("\"\n0 0 1 0 0 0 0\n0\n0\n");
    }
    return text;
}

TEST(MilkshapeReader, DeepChainNeedsNoRecursion) {
    // Deep enough that a walk with one stack frame per bone could exhaust the stack.
    constexpr int kBones = 100000;
    ReadResult r = read_milkshape(chain_text(kBones, false));
    ASSERT_TRUE(r.ok) << r.error.text;
    EXPECT_EQ(skeleton_depth(r.model), kBones);
    EXPECT_EQ(roots(r.model), 1);
    // Each bone adds 1 along y, the root included, so the last ends at 100000. Sums of whole
    // numbers this small are exact in double.
    EXPECT_DOUBLE_EQ(bone_world_positions(r.model).back()[1], kBones);
    EXPECT_NE(summarize(r.model).find("skeleton depth 100000"), std::string::npos);
}

TEST(MilkshapeReader, LongCycleIsFound) {
    ReadResult r = read_milkshape(chain_text(100000, true));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.line, 3);
    EXPECT_NE(r.error.text.find("bone 'b0' is its own ancestor"), std::string::npos)
        << r.error.text;
    // A long cycle is given by its size, where the two-bone cycle in the fault table is spelled
    // out name by name.
    EXPECT_NE(r.error.text.find("a cycle of 100000 bones"), std::string::npos) << r.error.text;
}

TEST(MilkshapeSkeleton, WorldPositionsFollowParentRotation) {
    Model m;
    m.bones.resize(3);
    m.bones[0].position = {1, 2, 3};
    m.bones[0].rotation = {0, 0, std::numbers::pi_v<float> / 2};  // 90 degrees about z
    m.bones[1].parent = 0;
    m.bones[1].position = {1, 0, 0};
    m.bones[1].rotation = {std::numbers::pi_v<float> / 2, 0, 0};  // then 90 degrees about x
    m.bones[2].parent = 1;
    m.bones[2].position = {0, 0, 2};
    // A bone's own rotation moves its children, not itself. Bone 1's offset (1, 0, 0) turns to (0,
    // 1, 0) under the root, giving (1, 3, 3). Bone 2's offset (0, 0, 2) turns to (0, -2, 0) under
    // bone 1, then to (2, 0, 0) under the root, giving (3, 3, 3). Applying the two turns in the
    // other order would give (1, 1, 3) instead.
    auto world = bone_world_positions(m);
    // z turns to -y under the child's x turn, then to +x under the root's z turn.
    const std::array<double, 3> expected[] = {{1, 2, 3}, {1, 3, 3}, {3, 3, 3}};
    // The angles are floats close to a quarter turn, not exact ones, so the results need a
    // tolerance.
    for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(world[b][a], expected[b][a], 1e-6) << b << " " << a;
    }
}

TEST(MilkshapeSkeleton, BadParentIndicesAndCyclesCountAsRoots) {
    Model m;
    m.bones.resize(4);
    m.bones[0].parent = 7;  // out of range
    m.bones[1].parent = 2;  // 1 and 2 form a cycle
    m.bones[2].parent = 1;
    m.bones[3].parent = 1;
    // Bone 0 is one root, as its parent does not exist; the cycle is cut at one bone, which is the
    // other.
    EXPECT_EQ(roots(m), 2);
    // Depth 3 fixes where the cycle is cut: bone 2 becomes the root, with 1 below it and 3 below
    // 1. With bone 1 as the root, 2 and 3 would both hang from it and the depth would be 2.
    EXPECT_EQ(skeleton_depth(m), 3);
}

}  // namespace
}  // namespace milkshape
