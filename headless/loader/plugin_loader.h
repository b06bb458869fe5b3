// Loads a plugin module the way the modelling host does: opens the file, resolves the host
// operations it imports at once, and finds its three entry points by name.
#pragma once

#include <string>

struct LoadedPlugin {
    void *handle = nullptr;  // the dlopen handle, or the HMODULE on Windows
    int (*init)() = nullptr;
    int (*exit)() = nullptr;
    char *(*about)() = nullptr;
};

// Loads the module at path (dlopen with RTLD_NOW | RTLD_LOCAL, or LoadLibraryA). A path without a
// directory names a file in the current directory, never one on the library search path. On
// failure returns false, leaves plugin empty and puts a message naming the path in error.
bool load_plugin(const std::string &path, LoadedPlugin &plugin, std::string &error);

// Unloads the module and empties plugin; does nothing to an empty one. Registrations that the
// module made point into it, so the host drops them before unloading.
void unload_plugin(LoadedPlugin &plugin);

// The module that the program loads by default: KorvaniMilkshapeExport.p beside the program (a
// build folder), else ../lib/korvani-milkshape/KorvaniMilkshapeExport.p relative to the
// program's folder (an installed tree). When neither file exists, the path beside the program.
// The program is found through the system (/proc/self/exe, GetModuleFileNameA); argv0 is the
// fallback when that fails.
std::string default_plugin_path(const char *argv0);

// The same choice for the program file program_file.
std::string plugin_path_for_program(const std::string &program_file);

extern const char kPluginFileName[];  // "KorvaniMilkshapeExport.p"
