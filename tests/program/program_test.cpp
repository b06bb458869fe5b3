// ac2milkshape end to end: the examples against their expected files, and the program's
// options, messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/generated_scene.h"
#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KORVANI_BINARY_DIR) / "ac2milkshape";
// Inputs are NAME.ac in this folder, and their expected conversions are expected/NAME.txt.
const fs::path kExamples = fs::path(KORVANI_SOURCE_DIR) / "examples";

// Runs the real program in a folder of the test's own. The tests rely on its exit statuses: 0 for
// success, 2 for a usage error, 3 for an input that cannot be read or used, and 4 for a plugin
// that cannot be loaded.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }

    ProgramRun run(const std::vector<std::string> &arguments) {
        return run_program(kProgram.string(), arguments);
    }

    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(ProgramTest, ExamplesMatchTheirExpectedFilesByEveryRoute) {
    // The empty route is the default one. Even with --silent the message and summary are expected
    // unchanged, and --silent is valid only together with --command, as UsageErrors shows.
    const std::vector<std::vector<std::string>> routes = {
        {}, {"--command"}, {"--command", "--silent"}};
    const std::vector<std::pair<std::string, std::string>> examples = {
        {"figure", "12 meshes, 144 triangles, 12 materials, 17 bones"},
        {"star", "2 meshes, 12 triangles, 2 materials, 2 bones"},
        {"crate", "2 meshes, 24 triangles, 2 materials, 2 bones"}};
    for (const auto &[name, summary] : examples) {
        const std::string expected = read_file(kExamples / "expected" / (name + ".txt"));
        // An empty expected file would equal an empty output, so the test stops here instead of
        // comparing the two.
        ASSERT_FALSE(expected.empty()) << name;
        for (const auto &route : routes) {
            std::string trace = name;
            for (const std::string &word : route) trace.append(" ").append(word);
            SCOPED_TRACE(trace);
            const fs::path output = folder / (name + ".txt");
            std::vector<std::string> arguments = route;
            arguments.push_back((kExamples / (name + ".ac")).string());
            arguments.push_back(output.string());
            const ProgramRun r = run(arguments);
            EXPECT_EQ(r.exit_status, 0) << r.err;
            EXPECT_EQ(r.out, "Done.\n" + output.string() + ": " + summary + "\n");
            EXPECT_EQ(r.err, "");
            // EXPECT_TRUE with == keeps a mismatch from printing both whole files, as EXPECT_EQ
            // would.
            EXPECT_TRUE(read_file(output) == expected) << "output differs from expected";
        }
    }
}

// The scene is built on as many threads as asked; the bytes never change.
TEST_F(ProgramTest, SameBytesForEveryThreadCount) {
    const fs::path generated = folder / "generated.ac";
    write_file(generated, generated_ac_scene(11, 600));
    std::vector<fs::path> inputs = {generated};
    for (const char *name : {"figure", "star", "crate"})
        inputs.push_back(kExamples / (std::string(name) + ".ac"));
    for (const fs::path &input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::string first;
        // The run with 1 thread comes first and becomes the reference for the run with 8. Each
        // writes a file of its own, out1.txt and out8.txt.
        for (const char *threads : {"1", "8"}) {
            const fs::path output = folder / (std::string("out") + threads + ".txt");
            const ProgramRun r = run({"--threads", threads, input.string(), output.string()});
            ASSERT_EQ(r.exit_status, 0) << r.err;
            const std::string bytes = read_file(output);
            ASSERT_FALSE(bytes.empty());
            // An empty string marks that no reference is stored yet. This works because empty
            // output has already ended the test above.
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first) << threads << " threads differ from 1";
        }
    }
}

