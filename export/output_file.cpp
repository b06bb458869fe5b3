/*
 * Writes through a C stream, with the FILE pointer itself cast to serve as the OutputFile handle.
 */
#include "export/output_file.h"

#include <stdio.h>

OutputFile *output_open(const char *path) {
    FILE *stream = fopen(path, "wb");
    if (!stream) return nullptr;
    // Set before any write; with no buffer, a failure shows in output_write's count.
    setvbuf(stream, nullptr, _IONBF, 0);
    return reinterpret_cast<OutputFile *>(stream);
}

bool output_write(OutputFile *file, const char *bytes, size_t length) {
    return fwrite(bytes, 1, length, reinterpret_cast<FILE *>(file)) == length;
}

bool output_close(OutputFile *file) {
    FILE *stream = reinterpret_cast<FILE *>(file);
    const bool flushed = fflush(stream) == 0 && !ferror(stream);
    // fclose comes first, so the stream is released even after a failed flush.
    return fclose(stream) == 0 && flushed;
}
