// The one place where the plugin's bytes reach a file.
#ifndef KORVANI_EXPORT_OUTPUT_FILE_H
#define KORVANI_EXPORT_OUTPUT_FILE_H

#include <stddef.h>

struct OutputFile;

// Opens path for writing in binary mode, creating or emptying it; null when it cannot be opened.
// The writer buffers on its own, so the file is unbuffered and line ends are written as given.
OutputFile *output_open(const char *path);

// Writes all bytes; false when any of them could not be written.
bool output_write(OutputFile *file, const char *bytes, size_t length);

// Closes the file; false when the bytes could not all be flushed and closed.
bool output_close(OutputFile *file);

#endif
