// The meshes of one preview view, drawn so that the picture stays small enough to render
// whatever the model's size: one <polygon> per triangle for a model of modest size; past that,
// the triangles merged into one <path> per mesh (one per view when meshes are many), those
// smaller than two grid cells filled in as a grid of covered cells, and the larger ones thinned
// to a fixed number.
#pragma once

#include <cstddef>
#include <string>

#include "headless/milkshape/milkshape_reader.h"
#include "headless/milkshape/svg_preview.h"

namespace milkshape {

inline constexpr std::size_t kMaxPolygonTriangles = 20000;   // in the whole model, per view
inline constexpr std::size_t kMaxOutlinedTriangles = 20000;  // per view, once merged
inline constexpr std::size_t kMaxMeshPaths = 2000;           // per view

// True when the model has more triangles than are drawn one <polygon> each.
bool mesh_layer_merged(const Model &model);

// Appends one <g> holding the view's meshes: at most max(kMaxPolygonTriangles, kMaxMeshPaths +
// 1) elements inside it.
void draw_mesh_layer(std::string &out, const Model &model, const PreviewLayout &layout, View view);

// Numbers as the preview writes them: C locale, at most two decimals, no "-0".
void append_svg_number(std::string &out, double value);

}  // namespace milkshape
