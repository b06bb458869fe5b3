// --check on MilkShape files that reach one limit of common loaders each: one warning of that
// kind at the first offending line, exit 0, and exit 3 with --strict; a file at every limit but
// past none gets no warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KORVANI_BINARY_DIR) / "ac2milkshape";

// A small sound model, written as the plugin writes it, with the parts a case changes.
struct ModelText {
    // The defaults keep the model below every limit that the cases test, so a case that changes
    // one part gets only the warning of that part.
    std::string mesh_name = "Body_0", material_name = "Body_0", color_map = "skin.png";
    std::string first_x = "0.000000";
    // Each triangle brings three vertices of its own, so the vertex count is 3 * triangles: 21846
    // triangles make 65538 vertices.
    int triangles = 1, bones = 1;
    std::string long_bone;  // when set: the name of the last bone

    // Filled by text(): the line of each block's first line.
    int mesh_line = 0, material_line = 0;
    // Indexed from 0 like the bone names, so bone_lines[128] is the line of the 129th bone,
    // 'Bone_128'.
    std::vector<int> bone_lines;

    std::string text() {
        std::string out;
        int line = 0;
        // Returns the number, counted from 1, of the line just added. It counts calls and not line
        // breaks, so a string with a break inside would shift all later numbers.
        auto put = [&](const std::string &s) {
            out += s + "\r\n";
            return ++line;
        };
        put("// MilkShape 3D ASCII");
        put("");
        put("Frames: 30");
        put("Frame: 1");
        put("Meshes: 1");
        mesh_line = put("\"" + mesh_name + "\" 0 0");
        put(std::to_string(3 * triangles));
        // Only the first vertex takes first_x, which the warning counts as vertex 1. The others
        // get an x of 0, 1 or 2 from i % 3, and y and z stay 0.
        for (int i = 0; i < 3 * triangles; ++i)
            put("0 " + (i == 0 ? first_x : std::to_string(i % 3) + ".000000") +
                " 0.000000 0.000000 0.000000 0.000000 0");
        put("1");
        put("0.000000 0.000000 1.000000");
        put(std::to_string(triangles));
        // Triangle t uses vertices 3t to 3t + 2, so the last index is 3 * triangles - 1 and no
        // vertex goes unused.
        for (int t = 0; t < triangles; ++t)
            put("0 " + std::to_string(3 * t) + " " + std::to_string(3 * t + 1) + " " +
                std::to_string(3 * t + 2) + " 0 0 0 1");
        put("");
        put("Materials: 1");
        material_line = put("\"" + material_name + "\"");
        for (int i = 0; i < 4; ++i) put("0.200000 0.200000 0.200000 1.000000");
        put("10.000000");
        put("1.000000");
        put("\"" + color_map + "\"");
        put("\"\"");
        put("");
        put("Bones: " + std::to_string(bones));
        // Without this a second call would append to the lines of the first, and the indices would
        // point at old numbers.
        bone_lines.clear();
        for (int b = 0; b < bones; ++b) {
            // The long name goes to the last bone because the others name 'Bone_0' as their
            // parent. With two or more bones the root therefore keeps the name they refer to.
            const std::string name =
                b == bones - 1 && !long_bone.empty() ? long_bone : "Bone_" + std::to_string(b);
            bone_lines.push_back(put("\"" + name + "\""));
            // The first bone has no parent and the others hang directly from it. A bone takes
            // seven lines, so bone b starts 7 * b lines after the first.
            put(b == 0 ? "\"\"" : "\"Bone_0\"");
            put("8 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
            put("1");
            put("1.000000 0.000000 0.000000 0.000000");
            put("1");
            put("1.000000 0.000000 0.000000 0.000000");
        }
        return out;
    }
};

struct LimitCase {
    // Also the stem of the case's file name, so it must be unique in the table and hold only
    // characters that a file name can have.
    const char *name;
    std::function<void(ModelText &)> edit;
    // A function and not a number, because the line depends on the edited model: more triangles
    // push the material and the bones further down.
    std::function<int(const ModelText &)> line;  // of the warning, after text()
    std::string warning;                         // its text after "warning: "
};

class ConsumerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }
    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(ConsumerLimitsTest, OneWarningPerLimitAtItsFirstPlace) {
    // One character past the 31 that loaders keep. Some of the edits hold a reference to this
    // string, so it has to outlive the table.
    const std::string name32(32, 'n');
    // The sizes lie just past their limits: 21846 triangles have 65538 vertices, over 65535, while
    // the triangle count alone would still fit. With 130 bones the indices run to 129, and a
    // signed byte ends at 127, so the first bone to wrap has index 128, the 129th.
    const std::vector<LimitCase> cases = {
        {"LongMeshName", [&](ModelText &m) { m.mesh_name = name32; },
         [](const ModelText &m) { return m.mesh_line; },
         "1 name longer than 31 characters, first mesh '" + name32 +
             "' with 32; MilkShape 3D and common loaders keep 31"},
        {"LongNamesCountedFromTheFirst",
         [&](ModelText &m) {
             m.material_name = name32;
             // This name has 34 characters, but the warning must quote the material's 32, since
             // the material comes earlier in the file. Both names are counted in one warning.
             m.long_bone = name32 + "xx";
             m.bones = 2;
         },
         [](const ModelText &m) { return m.material_line; },
         "2 names longer than 31 characters, first material '" + name32 +
             "' with 32; MilkShape 3D and common loaders keep 31"},
        {"TooManyBones", [](ModelText &m) { m.bones = 130; },
         [](const ModelText &m) { return m.bone_lines[128]; },
         "130 bones, more than 128; loaders that keep bone indices in a signed byte wrap from "
         "bone 129 'Bone_128' on"},
        {"MeshPastSixteenBitIndices", [](ModelText &m) { m.triangles = 21846; },
         [](const ModelText &m) { return m.mesh_line; },
         "1 mesh over 65535 vertices or triangles, first 'Body_0' with 65538 vertices and "
         "21846 triangles; loaders with 16-bit vertex indices cannot hold it"},
        {"QuoteInAName", [](ModelText &m) { m.material_name = "Skin \"red\""; },
         [](const ModelText &m) { return m.material_line; },
         "1 name with a double quote inside, first material 'Skin \"red\"'; the format has no "
         "escape for it, so loaders end the name there"},
        {"AbsoluteWindowsTexturePath", [](ModelText &m) { m.color_map = "C:\\maps\\skin.png"; },
         [](const ModelText &m) { return m.material_line; },
         "1 absolute texture path, first the colour map 'C:\\maps\\skin.png' of material "
         "'Body_0'; loaders look for textures relative to the model's folder"},
        {"AbsolutePosixTexturePath", [](ModelText &m) { m.color_map = "/home/a/skin.png"; },
         [](const ModelText &m) { return m.material_line; },
         "1 absolute texture path, first the colour map '/home/a/skin.png' of material "
         "'Body_0'; loaders look for textures relative to the model's folder"},
        {"NonFiniteNumber", [](ModelText &m) { m.first_x = "nan"; },
         [](const ModelText &m) { return m.mesh_line; },
         "1 non-finite number (nan or inf), first in vertex 1 of mesh 'Body_0'; loaders take "
         "them for errors"},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        ModelText model;
        c.edit(model);
        const fs::path file = folder / (std::string(c.name) + ".txt");
        write_file(file, model.text());
        ProgramRun r = run_program(kProgram.string(), {"--check", file.string()});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("1 mesh with"), std::string::npos) << r.out;  // the summary
        // The comparison covers all of standard error, so a second warning or any other text fails
        // the case too. The line is read from the model after text() has filled it in above.
        EXPECT_EQ(r.err, file.string() + ":" + std::to_string(c.line(model)) +
                             ": warning: " + c.warning + "\n");
        r = run_program(kProgram.string(), {"--strict", "--check", file.string()});
        EXPECT_EQ(r.exit_status, 3);
    }
}

