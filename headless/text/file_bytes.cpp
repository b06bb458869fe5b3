/*
 * Reads a file or standard input to its end in 64 KB blocks. The file's size only reserves room;
 * the loop decides the length, so pipes work too.
 */
#include "headless/text/file_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace text {

bool read_file_bytes(const std::string &path, std::string &bytes) {
    const bool standard_input = path == "-";
    // Standard input gets a deleter that does nothing, so it stays open.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(
        standard_input ? stdin : std::fopen(path.c_str(), "rb"),
        standard_input ? [](std::FILE *) { return 0; } : &std::fclose);
    if (!file) return false;
    bytes.clear();
    struct stat status;  // only a regular file's size is its length (a folder's may be huge)
    if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(static_cast<size_t>(status.st_size));
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) bytes.append(block, got);
    const bool read = std::ferror(file.get()) == 0;
    // Saved because closing the file may change errno.
    const int error = errno;
    file.reset();
    errno = error;
    return read;
}

}  // namespace text
