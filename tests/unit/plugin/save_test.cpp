// The saved file, byte for byte: the worked example, the empty skeleton, and the edge cases of
// names, materials, meshes and numbers.
#include "export/save.h"

#include <gtest/gtest.h>

#include "tests/support/plugin/plugin_fixture.h"

namespace {

// Builds small host scenes in memory, exports them through the fixture's save() and compares the
// returned bytes with the expected MilkShape text. Each test fills scene with objects, surfaces,
// palette entries or textures before it calls save(); several then read scene.log, which holds the
// messages and palette requests the export caused. Exported lines end in \r\n, so expected text
// written with plain \n goes through crlf() first. Table tests replace the scene for each case, so
// that object numbers and counts start again.
const HostMaterial kBodyMaterial = {
    {0.8f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 10.0f, 0.25f};

const char kBodyFile[] = R"(// MilkShape 3D ASCII
Frames: 30
Frame: 1
Meshes: 1
"Body_0" 0 0
3
0 0.000000 0.000000 0.000000 0.000000 1.000000 0
0 1.000000 0.000000 0.000000 1.000000 1.000000 0
0 0.000000 2.000000 0.000000 0.000000 0.000000 0
3
0.000000 0.000000 1.000000
0.000000 0.000000 1.000000
0.000000 0.000000 1.000000
1
0 0 1 2 0 1 2 1
Materials: 1
"Body_mat_0"
0.200000 0.200000 0.200000 0.250000
0.800000 0.800000 0.800000 0.250000
0.500000 0.500000 0.500000 0.250000
0.000000 0.000000 0.000000 0.250000
10.000000
0.750000
"skin.bmp"
""
Bones: 2
"Body_0"
""
0 0.000000 1.000000 0.000000 0.0 0.0 0.0
1
1.000000 0.000000 0.000000 0.000000
1
1.000000 0.000000 0.000000 0.000000
"NULL_Tip_1"
"Body_0"
0 0.000000 2.000000 0.000000 0.0 0.0 0.0
1
1.000000 0.000000 0.000000 0.000000
1
1.000000 0.000000 0.000000 0.000000
)";

class SaveTest : public PluginTest {
protected:
    // A group holding "Body", a textured triangle, which holds the marker "NULL_Tip".
    void build_body_scene() {
        scene.palette.push_back(kBodyMaterial);
        // Type 2 is a group, which gets neither bone nor mesh, so Body becomes bone 0 with an
        // empty parent name.
        HostObject *group = add_object(scene, nullptr, 2, "group");
        body = add_object(scene, group, 0, "Body", {0, 1, 0}, 3);
        add_surface(*body, 0,
                    {corner(0, 0, 0, 0, 0), corner(1, 0, 0, 1, 0), corner(0, 2, 0, 0, 1)});
        body->texture_index = add_texture(scene, "skin.bmp");
        add_object(scene, body, 0, "NULL_Tip", {0, 3, 0});
    }
    // Set by build_body_scene() and owned by the scene, so it dangles once scene is replaced.
    HostObject *body = nullptr;
};

TEST_F(SaveTest, WorkedExampleByteForByte) {
    build_body_scene();
    EXPECT_EQ(save(), crlf(kBodyFile));
    EXPECT_EQ(scene.log.messages, std::vector<std::string>{"Done."});
    // One mesh causes one palette request, here for entry 0, the material index given to Body's
    // surface.
    EXPECT_EQ(scene.log.palette_requests, std::vector<int>{0});
    expect_host_lists_returned();
}

TEST_F(SaveTest, SilentFlagChangesNothing) {
    build_body_scene();
    EXPECT_EQ(save(nullptr, 1), crlf(kBodyFile));
    EXPECT_EQ(last_message(), "Done.");
}

TEST_F(SaveTest, ReplacesTheWholeOfAnExistingFile) {
    build_body_scene();
    // The old contents are far longer than the new file, so a tail left over from them would break
    // the comparison.
    write_file(output, std::string(100000, 'x'));
    EXPECT_EQ(save(), crlf(kBodyFile));
}

TEST_F(SaveTest, TreeWithoutBonesGivesSixLines) {
    HostObject *world = add_object(scene, nullptr, 1, "world");
    // Has vertices and a triangle but still makes no mesh, because only objects of type 0 are
    // exported.
    HostObject *group = add_object(scene, world, 2, "group", {1, 2, 3}, 3);
    add_surface(*group, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    add_object(scene, group, 3, "light");
    EXPECT_EQ(save(), crlf("// MilkShape 3D ASCII\nFrames: 30\nFrame: 1\n"
                           "Meshes: 0\nMaterials: 0\nBones: 0\n"));
    EXPECT_EQ(last_message(), "Done.");
    // Materials are requested per mesh, so a scene without meshes asks for none.
    EXPECT_TRUE(scene.log.palette_requests.empty());
}

TEST_F(SaveTest, ExportedBoneIsTheRootAndWritesItsAbsoluteCentre) {
    HostObject *a = add_object(scene, nullptr, 0, "A", {1.5f, -2, 3});
    // B's line holds the difference of the two centres: 2 - 1.5 = 0.5, -2 - (-2) = 0 and 1 - 3 =
    // -2.
    add_object(scene, a, 0, "B", {2, -2, 1});
    const std::string file = save();
    EXPECT_NE(file.find(crlf("\"A_0\"\n\"\"\n0 1.500000 -2.000000 3.000000 0.0 0.0 0.0\n")),
              std::string::npos);
    EXPECT_NE(file.find(crlf("\"B_1\"\n\"A_0\"\n0 0.500000 0.000000 -2.000000 0.0 0.0 0.0\n")),
              std::string::npos);
}

// Which objects make meshes, and how names are written.
TEST_F(SaveTest, MeshesAndNames) {
    struct Case {
        const char *name;  // null: the host gives none
        int num_vertices;
        bool mesh;
        const char *bone_line;
    };
    // The mesh is suppressed when the name starts with exactly NULL_: case counts, and NULL
    // without the underscore does not match. A vertex count of zero or less suppresses it too,
    // even though each case adds a triangle. The bone is written either way. A \n inside a name
    // comes out as \r\n, while a lone \r passes unchanged.
    const Case cases[] = {
        {"NULL_Hip", 3, false, "\"NULL_Hip_0\""},
        {"NULL", 3, true, "\"NULL_0\""},
        {"null_hip", 3, true, "\"null_hip_0\""},
        {"Hip_NULL_", 3, true, "\"Hip_NULL__0\""},
        {"NULL_", 3, false, "\"NULL__0\""},
        {"Arm", 0, false, "\"Arm_0\""},
        {"Arm", -4, false, "\"Arm_0\""},
        {nullptr, 3, true, "\"_0\""},
        {"two\nlines", 3, true, "\"two\r\nlines_0\""},
        {"cr\rkept", 3, true, "\"cr\rkept_0\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        // A fresh scene makes the object number 0 again, which the _0 suffixes and the counts of 1
        // rely on.
        scene = HostScene{};
        HostObject *object = add_object(scene, nullptr, 0, c.name, {0, 0, 0}, c.num_vertices);
        add_surface(*object, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
        const std::string file = save();
        EXPECT_NE(file.find(std::string("Meshes: ") + (c.mesh ? "1" : "0") + "\r\n"),
                  std::string::npos);
        EXPECT_NE(file.find(std::string("Bones: 1\r\n") + c.bone_line + "\r\n\"\"\r\n"),
                  std::string::npos);
        expect_host_lists_returned();
    }
}

TEST_F(SaveTest, LongNamesAreCutTo1023Characters) {
    const std::string long_name(5000, 'n');
    const std::string long_texture(3000, 't');
    HostObject *object = add_object(scene, nullptr, 0, long_name.c_str(), {0, 0, 0}, 3);
    add_surface(*object, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    object->texture_index = add_texture(scene, long_texture);
    const std::string file = save();
    // The cut applies to the name before its number is appended, so the _0 suffix survives.
    const std::string cut_name(1023, 'n');
    EXPECT_NE(file.find("\"" + cut_name + "_0\" 0 0\r\n"), std::string::npos);
    EXPECT_NE(file.find("\"" + cut_name + "_0\"\r\n\"\"\r\n"), std::string::npos);
    EXPECT_NE(file.find("\"" + std::string(1023, 't') + "\"\r\n\"\"\r\n"), std::string::npos);
    // A run of 1024 n's would mean that the name was written uncut somewhere.
    EXPECT_EQ(file.find(cut_name + "n"), std::string::npos);
}

// The mesh's one material comes from its last surface; without surfaces, from palette entry 1.
TEST_F(SaveTest, MaterialOfTheLastSurface) {
    for (int i = 0; i < 4; ++i) {
        // Entry i has i in its colours and as its shininess, so a number in the file tells which
        // entry it came from.
        const float f = static_cast<float>(i);
        scene.palette.push_back(HostMaterial{{f, f, f}, {f, f, f}, {f, f, f}, {f, f, f}, f, 0});
    }
    HostObject *world = add_object(scene, nullptr, 1, "world");
    HostObject *mixed = add_object(scene, world, 0, "mixed", {0, 0, 0}, 6);
    add_surface(*mixed, 3, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    add_surface(*mixed, 2, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    add_object(scene, world, 0, "bare", {0, 0, 0}, 4);
    const std::string file = save();
    // The surfaces of mixed use entry 3 and then 2, and only 2 is requested; bare has no surface
    // and asks for 1. The requests follow the order of the meshes.
    EXPECT_EQ(scene.log.palette_requests, (std::vector<int>{2, 1}));
    EXPECT_NE(file.find(crlf("\"mixed_mat_0\"\n2.000000 2.000000 2.000000 0.000000\n")),
              std::string::npos);
    // A mesh without triangles: its name line and three zero counts, then a normal material.
    EXPECT_NE(file.find(crlf("\"bare_1\" 0 1\n0\n0\n0\nMaterials: 2\n")), std::string::npos);
    EXPECT_NE(file.find(crlf("\"bare_mat_1\"\n1.000000 1.000000 1.000000 0.000000\n")),
              std::string::npos);
    expect_host_lists_returned();
}

TEST_F(SaveTest, TexturelessAndUnnamedTexture) {
    HostObject *world = add_object(scene, nullptr, 1, "world");
    HostObject *plain = add_object(scene, world, 0, "plain", {0, 0, 0}, 3);
    add_surface(*plain, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    HostObject *lost = add_object(scene, world, 0, "lost", {0, 0, 0}, 3);
    add_surface(*lost, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
    lost->texture_index = 99;  // the host has no name for it
    const std::string file = save();
    // Both objects end in the same two empty strings, so the text after them tells the cases
    // apart: plain's material is followed by lost's, and lost's, being the last, by the bones.
    EXPECT_NE(file.find(crlf("0.000000\n1.000000\n\"\"\n\"\"\n\"lost_mat_1\"")), std::string::npos);
    EXPECT_NE(file.find(crlf("1.000000\n\"\"\n\"\"\nBones: 2\n")), std::string::npos);
}

// How corner values reach the file: signs, halves, 1 - v, and values the host should not give.
TEST_F(SaveTest, CornerNumbers) {
    struct Case {
        HostCorner corner;
        const char *vertex_line;
        const char *normal_line;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A negative value that rounds to zero keeps its sign, so -0.0000001 gives -0.000000, but
    // negative zero itself loses it. An exact half at the seventh decimal rounds away from zero:
    // 1.0078125 gives 1.007813 and -1.0078125 gives -1.007813. The fifth number is v, written as 1
    // - v, so 0.25 becomes 0.750000 and inf becomes -inf.
    const Case cases[] = {
        {{-0.5f, -0.0000001f, -0.0f, 0, 1, -0.0f, 0, -0.0f},
         "0 -0.500000 -0.000000 0.000000 0.000000 0.000000 0",
         "0.000000 0.000000 0.000000"},
        {{1.0078125f, -1.0078125f, 0.0078125f, 0.25f, 0.25f, 1, 0, 0},
         "0 1.007813 -1.007813 0.007813 0.250000 0.750000 0",
         "1.000000 0.000000 0.000000"},
        {{nan, inf, -inf, nan, inf, nan, inf, -inf}, "0 nan inf -inf nan -inf 0", "nan inf -inf"},
        {{1e30f, -3e-8f, 123456.789f, 0.1f, 0.1f, 0, 0, 1},
         "0 1000000015047466200000000000000.000000 -0.000000 123456.789063 0.100000 "
         "0.900000 0",
         "0.000000 0.000000 1.000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vertex_line);
        scene = HostScene{};
        HostObject *object = add_object(scene, nullptr, 0, "o", {0, 0, 0}, 3);
        add_surface(*object, 0, {c.corner, c.corner, c.corner});
        const std::string file = save();
        // The line ends on both sides make the match cover a whole line, so extra digits or fields
        // cannot slip through.
        EXPECT_NE(file.find(std::string("\r\n") + c.vertex_line + "\r\n"), std::string::npos);
        EXPECT_NE(file.find(std::string("\r\n") + c.normal_line + "\r\n"), std::string::npos);
    }
}

}  // namespace
