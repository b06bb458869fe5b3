/*
 * Finds out whether two names lead to one file by asking the system for its identity instead of
 * comparing paths. identify opens or queries the name, or takes the standard stream for "-", and
 * one of two helpers fills a FileIdentity from the answer. A failed query leaves known false,
 * which same_file treats as no match.
 */
#include "headless/output/same_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
FileIdentity identify_handle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information)) {
        identity.known = true;
        identity.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                           !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        identity.device = information.dwVolumeSerialNumber;
        // Joins the two 32-bit halves into one number; the widening comes before the shift, which
        // would otherwise lose the high half. High 1 and low 2 give 4294967298.
        identity.index =
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    }
    return identity;
}
#else
FileIdentity identify_status(int result, const struct stat &status) {
    FileIdentity identity;
    if (result == 0) {
        identity.known = true;
        identity.regular = S_ISREG(status.st_mode);
        identity.device = static_cast<std::uint64_t>(status.st_dev);
        identity.index = static_cast<std::uint64_t>(status.st_ino);
    }
    return identity;
}
#endif

}  // namespace

FileIdentity identify(const std::string &path, Stream stream) {
#ifdef _WIN32
    if (path == "-")
        return identify_handle(
            GetStdHandle(stream == Stream::input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
    // Opening with no access right reads the identity of a file, or of a folder with the
    // backup flag, that is in use by others.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileIdentity identity = identify_handle(handle);
    // Only a handle opened here is closed; the standard handles belong to the process and stay
    // open.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return identity;
#else
    struct stat status;
    // status is passed by reference, so the helper sees what fstat stored, whichever argument is
    // evaluated first.
    if (path == "-")
        return identify_status(fstat(stream == Stream::input ? 0 : 1, &status), status);
    return identify_status(stat(path.c_str(), &status), status);
#endif
}

bool same_file(const FileIdentity &a, const FileIdentity &b) {
    // b needs no checks of its own, since equality compares known and regular too.
    return a.known && a.regular && a == b;
}
