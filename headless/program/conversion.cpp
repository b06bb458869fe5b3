/*
 * Loads an .ac file into a Conversion and then runs the plugin's save on it, each step wrapped so
 * that running out of memory comes back as a status. load_conversion must return ok before
 * save_conversion is called, because the save uses the scene and the object pointer that loading
 * left in the same Conversion. Both go through guarded, which catches std::bad_alloc only; other
 * exceptions pass through.
 */
#include "headless/program/conversion.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "export/messages.h"
#include "headless/ac/ac_reader.h"
#include "headless/host/scene_from_ac.h"
#include "headless/text/file_bytes.h"
#include "headless/text/message.h"

const char kConversionOutOfMemory[] = "out of memory";

namespace {

HostObject *find_object(HostScene &scene, const ConversionRequest &request) {
    // Needs at least one object in the scene, since front() of an empty container is undefined.
    if (!request.has_object) return scene.objects.front().get();
    for (const auto &object : scene.objects) {  // in the reader's pre-order
        if (object->has_name && object->name == request.object_name) return object.get();
    }
    return nullptr;
}

ConversionStatus load(const ConversionRequest &request, Conversion &conversion) {
    std::vector<std::string> &out = conversion.diagnostics;
    std::string text;
    if (!text::read_file_bytes(request.input, text)) {
        // Copied at once, since building the message below allocates and may change errno.
        const int error = errno;
        out.push_back(request.input + ": cannot read the file: " + std::strerror(error));
        return ConversionStatus::input_error;
    }
    ac::ReadResult read = ac::read_ac(text, {.strict = request.strict, .threads = request.threads});
    text = std::string();  // the scene no longer needs it
    out = text::report_lines(request.input, read.warnings, read.ok ? nullptr : &read.error);
    if (!read.ok) return ConversionStatus::input_error;
    if (request.after_reading) request.after_reading();
    conversion.scene = scene_from_ac(read.scene, nullptr, request.threads);
    conversion.scene.echo_messages = request.echo_messages;
    conversion.scene.echo_to_stderr = request.messages_to_stderr;
    // Picked only after the scene sits in conversion, as the pointer refers to an object that
    // conversion.scene holds.
    conversion.object = find_object(conversion.scene, request);
    if (!conversion.object) {
        out.push_back(request.input + ": no object named \"" + request.object_name + "\"");
        return ConversionStatus::input_error;
    }
    return ConversionStatus::ok;
}

// Has the host make the children lists and the room in its log that the plugin's calls would
// otherwise allocate: running out of memory here is the host's alone, before the output is
// touched.
void prepare_host_records(HostScene &scene) {
    set_current_scene(&scene);
    // A null list is taken for a failed allocation and thrown, so that guarded turns it into
    // out_of_memory.
    for (const auto &object : scene.objects)
        if (!ac_object_get_childrenlist(object.get())) throw std::bad_alloc();
    HostLog &log = scene.log;
    log.palette_requests.reserve(log.palette_requests.size() + scene.objects.size());
    log.messages.reserve(log.messages.size() + 4);
}

ConversionStatus save(const ConversionRequest &request, Conversion &conversion) {
    prepare_host_records(conversion.scene);
    const RunResult run = run_plugin_save(conversion.scene, conversion.object, request.output,
                                          request.route, request.silent);
    conversion.messages = run.messages;
    if (!run.found) {
        conversion.missing_registration = run.registration;
        return ConversionStatus::no_registration;
    }
    // Only the last message decides: "Done." followed by another text gives plugin_said_other, as
    // does no message at all.
    return !run.messages.empty() && run.messages.back() == kMessageDone
               ? ConversionStatus::done
               : ConversionStatus::plugin_said_other;
}

// Runs a step; when memory runs out, drops what the step left half made.
template <class Step>
ConversionStatus guarded(Step step, const ConversionRequest &request, Conversion &conversion) {
    try {
        return step(request, conversion);
    } catch (const std::bad_alloc &) {
        // Swapping with an empty temporary gives the storage back, which clear() would not, and
        // allocates nothing. The scene and the messages stay as the step left them.
        std::vector<std::string>().swap(conversion.diagnostics);
        return ConversionStatus::out_of_memory;
    }
}

}  // namespace

ConversionStatus load_conversion(const ConversionRequest &request, Conversion &conversion) {
    return guarded(load, request, conversion);
}

ConversionStatus save_conversion(const ConversionRequest &request, Conversion &conversion) {
    return guarded(save, request, conversion);
}
