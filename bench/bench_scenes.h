// Scenes for the save benchmarks, built straight into the headless host.
#pragma once

#include <memory>

#include "headless/host/host_scene.h"

// One object with triangle_count triangles of random corners.
std::unique_ptr<HostScene> make_single_mesh_scene(int triangle_count);

// object_count small objects (one triangle each, a quarter of them groups or NULL_ markers)
// in a tree that is both deep and wide: chains of up to 64 objects hanging from fans.
std::unique_ptr<HostScene> make_many_objects_scene(int object_count);
