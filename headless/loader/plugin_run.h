// Running a loaded plugin's registrations on a scene, as the host does when the user saves.
#pragma once

#include <string>

#include "headless/host/host_scene.h"

enum class Route { exporter, command };

struct RunResult {
    bool found = false;                 // the plugin registered what the route needs
    std::string registration;           // what was looked for, for a message when not found
    std::vector<std::string> messages;  // what the plugin told the user
};

// Saves object to output through the registered file exporter "MILKSHAPEASCIIS" or the command
// "korvanimilkshapeexport_save" (with the silent flag), with scene as the host's current scene.
RunResult run_plugin_save(HostScene &scene, HostObject *object, const std::string &output,
                          Route route, bool silent);

// One line per registration: kind, then each string in double quotes.
std::string describe_registrations();
