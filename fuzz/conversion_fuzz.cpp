// The whole conversion on any bytes: the .ac reader, the host scene made from what it read, and
// the plugin's save into a scratch file. Every scene that reads must save "Done.", give back every
// surface list and array it was handed, and leave a file whose blocks match their counts, with
// one mesh and one bone for each object that should have them. The scene built on three threads
// must be the one built on the calling thread.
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

template <class T>
bool same_bytes(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Whether two scenes made from one .ac scene serve the same surfaces and centres.
bool same_surfaces(const HostScene &a, const HostScene &b) {
    if (a.objects.size() != b.objects.size()) return false;
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const HostObject &x = *a.objects[i], &y = *b.objects[i];
        if (!same_bytes(x.corners, y.corners) || x.surface_starts != y.surface_starts ||
            x.surface_sizes != y.surface_sizes || x.surface_materials != y.surface_materials ||
            std::memcmp(&x.centre, &y.centre, sizeof x.centre) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const ac::ReadResult read =
        ac::read_ac(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!read.ok) return 0;
    HostScene scene = scene_from_ac(read.scene);
    // Built on three threads, the scene is the same, bit for bit.
    FUZZ_CHECK(same_surfaces(scene, scene_from_ac(read.scene, nullptr, 3)),
               "three threads built another scene");
    save_and_check(scene, scene.objects.front().get(), scratch_path());
    // A subtree, as --object exports one: the parent rule starts from an inner object.
    if (scene.objects.size() > 2)
        save_and_check(scene, scene.objects[scene.objects.size() / 2].get(), scratch_path());
    return 0;
}
