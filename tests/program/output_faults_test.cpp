// Outputs that cannot be written, through the whole program: it exits 1 with the plugin's message,
// makes nothing where it could not write, and leaves alone every file that the plugin did not
// open, also when the conversion stops before the plugin runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "export/save.h"
#include "tests/support/program/program_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/skip_outside_ci.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(KORVANI_SOURCE_DIR) + "/examples/figure.ac";

ProgramRun convert(const std::vector<std::string> &arguments) {
    std::vector<std::string> all = {"--plugin", KORVANI_MODULE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run_program(KORVANI_PROGRAM, all);
}

// A file's bytes and modification time, to show that nothing wrote to it.
struct Snapshot {
    std::string bytes;
    fs::file_time_type time;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const fs::path &path) {
    return {read_file(path), fs::last_write_time(path)};
}

// The user and group id of "nobody".
constexpr uid_t kNobody = 65534;

// The full name of a program found on PATH; empty when there is none.
std::string program_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

class OutputFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = ScratchFolder("output-faults");
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // An existing output with contents of its own, dated in the past so that a write shows.
    fs::path existing_output(const std::string &name = "previous.txt") {
        const fs::path path = folder / name;
        write_file(path, "previous contents");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }

    // The plugin's one message on standard output and exit status 1.
    void expect_plugin_said(const ProgramRun &run, const char *message) {
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_EQ(run.out, std::string(message) + "\n");
    }

    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(OutputFaultsTest, OutputsThatCannotBeWritten) {
    struct Case {
        const char *name;
        std::function<fs::path()> output;  // made ready for the case
        const char *message;
        std::function<void(const fs::path &)> check_after;
    };
    const Case cases[] = {
        {"a directory",
         [&] {
             fs::create_directories(folder / "dir");
             write_file(folder / "dir" / "keep", "kept");
             return folder / "dir";
         },
         kMessageCannotOpen,
         [&](const fs::path &path) {
             EXPECT_TRUE(fs::is_directory(path));
             EXPECT_EQ(read_file(path / "keep"), "kept");
         }},
        {"a folder that does not exist", [&] { return folder / "missing" / "out.txt"; },
         kMessageCannotOpen,
         [&](const fs::path &) { EXPECT_FALSE(fs::exists(folder / "missing")); }},
        {"a read-only place, even for root", [] { return fs::path("/sys/korvani-output.txt"); },
         kMessageCannotOpen, [](const fs::path &path) { EXPECT_FALSE(fs::exists(path)); }},
        {"a full device", [] { return fs::path("/dev/full"); }, kMessageWriteFailed,
         [](const fs::path &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = c.output();
        if (output == "/dev/full" && !fs::exists(output)) {
            ADD_FAILURE() << "no /dev/full here";  // writing would make a file of that name
            continue;
        }
        const ProgramRun run = convert({kExample, output.string()});
        if (output == "/dev/full") {  // a device: the messages go to standard error
            EXPECT_EQ(run.exit_status, 1) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind(std::string(c.message) + "\n", 0), 0u) << run.err;
        } else {
            expect_plugin_said(run, c.message);
        }
        c.check_after(output);
    }
}

// Permissions do not stop root, so as root (which is how CI runs) the program runs as the
// unprivileged user "nobody", who owns the folder and the file as a user owns their own
// read-only file. The program, the module and the input are copied into that folder, so that the
// case does not depend on whether that user can reach the build or the sources.
TEST_F(OutputFaultsTest, ReadOnlyFile) {
    const fs::path output = existing_output();
    fs::permissions(output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string program = KORVANI_PROGRAM, module = KORVANI_MODULE, input = kExample;
    std::vector<std::string> privileges;
    if (geteuid() == 0) {
        const std::string setpriv = program_on_path("setpriv");
        if (setpriv.empty()) SKIP_OUTSIDE_CI("running as root, and setpriv is not on PATH");
        for (fs::path p = folder.parent_path(); p != p.root_path(); p = p.parent_path())
            ASSERT_NE(fs::status(p).permissions() & fs::perms::others_exec, fs::perms::none)
                << p << " cannot be entered by other users; point TMPDIR at a folder they can";
        for (std::string *file : {&program, &module, &input}) {
            const fs::path copy = folder / fs::path(*file).filename();
            fs::copy_file(*file, copy);
            *file = copy.string();
        }
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(output.c_str(), kNobody, kNobody), 0);
        privileges = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                      "--clear-groups", program};
        program = setpriv;
    }
    std::vector<std::string> arguments = privileges;
    arguments.insert(arguments.end(), {"--plugin", module, input, output.string()});
    const Snapshot before = snapshot(output);
    expect_plugin_said(run_program(program, arguments), kMessageCannotOpen);
    EXPECT_TRUE(snapshot(output) == before);
}

// A conversion that stops before the plugin opens the output leaves an existing one alone.
TEST_F(OutputFaultsTest, ExistingOutputStaysUntouchedWhenTheSaveDoesNotRun) {
    const fs::path bad_input = folder / "bad.ac";
    write_file(bad_input, "AC3Db\nOBJECT world\nnumvert 1\n0 0\n");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;  // the output is added at the end
        int status;
    };
    const Case cases[] = {
        {"a malformed input", {bad_input.string()}, 3},
        {"an input that does not exist", {(folder / "none.ac").string()}, 3},
        {"an input that is a folder", {folder.string()}, 3},
        {"an object that is not there", {"--object", "nobody", kExample}, 3},
        {"a plugin that does not load", {"--plugin", (folder / "none.p").string(), kExample}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = existing_output();
        const Snapshot before = snapshot(output);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(output.string());
        const ProgramRun run = convert(arguments);
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(snapshot(output) == before);
    }
}

}  // namespace
