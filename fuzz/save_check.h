// What the plugin should make of an object's subtree, worked out from the host scene alone:
// one bone per type-0 object in pre-order, and a mesh of three corners per surface for each one
// with vertices that is not a NULL_ marker; and the save checked against it.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/save.h"
#include "fuzz/fuzz_check.h"
#include "headless/host/host_scene.h"
#include "tests/support/milkshape_structure.h"
#include "tests/support/test_files.h"

struct ExpectedExport {
    std::vector<int> mesh_corners;
    int bones = 0;
};

inline ExpectedExport expected_export(const HostObject *top) {
    ExpectedExport expected;
    std::vector<const HostObject *> pending = {top};
    while (!pending.empty()) {
        const HostObject *object = pending.back();
        pending.pop_back();
        if (object->type == 0) {
            expected.bones++;
            const bool marker =
                object->has_name && std::strncmp(object->name.c_str(), "NULL_", 5) == 0;
            if (!marker && object->num_vertices > 0)
                expected.mesh_corners.push_back(3 * static_cast<int>(object->surface_sizes.size()));
        }
        pending.insert(pending.end(), object->children.rbegin(), object->children.rend());
    }
    return expected;
}

// Saves object's subtree into path through the plugin, and checks what the host saw (one
// "Done.", every list and array given back) and what the file holds (its structure, and the
// bones and meshes the scene calls for). The file is removed before the structure is checked.
inline void save_and_check(HostScene &scene, HostObject *object, const std::string &path) {
    scene.log = HostLog{};
    set_current_scene(&scene);
    std::string name = path;
    milkshape_save(0, name.data(), object);
    set_current_scene(nullptr);

    FUZZ_CHECK(scene.log.messages.size() == 1, std::to_string(scene.log.messages.size()));
    FUZZ_CHECK(scene.log.messages[0] == kMessageDone, scene.log.messages[0]);
    FUZZ_CHECK(scene.log.surface_lists_out == 0, "a surface list was kept");
    FUZZ_CHECK(scene.log.arrays_out == 0, "an array was kept");
    FUZZ_CHECK(scene.log.bad_releases == 0, "a release of something never handed out");

    const MilkshapeStructure structure = read_milkshape_structure(read_file(name));
    std::remove(name.c_str());  // a process that fork mode ends leaves no file behind
    FUZZ_CHECK(structure.fault.empty(), structure.fault);
    const ExpectedExport expected = expected_export(object);
    FUZZ_CHECK(structure.bones == expected.bones, std::to_string(structure.bones));
    FUZZ_CHECK(structure.mesh_corners == expected.mesh_corners,
               std::to_string(structure.mesh_corners.size()) + " meshes");
}
