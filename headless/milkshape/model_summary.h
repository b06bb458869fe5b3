// A one-paragraph summary of a MilkShape model, as --check prints it.
#pragma once

#include <string>

#include "headless/milkshape/model.h"

namespace milkshape {

// Meshes, vertices, triangles, materials, bones, roots (the first few named), skeleton depth,
// frames.
std::string summarize(const Model &model);

}  // namespace milkshape
