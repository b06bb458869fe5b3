// What the plugin should make of an object's subtree, worked out from the host scene alone:
// one bone per type-0 object in pre-order, and a mesh of three corners per surface for each one
// with vertices that is not a NULL_ marker.
#pragma once

#include <cstring>
#include <vector>

#include "standin/host_scene.h"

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
