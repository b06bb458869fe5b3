#include "headless/milkshape/skeleton.h"

#include <algorithm>
#include <cmath>

namespace milkshape {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix rotation_matrix(const std::array<float, 3> &angles) {
    double sr = std::sin(angles[0]), cr = std::cos(angles[0]);
    double sp = std::sin(angles[1]), cp = std::cos(angles[1]);
    double sy = std::sin(angles[2]), cy = std::cos(angles[2]);
    return {{{cp * cy, sr * sp * cy - cr * sy, cr * sp * cy + sr * sy},
             {cp * sy, sr * sp * sy + cr * cy, cr * sp * sy - sr * cy},
             {-sp, sr * cp, cr * cp}}};
}

Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
    return out;
}

}  // namespace

// From each bone not yet placed, follow parents until a placed bone, a root, or a bone of this
// same walk (a cycle); then place the walk's bones from the top down. Each bone is walked once.
BoneForest bone_forest(const Model &model) {
    const std::size_t n = model.bones.size();
    BoneForest forest;
    forest.parent.resize(n);
    forest.order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        int p = model.bones[i].parent;
        forest.parent[i] = p >= 0 && static_cast<std::size_t>(p) < n ? p : -1;
    }
    std::vector<char> state(n, 0);  // 0 unseen, 1 on the current walk, 2 placed
    std::vector<int> walk;
    for (std::size_t start = 0; start < n; ++start) {
        walk.clear();
        int j = static_cast<int>(start);
        while (j >= 0 && state[j] == 0) {
            state[j] = 1;
            walk.push_back(j);
            j = forest.parent[j];
        }
        if (j >= 0 && state[j] == 1) {
            // The walk ran into itself: the cycle is the walk from j to its end.
            const int low = *std::min_element(std::find(walk.begin(), walk.end(), j), walk.end());
            if (forest.lowest_cycle_member < 0 || low < forest.lowest_cycle_member)
                forest.lowest_cycle_member = low;
            forest.parent[walk.back()] = -1;  // cut the cycle here
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            state[*it] = 2;
            forest.order.push_back(*it);
        }
    }
    return forest;
}

std::vector<int> bone_depths(const Model &model) {
    BoneForest forest = bone_forest(model);
    std::vector<int> depth(model.bones.size(), 1);
    for (int b : forest.order) {
        if (forest.parent[b] >= 0) depth[b] = depth[forest.parent[b]] + 1;
    }
    return depth;
}

int skeleton_depth(const Model &model) {
    std::vector<int> depth = bone_depths(model);
    return depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
}

std::vector<std::array<double, 3>> bone_world_positions(const Model &model) {
    BoneForest forest = bone_forest(model);
    std::vector<std::array<double, 3>> position(model.bones.size());
    std::vector<Matrix> rotation(model.bones.size());
    for (int b : forest.order) {
        const Bone &bone = model.bones[b];
        Matrix local = rotation_matrix(bone.rotation);
        int p = forest.parent[b];
        if (p < 0) {
            rotation[b] = local;
            position[b] = {bone.position[0], bone.position[1], bone.position[2]};
            continue;
        }
        rotation[b] = multiply(rotation[p], local);
        for (int r = 0; r < 3; ++r) {
            position[b][r] = position[p][r];
            for (int c = 0; c < 3; ++c) position[b][r] += rotation[p][r][c] * bone.position[c];
        }
    }
    return position;
}

}  // namespace milkshape
