// A generated .ac scene that exercises the parallel scene building: many small objects nested in
// groups, convex and concave polygons, flat and smooth, and a few objects with long spiral
// polygons that use up the triangulation's shared pool of steps, so that what each object gets
// depends on the objects before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "headless/geometry/transform.h"

// A band wound turns times around the origin in the plane z = 0: n corners, most of them reflex
// or close to long ears. Its triangles depend on how many steps the triangulator may spend.
std::vector<Vec3d> spiral_polygon(double turns, double step);

// The scene's text. Deterministic for a seed.
std::string generated_ac_scene(uint32_t seed, int small_objects);
