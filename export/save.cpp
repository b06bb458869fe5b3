#include "export/save.h"

#include <errno.h>

#include "capture/allocation.h"
#include "capture/capture.h"
#include "export/milkshape_writer.h"
#include "export/output_file.h"

namespace {

const size_t kWriterBufferSize = 256 * 1024;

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
    const CaptureOutcome captured = capture_tree(object, &state);

    // Everything the writer needs is obtained before the file is opened, so that running out of
    // memory leaves an existing file untouched.
    char *buffer = nullptr;
    OutputFile *file = nullptr;
    if (captured != kCaptureNoMemory) {
        buffer = static_cast<char *>(plugin_allocate(kWriterBufferSize, 1));
        file = static_cast<OutputFile *>(plugin_allocate(1, sizeof(OutputFile)));
    }
    const char *message = kMessageNoMemory;
    int reason = ENOMEM;
    if (buffer && file) {
        message = write_file(&state, file_name, file, buffer);
        reason = message == kMessageDone ? 0 : errno;
        if (message == kMessageDone && captured == kCapturePartial) {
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
