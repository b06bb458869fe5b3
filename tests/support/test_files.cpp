/*
 * Reads and writes whole files in binary mode, so that line ends and byte counts pass through
 * unchanged.
 */
#include "tests/support/test_files.h"

#include <fstream>
#include <sstream>

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
