// Hostile inputs through the whole program: each gets its exit status and its message on the
// right line, creates no output when refused, prints only short printable text, and stays within
// a bound on wall time and on memory above the input's own size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/milkshape_structure.h"
#include "tests/support/program/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Wall time for one run of the program, not for the whole table.
constexpr double kMaxSeconds = 2;
// In kilobytes, like the peak that run_program reports: 102400 on top of the input's own size.
constexpr long kMaxExtraRssKb = 100 * 1024;

std::string example(const char *name) {
    return read_file(fs::path(KORVANI_SOURCE_DIR) / "examples" / name);
}

// Searches the original text and never the replacements, so turning "\n" into "\r\n" does not find
// its own output again. `from` must not be empty: an empty match would leave `start` where it is
// and the loop would not end.
std::string replace_all(const std::string &text, std::string_view from, std::string_view to) {
    std::string result;
    size_t start = 0;
    for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size())
        result.append(text, start, at - start).append(to);
    return result.append(text, start);
}

struct HostileCase {
    std::string name;
    // A function keeps a large input, such as the 100 MB name, out of memory until its case runs.
    std::function<std::string()> make;  // the input, made when the case runs
    int status;                         // 3: refused; 0: converted, "Done."
    // Must not be empty with status 3, since an empty string is found in any line and would let a
    // missing error pass.
    std::string message;                // with status 3, part of the error
    int line = 0;                       // with status 3, the error's line
    bool strict = false;                // run with --strict
};

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = ScratchFolder("hostile");
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // Writes the text to `input` and converts it in a run of the program. It checks nothing
    // itself, so the caller has to look at the exit status.
    ProgramRun convert(const std::string &text, const fs::path &input, const fs::path &output,
                       bool strict = false) {
        write_file(input, text);
        std::vector<std::string> arguments = {"--plugin", KORVANI_MODULE};
        if (strict) arguments.push_back("--strict");
        arguments.push_back(input.string());
        arguments.push_back(output.string());
        return run_program(KORVANI_PROGRAM, arguments);
    }

    // Runs one case from input to cleanup. The bounds on time, memory and printed text hold for
    // both outcomes; after them a refusal is checked by its error line and a conversion by its
    // output.
    void check(const HostileCase &c) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder / "in.ac", output = folder / "out.txt";
        // An output left by the previous case would look like one made by this run. Removing a
        // file that is not there is no error.
        fs::remove(output);
        long input_kb = 0;
        ProgramRun run;
        {
            // The text is needed only in this block; the checks below use just its size. For the
            // 100 MB name that is 102400 KB, so the program may peak at just under 204800 KB.
            const std::string text = c.make();
            input_kb = static_cast<long>(text.size() / 1024);
            run = convert(text, input, output, c.strict);
        }
        EXPECT_EQ(run.exit_status, c.status)
            << "signal " << run.signal << (run.killed_at_limit ? ", killed at the limit" : "")
            << "\n"
            << run.err.substr(0, 500);
        EXPECT_LT(run.seconds, kMaxSeconds);
        EXPECT_LT(run.peak_rss_kb, input_kb + kMaxExtraRssKb);
        EXPECT_LT(run.err.size(), 64u * 1024);
        // Line feed is the only control character let through; tab, carriage return and escape
        // fail, and so do bytes from 0x7f up, whether char is signed or not. ASSERT leaves at the
        // first bad byte instead of reporting each one.
        for (char ch : run.err)
            ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << run.err.substr(0, 500);
        if (c.status == 3) {
            const std::string prefix = input.string() + ":" + std::to_string(c.line) + ": ";
            // Warnings may stand before the error and can share its file and line, so they are
            // skipped. If no line has the expected prefix, `error` stays empty and the search for
            // the message fails.
            std::istringstream lines(run.err);
            std::string line, error;
            while (std::getline(lines, line))
                if (line.rfind(prefix, 0) == 0 && line.find(": warning: ") == std::string::npos)
                    error = line;
            EXPECT_NE(error.find(c.message), std::string::npos)
                << "expected " << prefix << "..." << c.message << ", got\n"
                << run.err.substr(0, 500);
            EXPECT_FALSE(fs::exists(output)) << "a refused input made an output";
        } else {
            // The plugin's message, then the summary of what it wrote.
            EXPECT_EQ(run.out.rfind("Done.\n" + output.string() + ": ", 0), 0u) << run.out;
            // Reads the output back as MilkShape text; an empty fault means that the reader found
            // its structure whole.
            EXPECT_EQ(read_milkshape_structure(read_file(output)).fault, "");
        }
        // Keeps a large input from staying on disk while the later cases run.
        fs::remove(input);
    }

    ScratchFolder scratch;
    fs::path folder;
};

