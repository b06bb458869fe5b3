#include <errno.h>
#include <string.h>
#include <windows.h>

#include "export/output_file.h"

namespace {

HANDLE handle_of(const OutputFile *file) {
    return reinterpret_cast<HANDLE>(file->handle);
}

// The C library's name for the system's last error, so that a host finds the reason in errno on
// every platform.
void set_errno_from_system() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_FILE_TOO_LARGE:
            errno = EFBIG;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            errno = ENOMEM;
            break;
        default:
            errno = EIO;
    }
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Creates the temporary file beside target under the first free name. Others may delete it while
// it is open, so that a console interrupt handler can remove it before the process ends.
HANDLE create_temporary(OutputFile *file) {
    const unsigned long process = GetCurrentProcessId();
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        if (!output_temporary_path(file->target, process, attempt, file->temporary,
                                   sizeof file->temporary)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE handle = CreateFileA(file->temporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool output_target_path(const char *path, char *target, size_t capacity) {
    const size_t length = strlen(path);
    if (length >= capacity) return false;
    memcpy(target, path, length + 1);
    return true;
}

bool output_open(OutputFile *file, const char *path) {
    file->handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    if (!output_name_target(file, path)) return false;
    // Opening the output for writing, without emptying it, shows whether it exists, whether it
    // is a file on a disk, and whether this user may change it (a read-only file may not be).
    HANDLE handle = CreateFileA(file->target, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {  // a folder, read-only, no such folder
            set_errno_from_system();
            return false;
        }
        handle = create_temporary(file);
        if (handle != INVALID_HANDLE_VALUE) {
            file->replaces = true;
        } else {
            handle = CreateFileA(file->target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    } else if (GetFileType(handle) == FILE_TYPE_DISK) {
        HANDLE temporary = create_temporary(file);
        if (temporary != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            handle = temporary;
            file->replaces = true;
        } else if (!SetEndOfFile(handle)) {  // the folder takes no new file: write in place
            set_errno_from_system();
            CloseHandle(handle);
            return false;
        }
    }  // else a device, as the console or NUL: written directly
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_system();
        return false;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

bool output_write(OutputFile *file, const char *bytes, size_t length) {
    while (length > 0) {
        const DWORD chunk = length < (DWORD{1} << 30) ? static_cast<DWORD>(length) : DWORD{1} << 30;
        DWORD wrote = 0;
        if (!WriteFile(handle_of(file), bytes, chunk, &wrote, nullptr)) {
            set_errno_from_system();
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        bytes += wrote;
        length -= wrote;
    }
    return true;
}

bool output_close(OutputFile *file, bool keep) {
    int error = keep ? 0 : errno;
    if (!CloseHandle(handle_of(file)) && !error) {
        set_errno_from_system();
        error = errno;
    }
    file->handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    if (file->replaces) {
        if (!error && !MoveFileExA(file->temporary, file->target,
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            set_errno_from_system();
            error = errno;
        }
        if (error) DeleteFileA(file->temporary);
    }
    if (error) errno = error;
    return !error;
}
