// The whole conversion on any bytes: the .ac reader, the host scene made from what it read, and
// the plugin's save into a scratch file. Every scene that reads must save "Done.", give back every
// surface list and array it was handed, and leave a file whose blocks match their counts, with
// one mesh and one bone for each object that should have them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/save.h"
#include "fuzz/expected_export.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"
#include "standin/ac_reader.h"
#include "standin/scene_from_ac.h"
#include "tests/milkshape_structure.h"

namespace {

const std::string &scratch_path() {
    static const std::string path = scratch_path_for("conversion-fuzz");
    return path;
}

void remove_scratch() {
    std::remove(scratch_path().c_str());
}

// Saves object's subtree and checks what the host saw and what the file holds.
void save_and_check(HostScene &scene, HostObject *object) {
    scene.log = HostLog{};
    set_current_scene(&scene);
    std::string name = scratch_path();
    milkshape_save(0, name.data(), object);
    set_current_scene(nullptr);

    FUZZ_CHECK(scene.log.messages.size() == 1, std::to_string(scene.log.messages.size()));
    FUZZ_CHECK(scene.log.messages[0] == kMessageDone, scene.log.messages[0]);
    FUZZ_CHECK(scene.log.surface_lists_out == 0, "a surface list was kept");
    FUZZ_CHECK(scene.log.arrays_out == 0, "an array was kept");
    FUZZ_CHECK(scene.log.bad_releases == 0, "a release of something never handed out");

    const MilkshapeStructure structure = read_milkshape_structure(read_scratch(name));
    std::remove(name.c_str());  // a process that fork mode ends leaves no file behind
    FUZZ_CHECK(structure.fault.empty(), structure.fault);
    const ExpectedExport expected = expected_export(object);
    FUZZ_CHECK(structure.bones == expected.bones, std::to_string(structure.bones));
    FUZZ_CHECK(structure.mesh_corners == expected.mesh_corners,
               std::to_string(structure.mesh_corners.size()) + " meshes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const ac::ReadResult read =
        ac::read_ac(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!read.ok) return 0;
    HostScene scene = scene_from_ac(read.scene);
    save_and_check(scene, scene.objects.front().get());
    // A subtree, as --object exports one: the parent rule starts from an inner object.
    if (scene.objects.size() > 2)
        save_and_check(scene, scene.objects[scene.objects.size() / 2].get());
    return 0;
}
