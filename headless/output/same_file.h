// Whether two names reach the same file, whatever the path, link or hard link: the system's own
// identity of a file (device and inode; on Windows volume serial and file index).
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    bool known = false;    // false when the file does not exist or cannot be looked at
    bool regular = false;  // a file on a disk, not a device, pipe or folder
    std::uint64_t device = 0, index = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The file that path names ("-": standard input or output, as stream says).
enum class Stream { input, output };
FileIdentity identify(const std::string &path, Stream stream);

// True when both are the same regular file (a terminal may well be both input and output).
bool same_file(const FileIdentity &a, const FileIdentity &b);
