// A folder of its own for one test or one fuzzing process: made empty when the object is made,
// removed with everything in it when the object goes. The name carries the process id, so tests
// run in parallel, and the builds of other trees on the same machine, never share a folder.
#pragma once

#include <filesystem>
#include <string>

class ScratchFolder {
public:
    ScratchFolder() = default;  // no folder; for a member made ready in SetUp
    // korvani-tests/NAME-PID under the system's temporary folder, or under memory-backed storage
    // (/dev/shm) where there is some and in_memory is set.
    explicit ScratchFolder(const std::string &name, bool in_memory = false);
    ~ScratchFolder();
    ScratchFolder(ScratchFolder &&other) noexcept;
    ScratchFolder &operator=(ScratchFolder &&other) noexcept;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    void remove() noexcept;

    std::filesystem::path path_;
};
