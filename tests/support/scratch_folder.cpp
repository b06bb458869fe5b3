/*
 * Makes an empty folder named after the test and the process, and deletes it when its owner goes.
 * An empty path_ means that no folder is owned: a move leaves its source so, and remove() then
 * does nothing.
 */
#include "tests/support/scratch_folder.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

ScratchFolder::ScratchFolder(const std::string &name, bool in_memory) {
    const std::filesystem::path root = in_memory && std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string leaf = name + "-" + std::to_string(getpid());
    std::replace(leaf.begin(), leaf.end(), '/', '_');  // parameterised tests' names hold slashes
    path_ = root / "korvani-tests" / leaf;
    // Process ids are used again, so a folder left by an earlier run can have this very name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    remove();
}

ScratchFolder::ScratchFolder(ScratchFolder &&other) noexcept
    : path_(std::exchange(other.path_, {})) {}

ScratchFolder &ScratchFolder::operator=(ScratchFolder &&other) noexcept {
    if (this != &other) {
        // The folder held until now has no other owner, so it goes before its path is overwritten.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;  // a folder a test made unremovable must not end the run here
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}
