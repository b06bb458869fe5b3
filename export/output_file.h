// The one place where the plugin's bytes reach a file.
//
// A regular file is replaced whole: the bytes go to a new file beside it, which takes the output's
// name only once everything is written and closed, so that a failure part way (or an interrupt)
// leaves the previous file as it was. Anything else (a device, a pipe) is written directly.
#ifndef KORVANI_EXPORT_OUTPUT_FILE_H
#define KORVANI_EXPORT_OUTPUT_FILE_H

#include <stddef.h>
#include <stdint.h>

enum {
    kOutputPathCapacity = 4352,  // room for any path the system takes, and the temporary suffix
    kTemporaryAttempts = 16,     // names tried for the temporary file before giving up on it
};

// An open output. A plain record, so that the caller decides where it lives.
struct OutputFile {
    intptr_t handle;  // the descriptor (POSIX) or HANDLE (Windows) written to
    bool replaces;    // handle is the temporary file, renamed over target when kept
    char target[kOutputPathCapacity];     // the file that changes: the output, links followed
    char temporary[kOutputPathCapacity];  // with replaces: the new file beside target
};

// Opens path for writing in binary mode. A regular file (or a name not yet taken) is written
// through a temporary file in the same folder; an existing file keeps its permission bits. When
// the folder takes no new file but the output exists and is writable, it is written in place.
// False, with errno saying why, when it cannot be opened; nothing has changed then.
bool output_open(OutputFile *file, const char *path);

// Writes all bytes; false (errno set) when any of them could not be written.
bool output_write(OutputFile *file, const char *bytes, size_t length);

// Closes the file. With keep, the written bytes take the output's name; true when they did.
// Without keep (a write failed), the temporary file is removed and the output keeps its bytes.
// errno on return is the first failure's, whatever the clean-up did.
bool output_close(OutputFile *file, bool keep);

// The start of output_open on every system: no temporary file yet, and file->target set to the
// file a save to path changes. False, with errno set, for an empty path or one too long.
bool output_name_target(OutputFile *file, const char *path);

// The file that a save to path changes: path itself, or where its chain of symbolic links ends.
// False when the result does not fit capacity bytes.
bool output_target_path(const char *path, char *target, size_t capacity);

// The temporary file for target tried at attempt (0 to kTemporaryAttempts - 1) by the process
// with the given id: ".NAME.ID-ATTEMPT.tmp" in target's folder. A program that runs the save can
// name these beforehand and remove them when it is interrupted. False when it does not fit.
bool output_temporary_path(const char *target, unsigned long process, int attempt, char *temporary,
                           size_t capacity);

#endif
