// The command line as users type it: batches against single conversions, the option forms,
// quiet and verbose runs, and the command lines that are refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KORVANI_BINARY_DIR) / "ac2milkshape";
const fs::path kExamples = fs::path(KORVANI_SOURCE_DIR) / "examples";
const char kBroken[] = "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nnumvert 2\n0 0 0\n";

class CommandLineTest : public ::testing::Test {
protected:
    // The scenes are copied because a conversion without an output name writes beside its input,
    // and these tests must not write into examples.
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
        for (const char *name : {"figure", "star", "crate"})
            fs::copy_file(kExamples / (std::string(name) + ".ac"),
                          folder / (std::string(name) + ".ac"));
    }
    void TearDown() override { scratch = ScratchFolder(); }

    ProgramRun run(const std::vector<std::string> &arguments) {
        return run_program(kProgram.string(), arguments);
    }
    std::string in(const char *name) { return (folder / name).string(); }

    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(CommandLineTest, ABatchWritesWhatSingleRunsWrite) {
    const fs::path out = folder / "out" / "deeper";  // made, with its parent
    // Three jobs may finish in any order, yet the summary lines must come in the order of the
    // arguments.
    const ProgramRun batch =
        run({"-j", "3", "-d", out.string(), in("figure.ac"), in("star.ac"), in("crate.ac")});
    EXPECT_EQ(batch.exit_status, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    EXPECT_EQ(
        batch.out,
        (out / "figure.txt").string() + ": 12 meshes, 144 triangles, 12 materials, 17 bones\n" +
            (out / "star.txt").string() + ": 2 meshes, 12 triangles, 2 materials, 2 bones\n" +
            (out / "crate.txt").string() + ": 2 meshes, 24 triangles, 2 materials, 2 bones\n");
    for (const char *name : {"figure", "star", "crate"}) {
        const fs::path single = folder / (std::string(name) + ".single.txt");
        ASSERT_EQ(run({in((std::string(name) + ".ac").c_str()), single.string()}).exit_status, 0);
        // Compares the whole files inside EXPECT_TRUE, so a mismatch prints the name and not two
        // long texts.
        EXPECT_TRUE(read_file(out / (std::string(name) + ".txt")) == read_file(single)) << name;
    }
    // The same with the other spellings, one at a time and the command route.
    const fs::path again = folder / "again";
    const ProgramRun serial = run({"--jobs=1", "--command", "--output-dir=" + again.string(),
                                   in("figure.ac"), in("star.ac")});
    EXPECT_EQ(serial.exit_status, 0) << serial.err;
    EXPECT_TRUE(read_file(again / "figure.txt") == read_file(out / "figure.txt"));
    EXPECT_TRUE(read_file(again / "star.txt") == read_file(out / "star.txt"));
}

TEST_F(CommandLineTest, ABadInputInABatchIsReportedAndTheRestConvert) {
    write_file(folder / "broken.ac", kBroken);
    const fs::path out = folder / "out";
    // -q comes after the file names, so options must be accepted in any position. It silences
    // standard output only; errors and the final count still go to standard error.
    const ProgramRun r =
        run({"-d", out.string(), in("figure.ac"), in("broken.ac"), in("star.ac"), "-q"});
    // One failed input decides the status, though the other two were converted.
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "");
    // One of three inputs fails: its fault with file and line, then the batch's own note on it,
    // then the count, 2 of 3.
    EXPECT_EQ(r.err, in("broken.ac") + ":6: file ends after 1 of 2 vertices\n" +
                         "ac2milkshape: " + in("broken.ac") + ": not converted\n" +
                         "ac2milkshape: 2 of 3 files converted\n");
    EXPECT_TRUE(fs::exists(out / "figure.txt"));
    EXPECT_TRUE(fs::exists(out / "star.txt"));
    EXPECT_FALSE(fs::exists(out / "broken.txt"));
}

TEST_F(CommandLineTest, ABatchWithoutThePluginWritesNothing) {
    const ProgramRun r = run({"--plugin", in("nothing.p"), "-d", in("out"), in("figure.ac")});
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_FALSE(fs::exists(folder / "out" / "figure.txt"));
}

TEST_F(CommandLineTest, OptionFormsWriteTheSameFile) {
    const std::string expected = read_file(kExamples / "expected" / "figure.txt");
    // The reference for one object comes from a run with the separate spelling "--object Torso",
    // and "--object=Torso" must match it below. The lambda uses EXPECT_EQ because ASSERT_EQ
    // returns without a value and would not compile in a function that returns a string.
    const std::string torso = [&] {
        const std::string path = in("torso.txt");
        EXPECT_EQ(run({"--object", "Torso", in("figure.ac"), path}).exit_status, 0);
        return read_file(path);
    }();
    // Two empty files would compare equal, so the reference must have content.
    ASSERT_FALSE(torso.empty());
    const std::string out = in("o.txt");
    // Each case points at its reference text, and the address also tells below which summary to
    // expect.
    const std::vector<std::pair<std::vector<std::string>, const std::string *>> cases = {
        {{in("figure.ac"), out}, &expected},
        {{"-o", out, in("figure.ac")}, &expected},
        {{"-o" + out, in("figure.ac")}, &expected},
        {{in("figure.ac"), "--output", out}, &expected},
        {{"--output=" + out, in("figure.ac")}, &expected},
        {{"--object=Torso", "-o", out, in("figure.ac")}, &torso},
        {{"--plugin=" + (fs::path(KORVANI_BINARY_DIR) / "KorvaniMilkshapeExport.p").string(),
          in("figure.ac"), out},
         &expected},
    };
    for (const auto &[arguments, bytes] : cases) {
        SCOPED_TRACE(arguments[0]);
        // Without this, a form that writes nothing would pass on the file left by the case before.
        fs::remove(out);
        const ProgramRun r = run(arguments);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        // The figure's counts are known and checked in full. For the torso the text after the
        // first ": " is taken from the output itself, so only "Done.", the path and the separator
        // are checked there.
        EXPECT_EQ(r.out,
                  "Done.\n" + out + ": " +
                      (bytes == &expected ? "12 meshes, 144 triangles, 12 materials, 17 bones\n"
                                          : r.out.substr(r.out.find(": ") + 2)));
        EXPECT_TRUE(read_file(out) == *bytes);
    }
}

