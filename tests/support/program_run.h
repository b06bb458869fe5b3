// Runs a program as a child process and reports how it ended and what it cost: its exit status,
// what it printed, its peak resident memory (through tests/rss_launcher, so that the figure is the
// program's own) and its wall time.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // -1 when it did not exit normally (a signal, or killed at the limit)
    int signal = 0;        // the signal that ended it, if one did
    bool killed_at_limit = false;
    std::string out, err;
    long peak_rss_kb = 0;
    double seconds = 0;
};

// Runs program with arguments (no shell), standard input empty. A child still running after
// kill_after_seconds is killed, so that a hang fails the test rather than stalling it.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &arguments,
                       double kill_after_seconds = 60);
