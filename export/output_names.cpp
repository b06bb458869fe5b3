#include <errno.h>
#include <string.h>

#include "export/output_file.h"

namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Appends text at *end; false when it would not fit with its terminating NUL.
bool append(char *buffer, size_t capacity, size_t *end, const char *text, size_t length) {
    if (capacity - *end <= length) return false;
    memcpy(buffer + *end, text, length);
    *end += length;
    buffer[*end] = '\0';
    return true;
}

// The decimal digits of value, written backwards from the end of digits; returns where they start.
char *decimal(unsigned long value, char *end) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    return end;
}

}  // namespace

bool output_temporary_path(const char *target, unsigned long process, int attempt, char *temporary,
                           size_t capacity) {
    if (!capacity) return false;
    const size_t length = strlen(target);
    size_t base = length;
    while (base > 0 && !is_separator(target[base - 1])) --base;
    char number[48];
    char *const number_end = number + sizeof number;
    char *start = decimal(static_cast<unsigned long>(attempt), number_end);
    *--start = '-';
    start = decimal(process, start);
    *--start = '.';
    size_t end = 0;
    temporary[0] = '\0';
    return append(temporary, capacity, &end, target, base) &&
           append(temporary, capacity, &end, ".", 1) &&
           append(temporary, capacity, &end, target + base, length - base) &&
           append(temporary, capacity, &end, start, static_cast<size_t>(number_end - start)) &&
           append(temporary, capacity, &end, ".tmp", 4);
}

bool output_name_target(OutputFile *file, const char *path) {
    file->replaces = false;
    file->temporary[0] = '\0';
    if (!path[0]) {  // names no file, though a temporary file beside it could be made
        errno = ENOENT;
        return false;
    }
    if (!output_target_path(path, file->target, sizeof file->target)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}
