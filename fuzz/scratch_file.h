// The one file a fuzz target saves into: in memory-backed storage where there is some, named
// after the target and the process, and removed after each input.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string scratch_path_for(const char *target) {
    const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                             ? "/dev/shm"
                                             : std::filesystem::temp_directory_path();
    return (folder / ("korvani-" + std::string(target) + "-" + std::to_string(getpid()) + ".txt"))
        .string();
}

inline std::string read_scratch(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
