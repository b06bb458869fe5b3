// A private folder in the system's temporary folder for files that the user never sees (the
// conversion behind a preview, the file behind "-" as output). It goes, with what is in it, when
// the object goes, and also when the program is interrupted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "headless/program/interrupts.h"

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Makes the folder; false with the reason in error when it cannot.
    bool create(std::string &error);

    // The path of a file named name in the folder, which an interrupt removes, together with the
    // temporary files that writing it makes.
    std::string file(const std::string &name);

private:
    std::string folder_;
    std::vector<std::unique_ptr<InterruptCleanup>> cleanups_;
};
