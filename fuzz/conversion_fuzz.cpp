// The whole conversion on any bytes: the .ac reader, the host scene made from what it read, and
// the plugin's save into a scratch file. Every scene that reads must save "Done.", give back every
// surface list and array it was handed, and leave a file whose blocks match their counts, with
// one mesh and one bone for each object that should have them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/save.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/save_check.h"
#include "headless/ac/ac_reader.h"
#include "headless/host/scene_from_ac.h"
#include "tests/support/milkshape_structure.h"
#include "tests/support/scratch_folder.h"

namespace {

// The one file this process saves into, removed after each input; its folder goes at exit.
const std::string &scratch_path() {
    static const ScratchFolder folder("conversion-fuzz", true);
    static const std::string path = (folder / "out.txt").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const ac::ReadResult read =
        ac::read_ac(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!read.ok) return 0;
    HostScene scene = scene_from_ac(read.scene);
    save_and_check(scene, scene.objects.front().get(), scratch_path());
    // A subtree, as --object exports one: the parent rule starts from an inner object.
    if (scene.objects.size() > 2)
        save_and_check(scene, scene.objects[scene.objects.size() / 2].get(), scratch_path());
    return 0;
}