TEST_F(ConsumerLimitsTest, AFileAtEveryLimitGetsNoWarning) {
    ModelText model;
    model.mesh_name = std::string(31, 'm');
    model.bones = 128;
    model.triangles = 21845;  // 65,535 vertices
    model.color_map = "maps/skin.png";
    // Negative zero is a finite number, so the sign alone must not raise the warning for nan and
    // inf.
    model.first_x = "-0.000000";
    const fs::path file = folder / "within.txt";
    write_file(file, model.text());
    // Strict mode turns a warning into exit status 3, so status 0 in the second run confirms that
    // there was none. The flags also stand in the opposite order to the other tests here.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--check", file.string()},
          std::vector<std::string>{"--check", "--strict", file.string()}}) {
        const ProgramRun r = run_program(kProgram.string(), arguments);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The summary has to name the bone count, which shows that the model was read to its bones
        // and that the silence is not that of a file passed over.
        EXPECT_NE(r.out.find("128 bones"), std::string::npos) << r.out;
    }
}

TEST_F(ConsumerLimitsTest, TheExamplesAreWithinEveryLimit) {
    for (const char *name : {"figure", "star", "crate"}) {
        const fs::path file =
            fs::path(KORVANI_SOURCE_DIR) / "examples" / "expected" / (std::string(name) + ".txt");
        // The files are checked where they lie in the source tree, and strict mode makes a single
        // warning fail the test.
        const ProgramRun r = run_program(kProgram.string(), {"--strict", "--check", file.string()});
        EXPECT_EQ(r.exit_status, 0) << name << r.err;
        EXPECT_EQ(r.err, "") << name;
    }
}

}  // namespace
