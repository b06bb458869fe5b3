// No conversion loses or damages a file: an output that is the input under another name is
// refused, a write that fails part way or an interrupt leaves the previous output as it was and
// no temporary file, "-" carries the same bytes as a file, and a preview writes only its picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "export/save.h"
#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(KORVANI_SOURCE_DIR) + "/examples/figure.ac";

// Whether a temporary file beside output holds at least bytes.
bool temporary_holds(const fs::path &output, std::uintmax_t bytes) {
    std::string prefix = ".";
    prefix.append(output.filename().string()).append(".");
    for (const fs::directory_entry &entry : fs::directory_iterator(output.parent_path())) {
        std::error_code gone;  // it may be renamed or removed meanwhile
        const std::uintmax_t size = fs::file_size(entry.path(), gone);
        if (!gone && entry.path().filename().string().rfind(prefix, 0) == 0 && size >= bytes)
            return true;
    }
    return false;
}

// A file's bytes, permission bits and modification time, to show that nothing wrote to it.
struct Snapshot {
    std::string bytes;
    fs::perms perms;
    fs::file_time_type time;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const fs::path &path) {
    return {read_file(path), fs::status(path).permissions(), fs::last_write_time(path)};
}

std::set<std::string> names_in(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SafeOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_folder = scratch_for_current_test();
        root = scratch_folder.path();
        folder = root / "work";
        scratch = root / "scratch";
        fs::create_directories(folder);
        fs::create_directories(scratch);
        fs::copy_file(kExample, folder / "s.ac");
    }
    void TearDown() override { scratch_folder = ScratchFolder(); }

    // The words after the program: its --plugin, then arguments.
    static std::vector<std::string> command(const std::vector<std::string> &arguments) {
        std::vector<std::string> words = {"--plugin", KORVANI_MODULE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }
    ProgramRun run(const std::vector<std::string> &arguments, const ChildOptions &child = {}) {
        return RunningProgram(KORVANI_PROGRAM, command(arguments), child).wait();
    }

    // The bytes a plain conversion of the example writes.
    std::string expected_output() {
        const fs::path path = scratch / "expected.txt";
        const ProgramRun ended = run({(folder / "s.ac").string(), path.string()});
        EXPECT_EQ(ended.exit_status, 0) << ended.err;
        return read_file(path);
    }

    // An existing output with contents of its own, dated in the past so that a write shows.
    fs::path existing_output(const std::string &name = "out.txt") {
        const fs::path path = folder / name;
        write_file(path, "previous contents\n");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }

    ScratchFolder scratch_folder;
    fs::path root, folder, scratch;
};

TEST_F(SafeOutputTest, TheInputUnderAnotherNameIsRefused) {
    const fs::path input = folder / "s.ac";
    fs::create_directories(folder / "sub");
    fs::create_symlink(input, folder / "link.txt");
    fs::create_symlink("../s.ac", folder / "sub" / "relative-link.txt");
    fs::create_hard_link(input, folder / "hard.txt");
    const Snapshot before = snapshot(input);
    const std::set<std::string> names = names_in(folder);
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the same path spelled otherwise",
         {input.string(), "-o", (folder / "sub" / ".." / "s.ac")}},
        {"a symbolic link", {input.string(), (folder / "link.txt").string()}},
        {"a relative symbolic link", {input.string(), (folder / "sub" / "relative-link.txt")}},
        {"a hard link", {input.string(), (folder / "hard.txt").string()}},
        {"a link as the input", {(folder / "link.txt").string(), "-o", input.string()}},
        {"the preview's picture", {"--preview", (folder / "hard.txt").string(), input.string()}},
        {"the preview's picture, same path", {"--preview", input.string(), input.string()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun ended = run(c.arguments);
        EXPECT_EQ(ended.exit_status, 2) << ended.err;
        EXPECT_EQ(ended.out, "");
        EXPECT_NE(ended.err.find("the input"), std::string::npos) << ended.err;
        EXPECT_TRUE(snapshot(input) == before);
        EXPECT_EQ(names_in(folder), names);
    }
    // Standard input and output are files too: "ac2milkshape - - < s.ac >> hard.txt".
    ChildOptions child;
    child.input = input.string();
    child.output = (folder / "hard.txt").string();
    child.append = true;
    const ProgramRun ended = run({"-", "-"}, child);
    EXPECT_EQ(ended.exit_status, 2);
    EXPECT_TRUE(snapshot(input) == before);
}

