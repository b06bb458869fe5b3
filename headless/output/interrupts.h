// What an interrupt (SIGINT, SIGTERM, SIGHUP, SIGPIPE; Ctrl-C or a closed console on Windows)
// leaves behind: nothing of the program's own. The files and folders named beforehand are
// removed and the program ends with 128 + the signal, so that no temporary file outlives it and
// nothing under an output's name changes.
#pragma once

#include <string>
#include <vector>

// Installs the handlers; once, at start.
void install_interrupt_cleanup();

// For its lifetime, the files (then the folders, which must be empty by then) to remove when the
// program is interrupted. The names are copied in advance, since the handler may only unlink.
class InterruptCleanup {
public:
    InterruptCleanup(const std::vector<std::string> &files,
                     const std::vector<std::string> &folders);
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup &) = delete;
    InterruptCleanup &operator=(const InterruptCleanup &) = delete;

private:
    std::vector<int> slots_;
};

// The temporary files a save to output may create in this process: what to clean up while the
// plugin (or the program) writes output.
std::vector<std::string> temporary_files_for(const std::string &output);
