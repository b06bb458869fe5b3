/*
 * Runs a program through a launcher process and gathers the result from three scratch files: one
 * for each output stream, whose descriptors the launcher inherits, and a report that the launcher
 * writes by name. run_program starts the launcher, waits for it to end, then reads the files back
 * into the result. Scratch files that cannot be made and a launcher that fails are both told in
 * err.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// A file for one of the child's output streams: unnamed, so nothing is left behind.
int scratch_file() {
    char name[] = "/tmp/korvani-program-run-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) unlink(name);
    return fd;
}

std::string read_all(int fd) {
    std::string bytes;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading would start where the output ends.
    lseek(fd, 0, SEEK_SET);
    char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<size_t>(got));
    close(fd);
    return bytes;
}

}  // namespace

ProgramRun run_program(const std::string &program, const std::vector<std::string> &arguments,
                       double kill_after_seconds) {
    ProgramRun run;
    char report_name[] = "/tmp/korvani-program-report-XXXXXX";
    const int report = mkstemp(report_name);
    const int out = scratch_file(), err = scratch_file();
    if (report < 0 || out < 0 || err < 0) {
        run.err = "cannot make scratch files";
        return run;
    }
    close(report);

    std::vector<std::string> words = {KORVANI_RSS_LAUNCHER, report_name,
                                      std::to_string(kill_after_seconds), program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into the strings of words, so words must stay unchanged until execv.
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int killed = 0;
    // An empty report leaves exit_status at -1, as the first extraction fails before it stores
    // anything.
    std::ifstream(report_name) >> run.exit_status >> run.signal >> run.peak_rss_kb >> killed;
    run.killed_at_limit = killed != 0;
    std::remove(report_name);
    run.out = read_all(out);
    run.err = read_all(err);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.err += "(the launcher failed)\n";
    return run;
}
