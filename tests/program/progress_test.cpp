// The progress line: shown on a terminal while a conversion takes longer than about a second,
// wiped before the plugin's message; never written when standard error is not a terminal. The
// input is a named pipe held open for a while, so that the reading step surely lasts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/program/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KORVANI_BINARY_DIR) / "ac2milkshape";
const fs::path kExamples = fs::path(KORVANI_SOURCE_DIR) / "examples";
constexpr auto kHeld = std::chrono::milliseconds(1800);

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
        pipe_path = folder / "star.ac";
        ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // Opens the pipe for writing (once the program opens it), waits, then writes the scene.
    void feed_slowly() {
        const int fd = open(pipe_path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(kHeld);
        const std::string scene = read_file(kExamples / "star.ac");
        EXPECT_EQ(write(fd, scene.data(), scene.size()), static_cast<ssize_t>(scene.size()));
        close(fd);
    }

    ScratchFolder scratch;
    fs::path folder, pipe_path;
};

TEST_F(ProgressTest, ShownOnATerminalAndWipedBeforeThePluginSpeaks) {
    const std::string output = (folder / "star.txt").string();
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(kProgram.c_str(), kProgram.c_str(), pipe_path.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    std::thread feeder([&] { feed_slowly(); });
    std::string seen;
    char block[4096];
    ssize_t got;
    while ((got = read(terminal, block, sizeof block)) > 0)
        seen.append(block, static_cast<size_t>(got));
    feeder.join();
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    const std::string line = "\r\033[Kac2milkshape: " + pipe_path.string() + ": reading... ";
    const size_t shown = seen.find(line);
    EXPECT_NE(shown, std::string::npos) << seen;
    const size_t done = seen.find("Done.");
    ASSERT_NE(done, std::string::npos) << seen;
    EXPECT_LT(shown, done);
    EXPECT_EQ(seen.substr(done - 4, 4), "\r\033[K") << "the line is wiped before the message";
}

TEST_F(ProgressTest, NeverOffATerminal) {
    std::thread feeder([&] { feed_slowly(); });
    const ProgramRun r =
        run_program(kProgram.string(), {pipe_path.string(), (folder / "star.txt").string()});
    feeder.join();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Done.\n", 0), 0u) << r.out;
}

}  // namespace
