/*
 * Builds a one-paragraph summary of a model as a single sentence list. summarize totals vertices
 * and triangles over the meshes, then takes the roots from bone_forest, so a bone whose parent
 * link was cut there is a root here too.
 */
#include "headless/milkshape/model_summary.h"

#include <cstdint>

#include "headless/milkshape/skeleton.h"
#include "headless/text/message.h"

namespace milkshape {
namespace {

// Roots named in full before the rest are only counted: five roots give three names and "and 2
// more".
constexpr std::size_t kRootsNamed = 3;

std::string counted(std::size_t n, const char *one, const char *many) {
    return text::counted(static_cast<uint64_t>(n), one, many);
}

}  // namespace

std::string summarize(const Model &model) {
    std::size_t vertices = 0, triangles = 0;
    for (const Mesh &mesh : model.meshes) {
        vertices += mesh.vertices.size();
        triangles += mesh.triangles.size();
    }
    std::string out = counted(model.meshes.size(), "mesh", "meshes") + " with " +
                      counted(vertices, "vertex", "vertices") + " and " +
                      counted(triangles, "triangle", "triangles") + "; " +
                      counted(model.materials.size(), "material", "materials") + "; ";
    if (model.bones.empty()) {
        out += "no bones";
    } else {
        // The forest's links are used rather than Bone::parent, which may be out of range or part
        // of a cycle. Cutting cycles leaves at least one root whenever there are bones, so the
        // brackets below are not empty.
        BoneForest forest = bone_forest(model);
        std::vector<int> roots;
        for (std::size_t i = 0; i < forest.parent.size(); ++i) {
            if (forest.parent[i] < 0) roots.push_back(static_cast<int>(i));
        }
        std::string names;
        for (std::size_t i = 0; i < roots.size() && i < kRootsNamed; ++i) {
            names += (i == 0 ? "" : ", ") + text::quote(model.bones[roots[i]].name);
        }
        if (roots.size() > kRootsNamed)
            names += " and " + std::to_string(roots.size() - kRootsNamed) + " more";
        out += counted(model.bones.size(), "bone", "bones") + ", " +
               counted(roots.size(), "root", "roots") + " (" + names + "), skeleton depth " +
               std::to_string(skeleton_depth(model));
    }
    // Only exactly 1 takes the singular, so zero reads "0 frames".
    out += "; " + std::to_string(model.frames) + (model.frames == 1 ? " frame" : " frames") +
           ", current frame " + std::to_string(model.frame) + ".";
    return out;
}

}  // namespace milkshape
