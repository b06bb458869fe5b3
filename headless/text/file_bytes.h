// Reading a whole input file into memory.
#pragma once

#include <string>

namespace text {

// Reads the whole file at path ("-": standard input) into bytes, in room reserved for it when it
// is a regular file (a single copy, however large). False, with errno set, when it cannot be read
// (a folder, say).
bool read_file_bytes(const std::string &path, std::string &bytes);

}  // namespace text