TEST_F(ProgramTest, OutputDefaultsToTheInputWithTxt) {
    // The default output lands beside the input, so the example is copied first. Converting it in
    // place would write star.txt into the source tree.
    fs::copy_file(kExamples / "star.ac", folder / "star.ac");
    const ProgramRun r = run({(folder / "star.ac").string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(folder / "star.txt"), read_file(kExamples / "expected" / "star.txt"));
}

TEST_F(ProgramTest, ObjectOption) {
    const fs::path output = folder / "torso.txt";
    ProgramRun r = run({"--object", "Torso", (kExamples / "figure.ac").string(), output.string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string file = read_file(output);
    EXPECT_NE(file.find("\r\n\"Torso_0\"\r\n\"\"\r\n"), std::string::npos);  // the root
    // The picture of the whole figure does contain Pelvis_0, as CheckAndPreview shows, so its
    // absence here means that the rest of the figure was left out.
    EXPECT_EQ(file.find("Pelvis"), std::string::npos);

    // A wrong object name counts as an input error and not a usage error: the command line is well
    // formed, and only the scene can show that the name is missing.
    r = run({"--object", "Nobody", (kExamples / "figure.ac").string(), output.string()});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_NE(r.err.find("no object named \"Nobody\""), std::string::npos) << r.err;
}

TEST_F(ProgramTest, ListPrintsTheTree) {
    const ProgramRun r = run({"--list", (kExamples / "star.ac").string()});
    EXPECT_EQ(r.exit_status, 0);
    // Two spaces of indent stand for one level, so "Ell" is a child of "Star", and the light is a
    // sibling of "Star". The entire output is compared, including the unquoted "(no name)" and the
    // plural that stays even for 1 surface.
    EXPECT_EQ(r.out,
              "world (no name) 0 vertices 0 surfaces\n"
              "  poly \"Star\" 10 vertices 1 surfaces\n"
              "    poly \"Ell\" 6 vertices 2 surfaces\n"
              "  light \"sun\" 0 vertices 0 surfaces\n");
}

TEST_F(ProgramTest, UsageErrors) {
    const fs::path input = kExamples / "star.ac";
    // In order: no input, an unknown option, --silent without --command, an option without its
    // value, a third file name, an output equal to the input, and thread counts that are zero, not
    // a number or absent. The model.txt case names a file that does not exist, so status 2 instead
    // of 3 shows that the names are compared before anything is read.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frobnicate", input.string()},
        {"--silent", input.string()},
        {"--object"},
        {input.string(), "a.txt", "b.txt"},
        {(folder / "model.txt").string()},  // the output would replace the input
        {"--threads", "0", input.string()},
        {"--threads", "many", input.string()},
        {"--threads"},
    };
    for (const auto &arguments : cases) {
        const ProgramRun r = run(arguments);
        // The label tests for the empty case first, since arguments[0] does not exist there.
        EXPECT_EQ(r.exit_status, 2) << (arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_NE(r.err.find("ac2milkshape: "), std::string::npos);
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
    // Help that was asked for goes to standard output with status 0, while the errors above go to
    // standard error.
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test. The later tests
    // use the same form.
    EXPECT_EQ(help.out.rfind("usage: ac2milkshape", 0), 0u);
}

// A malformed scene: its message with file and line, and nothing written or touched.
TEST_F(ProgramTest, InputErrorsLeaveTheOutputAlone) {
    const fs::path input = folder / "broken.ac", output = folder / "broken.txt";
    // The object promises two vertices, but the file ends after one.
    write_file(input, "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nnumvert 2\n0 0 0\n");
    // No output is named, so the default would be broken.txt beside the input, which must not
    // appear.
    ProgramRun r = run({input.string()});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err.rfind(input.string() + ":", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(output));

    // The second round starts with an existing output. It must keep its bytes, so the program may
    // not truncate or replace it before the input has been read successfully.
    write_file(output, "keep me");
    r = run({input.string(), output.string()});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(read_file(output), "keep me");

    r = run({(folder / "missing.ac").string()});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

// A quirk of another tool's file converts with its warning; --strict refuses it as an input
// error and leaves the output alone, in a conversion and in a listing.
TEST_F(ProgramTest, StrictRefusesWhatIsOtherwiseReadWithAWarning) {
    // The warning is compared as a prefix, so more text may follow it. The error must be all of
    // standard error, which is why each one ends with a newline.
    struct Case {
        const char *text;
        const char *warning;  // "LINE: warning: ..." after the input's name
        const char *error;    // "LINE: ..." under --strict
    };
    const Case cases[] = {
        {"AC3Db\nMATERIAL \"walls\" png 0.7 0.6 0.5 amb 0.4 0.4 0.4 emis 0 0 0 spec 0 0 0 shi 5 "
         "trans 0\nOBJECT world\nkids 0\n",
         ":2: warning: MATERIAL line with 'png' where 'rgb' belongs",
         ":2: expected 'rgb' in the MATERIAL line, found 'png'\n"},
        {"AC3Db\nOBJECT world\nkids 2\nOBJECT poly\nkids 0\n",
         ":2: warning: file ends before child 2 of 2 of this object: read with 1 child\n",
         ":5: file ends before child 2 of 2 of the object on line 2\n"},
        {"AC3Db\nOBJECT world\nsubdiv 2\nkids 0\n", ":3: warning: 'subdiv 2' is not applied",
         ":3: 'subdiv 2' asks for subdivided surfaces, which are not made\n"},
        {"AC3Db\nOBJECT world\nloc 0 -1.#IND00 0\nkids 0\n",
         ":3: warning: '-1.#IND00' is a Windows spelling of nan",
         ":3: expected 3 numbers after 'loc', found '-1.#IND00'\n"},
    };
    const fs::path input = folder / "quirk.ac", output = folder / "quirk.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write_file(input, c.text);
        // The previous case left "keep me" in this file. Removing it makes the check below prove
        // that this run wrote an output.
        fs::remove(output);
        ProgramRun r = run({input.string(), output.string()});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err.rfind(input.string() + c.warning, 0), 0u) << r.err;
        EXPECT_EQ(r.out.rfind("Done.\n" + output.string() + ": ", 0), 0u) << r.out;
        EXPECT_TRUE(fs::exists(output));

        write_file(output, "keep me");
        r = run({"--strict", input.string(), output.string()});
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.err, input.string() + c.error);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(output), "keep me");

        // A plain listing tolerates the quirk as a conversion does, and with --strict both give
        // the same error text.
        EXPECT_EQ(run({"--list", input.string()}).exit_status, 0);
        r = run({"--list", "--strict", input.string()});
        EXPECT_EQ(r.exit_status, 3);
        EXPECT_EQ(r.err, input.string() + c.error);
    }
}

TEST_F(ProgramTest, PluginThatCannotBeLoaded) {
    // The input is a good example, so the failure can come only from the plugin path, which names
    // a file that was never made.
    const ProgramRun r = run({"--plugin", (folder / "nothing.p").string(),
                              (kExamples / "star.ac").string(), (folder / "out.txt").string()});
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
}

TEST_F(ProgramTest, CheckAndPreview) {
    ProgramRun r = run({"--check", (kExamples / "expected" / "figure.txt").string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The count agrees with the 17 bones that converting the same example reports.
    EXPECT_NE(r.out.find("17 bones, 1 root"), std::string::npos) << r.out;

    const fs::path broken = folder / "broken.txt";
    write_file(broken, "// MilkShape 3D ASCII\r\nFrames: 30\r\nFrame: 1\r\nMeshes: 3\r\n");
    r = run({"--check", broken.string()});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err.rfind(broken.string() + ":4: ", 0), 0u) << r.err;

    const fs::path picture = folder / "figure.svg";
    // Here the preview is given a scene, while the tests of large models give it a MilkShape file,
    // so both kinds of input must keep working.
    r = run({"--preview", picture.string(), (kExamples / "figure.ac").string()});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string svg = read_file(picture);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("Pelvis_0"), std::string::npos);
    // The folder belongs to this test alone, so a file of this name could only have been left by
    // the preview.
    EXPECT_FALSE(fs::exists(folder / "figure.preview.txt"));
}

}  // namespace
