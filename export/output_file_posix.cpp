#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/output_file.h"

namespace {

const int kMostLinks = 40;  // as the system itself follows at most, in a chain of links

bool copy_path(const char *path, char *into, size_t capacity) {
    const size_t length = strlen(path);
    if (length >= capacity) return false;
    memcpy(into, path, length + 1);
    return true;
}

// Creates and truncates, as opening with "wb" does.
int open_directly(const char *path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Gives the new file the owner and the permission bits of the one it replaces. Only root may give
// a file away, so the owner may stay the saving user's; the bits are set after the owner, which
// may clear some of them.
void keep_owner_and_mode(int fd, const struct stat *existing) {
    (void)!fchown(fd, existing->st_uid, existing->st_gid);
    (void)!fchmod(fd, existing->st_mode & 07777);
}

// Creates the temporary file beside target under the first free name. Its mode is the existing
// file's, or for a new file what creating it directly would give (0666 less the umask), before
// any byte is in it.
int create_temporary(OutputFile *file, const struct stat *existing) {
    const unsigned long process = static_cast<unsigned long>(getpid());
    const mode_t mode = existing ? (existing->st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        if (!output_temporary_path(file->target, process, attempt, file->temporary,
                                   sizeof file->temporary)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = open(file->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (existing) keep_owner_and_mode(fd, existing);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

bool output_target_path(const char *path, char *target, size_t capacity) {
    if (!copy_path(path, target, capacity)) return false;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat status;
        if (lstat(target, &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t got = readlink(target, link, sizeof link - 1);
        if (got < 0) return true;
        link[got] = '\0';
        if (link[0] == '/') {
            if (!copy_path(link, target, capacity)) return false;
            continue;
        }
        // A relative link is read from the folder that holds it.
        char *slash = strrchr(target, '/');
        const size_t folder = slash ? static_cast<size_t>(slash - target) + 1 : 0;
        const size_t length = static_cast<size_t>(got);
        if (folder + length >= capacity) return false;
        memcpy(target + folder, link, length + 1);
    }
    return true;  // a loop of links: opening it will say so
}

bool output_open(OutputFile *file, const char *path) {
    file->handle = -1;
    if (!output_name_target(file, path)) return false;
    struct stat status;
    const bool exists = stat(file->target, &status) == 0;
    int fd = -1;
    if (exists && !S_ISREG(status.st_mode)) {
        fd = open_directly(file->target);  // a device or a pipe; a folder fails here
    } else {
        // Opening an existing file for writing, without emptying it, asks the system whether
        // this user may change it: renaming over it would succeed even when it is read-only.
        const int in_place = exists ? open(file->target, O_WRONLY | O_CLOEXEC) : -1;
        if (exists && in_place < 0) return false;
        fd = create_temporary(file, exists ? &status : nullptr);
        if (fd >= 0) {
            file->replaces = true;
            if (in_place >= 0) close(in_place);
        } else if (in_place >= 0) {
            // The folder takes no new file: write the existing one in place, as before.
            fd = in_place;
            if (ftruncate(fd, 0) != 0) {
                const int error = errno;
                close(fd);
                errno = error;
                return false;
            }
        } else {
            fd = open_directly(file->target);  // fails too, mostly, and says why
        }
    }
    if (fd < 0) return false;
    file->handle = fd;
    return true;
}

bool output_write(OutputFile *file, const char *bytes, size_t length) {
    const int fd = static_cast<int>(file->handle);
    while (length > 0) {
        const size_t chunk = length < (size_t{1} << 30) ? length : (size_t{1} << 30);
        const ssize_t wrote = write(fd, bytes, chunk);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        bytes += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

bool output_close(OutputFile *file, bool keep) {
    int error = keep ? 0 : errno;
    if (close(static_cast<int>(file->handle)) != 0 && !error) error = errno;
    file->handle = -1;
    if (file->replaces) {
        if (!error && rename(file->temporary, file->target) != 0) error = errno;
        if (error) unlink(file->temporary);
    }
    if (error) errno = error;
    return !error;
}
