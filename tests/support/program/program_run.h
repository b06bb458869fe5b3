// Runs a program as a child process and reports how it ended and what it cost: its exit status,
// what it printed, its peak resident memory (through rss_launcher, so that the figure is the
// program's own) and its wall time. A test that must reach the child while it runs (to signal it,
// or to watch what it writes) starts it as a RunningProgram instead.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // -1 when it did not exit normally (a signal, or killed at the limit)
    int signal = 0;        // the signal that ended it, if one did
    bool killed_at_limit = false;
    std::string out, err;
    long peak_rss_kb = 0;  // 0 from a RunningProgram, which runs without the launcher
    double seconds = 0;
};

// Runs program with arguments (no shell), standard input empty. A child still running after
// kill_after_seconds is killed, so that a hang fails the test rather than stalling it.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &arguments,
                       double kill_after_seconds = 60);

// Where a started child's standard streams go, and what it runs under.
struct ChildOptions {
    std::string input = "/dev/null";  // standard input
    std::string output, error;        // files for standard output and error; empty: captured
    bool append = false;              // output opened for appending, as >> does
    std::vector<std::pair<std::string, std::string>> environment;  // set over the test's own
    long file_size_limit = -1;  // bytes, with SIGXFSZ ignored so that a write past it fails
    uid_t user = 0;             // non-zero: run as this user, and the group of the same id
};

// A child started directly (no launcher between, so a signal reaches the program itself). The
// child is killed and reaped if the object goes before it has been waited for.
class RunningProgram {
public:
    RunningProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const ChildOptions &options = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting for it.
    bool ended();
    void signal(int signal_number);
    // Waits for it to end, killing it after kill_after_seconds, and reports the run. Any stream
    // not sent to a file is what it printed there.
    ProgramRun wait(double kill_after_seconds = 60);

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;  // the captured streams
    int status_ = 0;
    bool reaped_ = false;
    std::string failure_;  // why it could not be started
    std::chrono::steady_clock::time_point start_;
};
