// The save: captures an object's subtree, writes it as a MilkShape 3D ASCII file and tells the
// user how it went.
#ifndef KORVANI_EXPORT_SAVE_H
#define KORVANI_EXPORT_SAVE_H

#include "export/messages.h"
#include "host/ac_host.h"

// Saves object and everything below it to file_name and shows one of the messages of
// export/messages.h. silent is the command's silent-mode flag,
// which the save does not read. Returns null: a command handler's result, which the save has none
// of.
void *milkshape_save(int silent, char *file_name, HostObject *object);

#endif
