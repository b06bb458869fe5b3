// Writes the captured records as a MilkShape 3D ASCII file: header, meshes, materials, bones.
#ifndef KORVANI_EXPORT_MILKSHAPE_WRITER_H
#define KORVANI_EXPORT_MILKSHAPE_WRITER_H

#include <stddef.h>

#include "capture/capture.h"
#include "export/output_file.h"

// The writer's buffer must hold at least this many bytes: the longest line it assembles.
enum { kMinWriterBuffer = 8192 };

// Writes the whole file through buffer (capacity bytes). Every line ends in CR LF, and so does
// every line feed inside a name. Bones must have their parent links set. Returns false when any
// byte could not be written.
bool write_milkshape(const CaptureState *state, OutputFile *file, char *buffer, size_t capacity);

#endif