TEST_F(CommandLineTest, QuietVerboseAndVersion) {
    // With no output named, figure.ac is written to figure.txt in the same folder.
    ProgramRun r = run({"-q", in("figure.ac")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(folder / "figure.txt"));

    write_file(folder / "broken.ac", kBroken);
    // A single conversion prints only the fault, without the two further lines a batch adds.
    r = run({"--quiet", in("broken.ac")});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, in("broken.ac") + ":6: file ends after 1 of 2 vertices\n");

    r = run({"-q", "--check", (kExamples / "expected" / "figure.txt").string()});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");

    r = run({"-v", in("star.ac")});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // rfind with position 0 matches only at the start, so this is a prefix test. The times differ
    // from run to run, so only the fixed words around them are checked.
    EXPECT_EQ(r.err.rfind("ac2milkshape: " + in("star.ac") + ": read in ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" ms, converted in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms, saved in "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);  // no progress line off a terminal

    for (const char *version : {"-V", "--version"}) {
        r = run({version});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out.rfind("ac2milkshape ", 0), 0u) << r.out;
    }
}

// Each is refused with exit 2 and a message naming what is wrong, before anything is written.
TEST_F(CommandLineTest, ConflictsAndOptionsWithoutEffectAreUsageErrors) {
    const std::string figure = in("figure.ac"), star = in("star.ac");
    const std::string out = in("out");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The quoted option is spelled as it was typed, short or long. In the last -d case the two
    // inputs are spelled differently but share the stem figure, so both would become
    // out/figure.txt; the clash has to be found before either is written.
    const std::vector<Case> cases = {
        {{"--check", "--list", figure}, "'--check' and '--list' cannot go together"},
        {{"--list", "--preview", in("a.svg"), figure},
         "'--list' and '--preview' cannot go together"},
        {{"--about", "--registrations"}, "'--about' and '--registrations' cannot go together"},
        {{"--object", "Nope", "--list", figure}, "'--object' has no effect with --list"},
        {{"--command", "--check", figure}, "'--command' has no effect with --check"},
        {{"-v", "--check", figure}, "'-v' has no effect with --check"},
        {{"--size", "800", figure}, "'--size' has no effect in a single conversion"},
        {{"-d", out, "--list", figure}, "'-d' has no effect with --list"},
        {{"-j", "2", figure}, "'-j' goes with -d DIR"},
        {{"-d", out, "-o", in("x.txt"), figure}, "'-o' has no effect with --output-dir"},
        {{"-q", "-v", figure}, "'-q' and '-v' cannot go together"},
        {{"-o", in("x.txt"), figure, in("y.txt")}, "both -o and OUTPUT name the output"},
        {{figure, star},
         "the second file name is an .ac scene; use -d DIR to convert several, or -o to name an "
         "output"},
        {{figure, in("a.txt"), in("b.txt")}, "too many file names (use -d DIR to convert several)"},
        {{"--quiet=yes", figure}, "option '--quiet' takes no value"},
        {{"-qv", figure}, "unknown option '-qv'"},
        {{"--jobs=0", "-d", out, figure},
         "option '--jobs' needs a whole number from 1 to 1024, not '0'"},
        {{"--size=wide", "--preview", in("a.svg"), figure},
         "option '--size' needs a width in pixels from 600 to 20000, not 'wide'"},
        {{"-d", out, figure, in("sub/../figure.ac")},
         figure + " and " + in("sub/../figure.ac") + " would both be written to " +
             (fs::path(out) / "figure.txt").string()},
        {{"--output"}, "option '--output' needs a value"},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &a : c.arguments) trace += a + " ";
        SCOPED_TRACE(trace);
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exit_status, 2);
        // The whole of standard error is compared, so an extra warning would also fail.
        EXPECT_EQ(r.err, "ac2milkshape: " + c.message + "\nTry 'ac2milkshape --help'.\n");
        EXPECT_EQ(r.out, "");
    }
    // Checked once after the loop: nothing is cleaned up between cases, so a file written by any
    // of them would still be here. figure.txt is the default output of figure.ac, and x.txt the
    // one named by -o.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(folder / "figure.txt"));
    EXPECT_FALSE(fs::exists(folder / "x.txt"));
}

TEST_F(CommandLineTest, TheReadmeShowsTheUsageThatHelpPrints) {
    const ProgramRun r = run({"--help"});
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_FALSE(r.out.empty());
    const std::string readme = read_file(fs::path(KORVANI_SOURCE_DIR) / "README.md");
    // The usage must appear in README.md word for word, as a fenced block of its own, so a change
    // to the help text needs the same change there. The output has to end with a newline for the
    // closing fence to stand on its own line.
    EXPECT_NE(readme.find("```\n" + r.out + "```\n"), std::string::npos)
        << "README.md should show the output of --help in a code block";
}

}  // namespace
