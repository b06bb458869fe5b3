// Turns a read .ac scene into the headless host's scene: object tree, world-space triangle
// surfaces with normals, centres, palette and texture table.
//
// What the host serves:
// - type 0 for poly objects, 1 world, 2 group, 3 light; names as written.
// - corners in world space: a point p of an object lies at rot * p + loc in its parent's frame,
//   up to the top object. Normals are worked out in the object's own frame and turned by the
//   composed rotation, then renormalized.
// - each polygon surface of n >= 3 references gives n - 2 triangle surfaces (see
//   triangulate.h); line surfaces and shorter ones give none. Two-sided surfaces are not doubled.
// - corner u v as written (texrep and texoff are not applied); normals as in normals.h, with the
//   object's crease angle or kDefaultCreaseDegrees.
// - each triangle's material is its surface's mat, saturated at 65535.
// - centre: of the world-space box around the object's own vertices; without vertices, around its
//   subtree's; without either, its world origin. Non-finite positions are left out of boxes.
// - textures: one index per distinct file name, in first-seen order.
#pragma once

#include <string>
#include <vector>

#include "headless/ac/ac_scene.h"
#include "headless/host/host_scene.h"

// notes, when given, gets a line for each object and kind of problem found and repaired, naming
// the object's line: surfaces that name a vertex or reference the object lacks (left out), material
// indices past 65535 (saturated), a parent link that does not point back to an earlier object (the
// object is hung under the top object).
// threads: how many threads build the objects' surfaces (0: one per core; 1: all on the calling
// thread). The scene is the same for every count.
HostScene scene_from_ac(const ac::Scene &scene, std::vector<std::string> *notes = nullptr,
                        unsigned threads = 1);