std::string repeated(const std::string &piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Puts the byte order mark FF FE first and a zero byte after each character, so 'A' becomes 41 00.
// This gives correct UTF-16 for ASCII text only.
std::string utf16le(std::string_view text) {
    std::string wide = "\xFF\xFE";
    for (char c : text) wide += {c, '\0'};
    return wide;
}

std::vector<HostileCase> hostile_cases() {
    const std::string head = "AC3Db\nOBJECT world\n";  // the object's lines start on line 3
    const std::string box = head + "numvert 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nnumsurf 1\nSURF 0x0\n";
    // Goes right after an OBJECT line and brings its own "kids 0", so nothing may be added to that
    // object behind it.
    const std::string triangle =
        "numvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0x10\nrefs 3\n"
        "0 0 0\n1 1 0\n2 0 1\nkids 0\n";
    const std::string digits(5000, '5');
    // Wraps a finished string as a `make` function. The lambda holds a copy, which is needed
    // because the strings here are gone once this function returns.
    const auto text = [](std::string t) { return [t] { return t; }; };
    // Counts of 2147483647 still fit a signed 32-bit number, so these inputs fail for want of
    // data, while 2147483648 fails as a number. In the data case the 11 bytes that follow are
    // "abc" and "kids 0" with their line ends. The UTF-16 text without a mark is given with its
    // length of 12, as it would otherwise end at its first zero byte.
    return {
        {"empty file", text(""), 3, "not an AC3D file", 1},
        {"header only", text("AC3Db\n"), 3, "no OBJECT in the file", 1},
        {"binary noise",
         [] {
             // The fixed seed gives the same megabyte on each run, so a failure can be repeated.
             std::mt19937 random(7);
             std::string noise(1 << 20, '\0');
             for (char &c : noise) c = static_cast<char>(random());
             // Fixes the first byte, so the noise can start neither like an AC3D header nor with a
             // byte order mark.
             noise[0] = '\x80';
             return noise;
         },
         3, "not an AC3D file", 1},
        {"UTF-16 with a byte order mark", [] { return utf16le(example("crate.ac")); }, 3,
         "UTF-16 text is not supported", 1},
        {"UTF-16 without one",
         text(std::string("\0A\0C\0"
                          "3\0D\0b\0\n",
                          12)),
         3, "UTF-16", 1},
        {"numvert 2^31 - 1 with nothing behind", text(head + "numvert 2147483647\n"), 3,
         "file ends after 0 of 2147483647 vertices", 3},
        {"numsurf 2^31 - 1 with nothing behind", text(head + "numsurf 2147483647\n"), 3,
         "file ends after 0 of 2147483647 surfaces", 3},
        {"refs 2^31 - 1 with nothing behind", text(box + "refs 2147483647\n"), 3,
         "file ends after 0 of 2147483647 refs of the surface on line 9", 10},
        {"kids 2^31 - 1 with nothing behind, strict", text(head + "kids 2147483647\n"), 3,
         "file ends before child 1 of 2147483647 of the object on line 2", 3, true},
        {"kids 2^31 - 1 with nothing behind", text(head + "kids 2147483647\n"), 0, "", 0},
        {"numvert 2^31", text(head + "numvert 2147483648\n"), 3,
         "number 2147483648 after 'numvert' is too large", 3},
        {"negative numvert", text(head + "numvert -1\n"), 3, "negative number -1 after 'numvert'",
         3},
        {"negative numsurf", text(head + "numsurf -5\n"), 3, "negative number -5 after 'numsurf'",
         3},
        {"negative refs", text(box + "refs -1\n"), 3, "negative number -1 after 'refs'", 10},
        {"negative mat", text(box + "mat -1\n"), 3, "negative number -1 after 'mat'", 10},
        {"negative kids", text(head + "kids -2147483648\n"), 3,
         "negative number -2147483648 after 'kids'", 3},
        {"negative data", text(head + "data -1\n"), 3, "negative number -1 after 'data'", 3},
        {"vertex index past the end", text(box + "refs 3\n0 0 0\n1 0 0\n4 0 0\nkids 0\n"), 3,
         "vertex index 4 is past the object's 4 vertices", 13},
        {"vertex index 2^32", text(box + "refs 3\n0 0 0\n1 0 0\n4294967296 0 0\nkids 0\n"), 3,
         "vertex index 4294967296 is past the object's 4 vertices", 13},
        {"a million nested kids 1",
         [] {
             return "AC3Db\n" + repeated("OBJECT group\nkids 1\n", 1000000) +
                    "OBJECT poly\nkids 0\n";
         },
         3, "objects nest more than 10000 levels deep", 20002},
        {"a 100 MB name",
         [head] { return head + "name \"" + std::string(100 << 20, 'n') + "\"\nkids 0\n"; }, 3,
         "the string after 'name' is longer than 65536 bytes", 3},
        {"a data block longer than the file", text(head + "data 1000\nabc\nkids 0\n"), 3,
         "'data' declares 1000 bytes but only 11 follow", 3},
        {"NaN and infinity in coordinates",
         text("AC3Db\nOBJECT poly\nnumvert 3\nnan inf -inf\n-nan 1e38 -1e38\n0 +inf 0\n"
              "numsurf 1\nSURF 0x10\nrefs 3\n0 nan inf\n1 0 0\n2 0 1\nkids 0\n"),
         0, "", 0},
        {"numbers with 5000 digits",
         text("AC3Db\nOBJECT poly\nnumvert 3\n0." + digits + " 0 0\n1 0." + digits + " 0\n" +
              "0 1 -0.000" + digits + "\nnumsurf 1\nSURF 0x0\nrefs 3\n0 0 0\n1 0 0\n2 0." + digits +
              " 1\nkids 0\n"),
         0, "", 0},
        {"a coordinate of 5000 digits", text(head + "numvert 1\n1" + digits + " 0 0\n"), 3,
         "is out of range", 4},
        {"a count of 5000 digits", text(head + "numvert " + digits + "\n"), 3,
         "after 'numvert' is out of range", 3},
        {"CR-only line ends", text(replace_all("AC3Db\nOBJECT poly\n" + triangle, "\n", "\r")), 0,
         "", 0},
        {"CR-only line ends with an error", text("AC3Db\rOBJECT world\r\rloc 1 x 3\r"), 3,
         "expected 3 numbers after 'loc', found 'x'", 4},
        {"escape sequences in a line",
         text(head + "\x1b[2J\x1b]0;owned\x07\nkids 0\nOBJECT \x1b[31m\n"), 3,
         "unknown object type '\\x1b[31m'", 5},
    };
}

// A failed case does not stop the loop: an ASSERT inside check() returns from check() only, and
// the next case still runs.
TEST_F(HostileInputTest, EachGetsItsMessageWithinBounds) {
    for (const HostileCase &c : hostile_cases()) check(c);
}

// Cut after each of its lines, an example is refused on its last line (before any object: as
// having none), and read whole it converts. Without --strict, a cut right after a `kids` line
// leaves every object read complete, and converts.
TEST_F(HostileInputTest, AnExampleCutAtEveryLine) {
    const std::string whole = example("crate.ac");
    // A cut that ends at or before this offset has kept no OBJECT line, which selects the "no
    // OBJECT" message below.
    const size_t first_object = whole.find("OBJECT");
    size_t end = 0;
    // `end` is the offset just past the last kept line, and `lines` is the number of lines kept.
    // The loop stops before the whole file, which has its own check at the end.
    for (int lines = 0; end < whole.size(); ++lines) {
        const std::string kept = whole.substr(0, end);
        // Offset where the last kept line starts. The search begins before the final line break,
        // or it would find that one. For "AC3Db\nOBJECT world\n", 19 bytes, it finds the break at
        // 5 and gives 6; with a single line it finds none, and npos + 1 gives 0.
        const size_t last_line = kept.empty() ? 0 : kept.rfind('\n', kept.size() - 2) + 1;
        for (const bool strict : {true, false}) {
            const std::string name = std::to_string(lines) + " lines" + (strict ? ", strict" : "");
            const auto make = [kept] { return kept; };
            // The order of the tests matters: a cut without any object must be sorted out before
            // the last line is looked at. For the refusals after the header, the expected error
            // line equals the number of lines kept.
            const HostileCase c =
                lines == 0 ? HostileCase{"no lines", make, 3, "not an AC3D file", 1, strict}
                : end <= first_object
                    ? HostileCase{name, make, 3, "no OBJECT in the file", lines, strict}
                : !strict && kept.compare(last_line, 5, "kids ") == 0
                    ? HostileCase{name, make, 0, "", 0, strict}
                    : HostileCase{name, make, 3, "file ends", lines, strict};
            check(c);
            // Neighbouring cuts would mostly fail for the same reason, so the first failure ends
            // the test.
            if (HasFailure()) return;
        }
        // Relies on the example ending with a line break. Without one, find would return npos at
        // the last line, npos + 1 is 0, and the loop would start again from the top.
        end = whole.find('\n', end) + 1;
    }
    check({"the whole file", [&] { return whole; }, 0, "", 0});
}

// The same scene with LF, CR LF or CR line ends converts to the same bytes.
TEST_F(HostileInputTest, LineEndsDoNotChangeTheOutput) {
    const std::string lf = example("figure.ac");
    // An ASSERT, since without this first output there is nothing to compare the others with.
    ASSERT_EQ(convert(lf, folder / "lf.ac", folder / "lf.txt").exit_status, 0);
    const std::string expected = read_file(folder / "lf.txt");
    for (const char *line_end : {"\r\n", "\r"}) {
        // For "\r" the second character is the terminating zero, which picks the name "CR".
        SCOPED_TRACE(line_end[1] ? "CR LF" : "CR");
        const ProgramRun run =
            convert(replace_all(lf, "\n", line_end), folder / "other.ac", folder / "other.txt");
        // Both rounds write to the same output file, so a second run that wrote nothing would
        // leave the first round's bytes to compare equal. The exit status tells these apart.
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(read_file(folder / "other.txt"), expected);
    }
}

}  // namespace
