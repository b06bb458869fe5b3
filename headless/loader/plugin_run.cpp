/*
 * Saves an object through a handler that a plugin registered with the host, and lists those
 * registrations as text. run_plugin_save makes the scene current, looks up the exporter or command
 * by name, calls it and returns the messages logged meanwhile. Both functions read the shared host
 * registry, so a plugin has to register before they can find it.
 */
#include "headless/loader/plugin_run.h"

#include <vector>

namespace {

const char kExporterName[] = "MILKSHAPEASCIIS";
const char kCommandName[] = "korvanimilkshapeexport_save";

// The command's handler as its type letters "dsd" describe it: an integer, a string, an object.
using SaveCommand = void *(*)(int, char *, HostObject *);

}  // namespace

RunResult run_plugin_save(HostScene &scene, HostObject *object, const std::string &output,
                          Route route, bool silent) {
    // found says that a handler was called, not that the save succeeded.
    RunResult result;
    // The handlers take a writable char *, so they get a NUL-terminated copy, not the caller's
    // const string.
    std::vector<char> file_name(output.begin(), output.end());
    file_name.push_back('\0');
    set_current_scene(&scene);
    // The log may already hold messages; those before this index are left out of the result.
    const size_t messages_before = scene.log.messages.size();
    const HostRegistry &registry = host_registry();
    if (route == Route::exporter) {
        result.registration = std::string("file exporter \"") + kExporterName + "\"";
        for (const RegisteredExporter &e : registry.exporters) {
            if (e.name != kExporterName) continue;
            result.found = true;
            e.exporter(file_name.data(), object);
            break;
        }
    } else {
        result.registration = std::string("command \"") + kCommandName + "\"";
        for (const RegisteredCommand &c : registry.commands) {
            // The cast below relies on this signature, so name, count and type letters must all
            // match.
            if (c.name != kCommandName || c.argument_count != 3 || c.argument_types != "dsd")
                continue;
            result.found = true;
            reinterpret_cast<SaveCommand>(c.handler)(silent ? 1 : 0, file_name.data(), object);
            break;
        }
    }
    result.messages.assign(scene.log.messages.begin() + static_cast<long>(messages_before),
                           scene.log.messages.end());
    return result;
}

std::string describe_registrations() {
    auto quoted = [](const std::string &s) { return " \"" + s + "\""; };
    std::string text;
    for (const RegisteredCommand &c : host_registry().commands) {
        text += "command" + quoted(c.name) + " " + std::to_string(c.argument_count) +
                quoted(c.argument_types) + quoted(c.argument_help) + quoted(c.description) + "\n";
    }
    for (const RegisteredExporter &e : host_registry().exporters) {
        text += "exporter" + quoted(e.name) + quoted(e.extension) + quoted(e.description) +
                quoted(e.info) + "\n";
    }
    return text;
}