// Writes that fail part way: the previous output keeps its bytes and no temporary file is left.
TEST_F(SafeOutputTest, AWriteThatFailsPartWayKeepsThePreviousFile) {
    const fs::path output = existing_output();
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
    const Snapshot before = snapshot(output);
    const std::set<std::string> names = names_in(folder);
    ChildOptions child;
    child.file_size_limit = 8192;  // the example's output is 42 KB
    const ProgramRun ended = run({(folder / "s.ac").string(), output.string()}, child);
    EXPECT_EQ(ended.exit_status, 1) << ended.err;
    EXPECT_EQ(ended.out, std::string(kMessageWriteFailed) + "\n");
    EXPECT_NE(ended.err.find(output.string() + ": the file is too large"), std::string::npos)
        << ended.err;
    EXPECT_TRUE(snapshot(output) == before);
    EXPECT_EQ(names_in(folder), names);
}

TEST_F(SafeOutputTest, OutputsThatCannotBeWrittenSayWhy) {
    fs::create_directories(folder / "dir");
    struct Case {
        fs::path output;
        const char *message;
        const char *reason;
    };
    const Case cases[] = {
        {folder / "dir", kMessageCannotOpen, "it is a folder"},
        {folder / "missing" / "out.txt", kMessageCannotOpen, "the folder does not exist"},
        {folder / "s.ac" / "out.txt", kMessageCannotOpen, "a part of the path is not a folder"},
        {"/dev/full", kMessageWriteFailed, "the disk is full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output.string());
        const ProgramRun ended = run({(folder / "s.ac").string(), c.output.string()});
        EXPECT_EQ(ended.exit_status, 1);
        // A device may be where standard output goes, so the messages go to standard error.
        const std::string &messages = c.output == "/dev/full" ? ended.err : ended.out;
        EXPECT_NE(messages.find(std::string(c.message) + "\n"), std::string::npos) << messages;
        EXPECT_NE(ended.err.find(c.output.string() + ": " + c.reason + "\n"), std::string::npos)
            << ended.err;
    }
}

// The replaced file keeps its permission bits; a link stays a link, and its target changes.
TEST_F(SafeOutputTest, ReplacingKeepsModeAndLinks) {
    const std::string expected = expected_output();
    const fs::path output = existing_output();
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(folder / "links");
    fs::create_symlink("../out.txt", folder / "links" / "link.txt");
    const ProgramRun ended = run({(folder / "s.ac").string(), (folder / "links" / "link.txt")});
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_EQ(ended.out, "Done.\n" + (folder / "links" / "link.txt").string() +
                             ": 12 meshes, 144 triangles, 12 materials, 17 bones\n");
    EXPECT_TRUE(fs::is_symlink(folder / "links" / "link.txt"));
    EXPECT_EQ(read_file(output), expected);
    EXPECT_EQ(fs::status(output).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"links", "out.txt", "s.ac"}));
    EXPECT_EQ(names_in(folder / "links"), std::set<std::string>{"link.txt"});
}

// A folder that takes no new file: an existing writable output is written in place, and a new
// one cannot be made. Root writes anywhere, so the program then runs as an ordinary user.
TEST_F(SafeOutputTest, AFolderThatTakesNoNewFile) {
    const uid_t user = geteuid() == 0 ? 65534 : 0;
    fs::permissions(root, fs::perms::all);  // reachable by that user
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string expected = expected_output();
    const fs::path output = existing_output();
    if (user) {
        ASSERT_EQ(chown(output.c_str(), user, user), 0);
        ASSERT_EQ(chown(scratch.c_str(), user, user), 0);
    }
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                fs::perms::others_exec);
    ChildOptions child;
    child.user = user;
    std::vector<std::string> arguments = {(folder / "s.ac").string(), output.string()};
    ProgramRun ended = run(arguments, child);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_EQ(read_file(output), expected);

    arguments.back() = (folder / "new.txt").string();
    ended = run(arguments, child);
    EXPECT_EQ(ended.exit_status, 1);
    EXPECT_EQ(ended.out, std::string(kMessageCannotOpen) + "\n");
    EXPECT_NE(ended.err.find("new.txt: permission denied"), std::string::npos) << ended.err;
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"out.txt", "s.ac"}));
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(SafeOutputTest, StandardStreamsCarryTheSameBytesAsAFile) {
    const std::string expected = expected_output();
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        bool from_standard_input;
    };
    const std::string input = (folder / "s.ac").string();
    const std::string file = (scratch / "file.txt").string();
    const Case cases[] = {
        {"- as output", {input, "-"}, false},
        {"- as input", {"-", file}, true},
        {"- both ways", {"-", "-"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        ChildOptions child;
        if (c.from_standard_input) child.input = input;
        const ProgramRun ended = run(c.arguments, child);
        EXPECT_EQ(ended.exit_status, 0) << ended.err;
        const bool to_standard_output = c.arguments.back() == "-";
        EXPECT_EQ(to_standard_output ? ended.out : read_file(file), expected);
        EXPECT_EQ(ended.err, to_standard_output ? "Done.\n" : "");
        EXPECT_EQ(names_in(folder), std::set<std::string>{"s.ac"});
    }
    // Standard input needs a named output, since there is no name to derive one from.
    ChildOptions child;
    child.input = input;
    EXPECT_EQ(run({"-"}, child).exit_status, 2);
}

TEST_F(SafeOutputTest, PreviewWritesOnlyItsPicture) {
    write_file(folder / "p.preview.txt", "not the preview's");
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    ChildOptions child;
    child.environment = {{"TMPDIR", temporary.string()}};
    ProgramRun ended =
        run({"--preview", (folder / "p.svg").string(), (folder / "s.ac").string()}, child);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"p.preview.txt", "p.svg", "s.ac"}));
    EXPECT_EQ(read_file(folder / "p.preview.txt"), "not the preview's");
    EXPECT_TRUE(names_in(temporary).empty());
    const std::string picture = read_file(folder / "p.svg");
    EXPECT_EQ(picture.rfind("<svg", 0), 0u) << picture.substr(0, 40);

    // From standard input to standard output, with the plugin's message out of the way.
    child.input = (folder / "s.ac").string();
    ended = run({"--preview", "-", "-"}, child);
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    EXPECT_EQ(ended.out, picture);
    EXPECT_EQ(ended.err, "Done.\n");
    EXPECT_TRUE(names_in(temporary).empty());
}

