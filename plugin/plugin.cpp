#include "plugin/plugin.h"

#include "export/save.h"

namespace {

char kAboutText[] =
    "Milkshape (With Skeletons) Export Plugin - Version 2.0\n"
    "Exports a Milkshape ASCII format model, using the AC3D heirarchy to form the skeleton.";

}  // namespace

int milkshape_exporter(char *file_name, HostObject *object) {
    milkshape_save(0, file_name, object);
    return 1;
}

int AC3DPluginInit(void) {
    // The host calls a command's handler with the arguments its type letters describe: here an
    // integer, a string and an object, which is exactly milkshape_save's parameter list.
    ac_add_command_full("korvanimilkshapeexport_save",
                        reinterpret_cast<HostFunction>(&milkshape_save), 3, "dsd",
                        "<silent mode true\\false> <file name> <pointer to object to export>",
                        "Exports the specified object to Milkshape ASCII format, preserving the "
                        "hierarchy.");
    ac_register_file_exporter("MILKSHAPEASCIIS", ".txt", "Milkshape ASCII (With Skeleton)",
                              &milkshape_exporter,
                              "Saves the object and everything below it as MilkShape 3D ASCII, "
                              "with the object hierarchy as the skeleton.");
    return 0;
}

int AC3DPluginExit(void) {
    return 0;
}

char *AC3DPluginAbout(void) {
    return kAboutText;
}
