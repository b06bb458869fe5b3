// The host's side of a conversion, in two steps around loading the plugin: reading the .ac file
// into the host's scene, then saving it through the plugin's registrations. Each step turns
// running out of memory on the host's side into a status, so that the program can say so and
// leave the output alone, rather than end on an uncaught std::bad_alloc.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "headless/host/host_scene.h"
#include "headless/loader/plugin_run.h"

struct ConversionRequest {
    std::string input;   // the .ac file
    std::string output;  // the MilkShape file the plugin writes
    bool has_object = false;
    std::string object_name;  // with has_object: the first object of that name, in pre-order
    Route route = Route::exporter;
    bool silent = false;
    bool strict = false;              // the .ac reader refuses what it would read with a warning
    bool echo_messages = false;       // also print the plugin's messages on standard output
    bool messages_to_stderr = false;  // ... on standard error instead
    std::function<void()> after_reading;  // if set: called once the .ac text is parsed
    // For reading and building the scene: 0 one per core, 1 the calling thread.
    unsigned threads = 0;
};

enum class ConversionStatus {
    ok,                 // after load_conversion: the scene is ready to save
    done,               // the plugin said "Done."
    plugin_said_other,  // the plugin said something else, or nothing
    input_error,        // the input could not be read, is malformed, or lacks the object
    no_registration,    // the plugin registered no exporter or command for the route
    out_of_memory,      // the host ran out: before the plugin ran, the output is untouched
};

// Printed by the program for ConversionStatus::out_of_memory; a constant, so that saying it
// needs no memory.
extern const char kConversionOutOfMemory[];  // "out of memory"

struct Conversion {
    HostScene scene;
    HostObject *object = nullptr;  // what the save exports, in scene
    // The reader's lines for standard error, in order: "file:line: warning: ...",
    // "file:line: ...", "file: ...". Emptied when memory ran out, since they may be incomplete.
    std::vector<std::string> diagnostics;
    std::string missing_registration;   // with no_registration: what the route looked for
    std::vector<std::string> messages;  // what the plugin said during the save
};

// Reads request.input, makes the host scene from it and picks the object to export.
// Returns ok, input_error or out_of_memory.
ConversionStatus load_conversion(const ConversionRequest &request, Conversion &conversion);

// Runs the loaded plugin's save of conversion.object into request.output. Returns done,
// plugin_said_other, no_registration or out_of_memory.
ConversionStatus save_conversion(const ConversionRequest &request, Conversion &conversion);