// A grid of quads large enough that its save takes a while: about 45 MB of output.
std::string large_scene(int n) {
    std::string text =
        "AC3Db\nMATERIAL \"m\" rgb 1 1 1 amb 0.2 0.2 0.2 emis 0 0 0 spec 0.5 0.5 0.5 "
        "shi 10 trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname \"grid\"\n";
    text += "numvert " + std::to_string((n + 1) * (n + 1)) + "\n";
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) text += std::to_string(x) + " " + std::to_string(y) + " 0\n";
    text += "numsurf " + std::to_string(n * n) + "\n";
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x;
            text += "SURF 0x10\nmat 0\nrefs 4\n" + std::to_string(a) + " 0 0\n" +
                    std::to_string(a + 1) + " 1 0\n" + std::to_string(a + n + 2) + " 1 1\n" +
                    std::to_string(a + n + 1) + " 0 1\n";
        }
    }
    return text + "kids 0\n";
}

// Interrupted at several points of a large save, the output is the previous file or the
// complete new one, and no temporary file is left.
TEST_F(SafeOutputTest, AnInterruptLeavesTheOldFileOrTheNewOne) {
    write_file(folder / "big.ac", large_scene(300));
    const fs::path output = folder / "out.txt";
    const ProgramRun reference = run({(folder / "big.ac").string(), output.string()});
    ASSERT_EQ(reference.exit_status, 0) << reference.err;
    const std::string complete = read_file(output);
    ASSERT_GT(complete.size(), 20u << 20);

    struct Point {
        const char *name;
        int signal;
        size_t temporary_bytes;  // interrupt once the temporary file holds this many; 0: soon
    };
    const Point points[] = {
        {"SIGINT while reading", SIGINT, 0},
        {"SIGTERM as the save starts", SIGTERM, 1},
        {"SIGHUP half way", SIGHUP, complete.size() / 2},
        {"SIGINT near the end", SIGINT, complete.size() - (1 << 20)},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(p.name);
        const std::string previous = "previous contents\n";
        write_file(output, previous);
        RunningProgram child(KORVANI_PROGRAM,
                             command({(folder / "big.ac").string(), output.string()}));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ended_alone = false;
        if (p.temporary_bytes == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        } else {
            while (!temporary_holds(output, p.temporary_bytes) &&
                   std::chrono::steady_clock::now() < give_up) {
                ended_alone = child.ended();
                if (ended_alone) break;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        if (!ended_alone) child.signal(p.signal);
        const ProgramRun ended = child.wait();
        const std::string now = read_file(output);
        // Half the file remains to be written when the first two points are seen.
        if (p.temporary_bytes > 0 && p.temporary_bytes <= complete.size() / 2) {
            EXPECT_NE(ended.exit_status, 0) << "the save ended before the interrupt";
        }
        if (ended.exit_status == 0) {
            EXPECT_EQ(now, complete);
        } else {
            // Its own handler says 128 + the signal; before main the signal ends it itself.
            EXPECT_TRUE(ended.exit_status == 128 + p.signal || ended.signal == p.signal)
                << ended.exit_status << " " << ended.signal << " " << ended.err;
            EXPECT_EQ(now, previous);
        }
        EXPECT_EQ(names_in(folder), (std::set<std::string>{"big.ac", "out.txt", "s.ac"}));
    }
}

}  // namespace
