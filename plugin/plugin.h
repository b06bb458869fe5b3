// The module's face to the host: the three entry points that the host finds by name, and the
// exporter callback they register.
#ifndef KORVANI_PLUGIN_PLUGIN_H
#define KORVANI_PLUGIN_PLUGIN_H

#include "host/ac_host.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Registers the save command and the file exporter; returns 0.
PLUGIN_EXPORT int AC3DPluginInit(void);
// Nothing to release; returns 0.
PLUGIN_EXPORT int AC3DPluginExit(void);
// The about text, the same on every call.
PLUGIN_EXPORT char *AC3DPluginAbout(void);
}

// The file exporter's callback: saves object to file_name and returns 1 in every case.
int milkshape_exporter(char *file_name, HostObject *object);

#endif
