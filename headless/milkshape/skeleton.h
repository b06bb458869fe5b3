// The skeleton of a MilkShape model: bone depths and bind-pose positions, from one walk over the
// parent links. Nothing here recurses, however deep the chain.
#pragma once

#include <array>
#include <vector>

#include "headless/milkshape/model.h"

namespace milkshape {

// The bones' parent links made a forest: a link to an index out of range is cut, and each
// parent cycle is cut at one link. `order` lists every parent before its children.
struct BoneForest {
    std::vector<int> parent;
    std::vector<int> order;
    int lowest_cycle_member = -1;  // the lowest bone index on a parent cycle, -1 without one
};

BoneForest bone_forest(const Model &model);

// A bone whose parent index is out of range, or that closes a cycle, counts as a root here.
std::vector<int> bone_depths(const Model &model);  // 1 for a root, 2 for its children, ...
int skeleton_depth(const Model &model);            // longest root-to-leaf chain, 0 without bones

// Bind-pose bone centres in model space: parent rotation applied to the child's position, plus
// the parent's centre. Rotation is R = Rz(rz) * Ry(ry) * Rx(rx); with zero rotations this is the
// plain sum of positions along the parent chain.
std::vector<std::array<double, 3>> bone_world_positions(const Model &model);

}  // namespace milkshape
