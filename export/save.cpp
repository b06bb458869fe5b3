#include "export/save.h"

#include <errno.h>

#include "capture/allocation.h"
#include "capture/capture.h"
#include "export/milkshape_writer.h"
#include "export/output_file.h"

const char kMessageDone[] = "Done.";
const char kMessageCannotOpen[] = "Export failed: the file could not be opened for writing.";
const char kMessageWriteFailed[] =
    "Export failed: the file could not be written completely (is the disk full?).";
const char kMessageNoMemory[] =
    "Export failed: there was not enough memory to write the file. Nothing was written.";
const char kMessagePartial[] =
    "Export incomplete: memory ran out during the export, so the file holds only part of the "
    "object tree.";

namespace {

const size_t kWriterBufferSize = 256 * 1024;

// Links each bone to the bone whose id is its parent_id. Ids are positions in the list, so one
// table of the bones in order finds every parent at once.
bool resolve_parents(CaptureState *state) {
    if (state->bone_count == 0) return true;
    BoneRecord **by_id = static_cast<BoneRecord **>(
        plugin_allocate(static_cast<size_t>(state->bone_count), sizeof(BoneRecord *)));
    if (!by_id) return false;
    int32_t count = 0;
    for (BoneRecord *bone = state->first_bone; bone && count < state->bone_count; bone = bone->next)
        by_id[count++] = bone;
    for (BoneRecord *bone = state->first_bone; bone; bone = bone->next) {
        const int32_t parent_id = bone->parent_id;
        bone->parent = parent_id >= 0 && parent_id < count ? by_id[parent_id] : nullptr;
    }
    plugin_release(by_id);
    return true;
}

// Writes the file; returns the message for the user. On a failure errno says why.
const char *write_file(const CaptureState *state, const char *file_name, OutputFile *file,
                       char *buffer) {
    if (!file_name) errno = EINVAL;
    if (!file_name || !output_open(file, file_name)) return kMessageCannotOpen;
    const bool written = write_milkshape(state, file, buffer, kWriterBufferSize);
    return output_close(file, written) ? kMessageDone : kMessageWriteFailed;
}

}  // namespace

void *milkshape_save(int silent, char *file_name, HostObject *object) {
    (void)silent;  // the save behaves the same either way
    CaptureState state = {};
    int32_t bones_before = 0;
    const bool complete = !object || collect_object(object, &state, -1, -1, &bones_before);

    // Everything the writer needs is obtained before the file is opened, so that running out of
    // memory leaves an existing file untouched.
    char *buffer = static_cast<char *>(plugin_allocate(kWriterBufferSize, 1));
    OutputFile *file = static_cast<OutputFile *>(plugin_allocate(1, sizeof(OutputFile)));
    const char *message = kMessageNoMemory;
    int reason = ENOMEM;
    if (buffer && file && resolve_parents(&state)) {
        message = write_file(&state, file_name, file, buffer);
        reason = message == kMessageDone ? 0 : errno;
        if (message == kMessageDone && !complete) {
            message = kMessagePartial;
            reason = ENOMEM;
        }
    }
    plugin_release(file);
    plugin_release(buffer);
    release_capture(&state);
    // A host that wants to say why a save failed finds the reason in errno.
    errno = reason;
    display_message(message);
    return nullptr;
}
