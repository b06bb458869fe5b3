// A progress line on standard error for a conversion that takes a while: after about a second,
// "ac2milkshape: figure.ac: saving... 2 s", kept up to date and wiped when the conversion ends or
// before anything else is printed. Only when standard error is a terminal, and only where the
// program can run a thread beside the conversion (not in the Windows build).
#pragma once

#include <chrono>
#include <memory>
#include <string>

enum class Step { reading, converting, saving };

class Progress {
public:
    // enabled: whether a line may be shown at all (the caller checks for a terminal).
    Progress(std::string name, bool enabled);
    ~Progress();  // wipes the line
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void step(Step step);
    // Wipes the line and keeps it off until the next step, so that messages can be printed.
    void hide();

    // Seconds each step took so far, for -v.
    double seconds(Step step) const;

private:
    void show(Step step);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point step_start_;
    Step current_ = Step::reading;
    double seconds_[3] = {0, 0, 0};
};

// True when standard error is a terminal.
bool standard_error_is_terminal();
