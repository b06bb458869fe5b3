#include "export/save.h"

#include "capture/allocation.h"
#include "capture/capture.h"
#include "export/milkshape_writer.h"
#include "export/output_file.h"

namespace {

const size_t kWriterBufferSize = 256 * 1024;

// Writes the file; returns the message for the user.
const char *write_file(const CaptureState *state, const char *file_name, char *buffer) {
    OutputFile *file = file_name ? output_open(file_name) : nullptr;
    if (!file) return kMessageCannotOpen;
    const bool written = write_milkshape(state, file, buffer, kWriterBufferSize);
    const bool closed = output_close(file);
    return written && closed ? kMessageDone : kMessageWriteFailed;
}

}  // namespace

void *milkshape_save(int silent, char *file_name, HostObject *object) {
    (void)silent;  // the save behaves the same either way
    CaptureState state = {};
    const CaptureOutcome captured = capture_tree(object, &state);

    // Everything the writer needs is obtained before the file is opened, so that running out of
    // memory leaves an existing file untouched.
    char *buffer = captured == kCaptureNoMemory
                       ? nullptr
                       : static_cast<char *>(plugin_allocate(kWriterBufferSize, 1));
    const char *message = kMessageNoMemory;
    if (buffer) {
        message = write_file(&state, file_name, buffer);
        if (message == kMessageDone && captured == kCapturePartial) message = kMessagePartial;
    }
    plugin_release(buffer);
    release_capture(&state);
    display_message(message);
    return nullptr;
}
