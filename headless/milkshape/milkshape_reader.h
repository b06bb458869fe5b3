// Reads MilkShape 3D ASCII text back into records and checks its structure.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace milkshape {

struct Vertex {
    int flags = 0;
    float x = 0, y = 0, z = 0, u = 0, v = 0;
    int bone = -1;  // -1: not attached to a bone
};

struct Triangle {
    int flags = 0;
    std::array<int, 3> v{};  // vertex indices into the mesh
    std::array<int, 3> n{};  // normal indices into the mesh
    int smoothing = 0;
};

struct Mesh {
    std::string name;
    int line = 0;  // of the mesh's header in the text
    int flags = 0;
    int material = -1;  // -1: no material
    std::vector<Vertex> vertices;
    std::vector<std::array<float, 3>> normals;
    std::vector<Triangle> triangles;
};

struct Material {
    std::string name;
    int line = 0;  // of the material's name in the text
    std::array<float, 4> ambient{}, diffuse{}, specular{}, emissive{};
    float shininess = 0, transparency = 1;
    std::string color_map, alpha_map;
};

struct Key {
    float time = 0, x = 0, y = 0, z = 0;
};

struct Bone {
    std::string name, parent_name;  // empty parent name: a root
    int line = 0;                   // of the bone's name in the text
    int parent = -1;                // index of the first bone named parent_name, -1 for a root
    int flags = 0;
    std::array<float, 3> position{};  // relative to the parent
    std::array<float, 3> rotation{};  // Euler angles in radians, relative to the parent
    std::vector<Key> position_keys, rotation_keys;
};

struct Model {
    int frames = 0, frame = 0;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Bone> bones;
};

// Something legal but suspicious, e.g. two bones with the same name.
struct Warning {
    int line = 0;
    std::string message;
};

struct ReadResult {
    bool ok = false;
    Model model;        // on a fault: everything read before it
    int line = 0;       // 1-based line of the first fault, 0 when ok
    std::string error;  // the first fault, without the line number
    std::vector<Warning> warnings;
};

// Parses and checks the whole text. Accepts LF, CR LF or CR line ends, blank lines and `//`
// comment lines anywhere; skips GroupComments/MaterialComments/BoneComments/ModelComment sections.
ReadResult read_milkshape(std::string_view text);

// One paragraph: meshes, vertices, triangles, materials, bones, roots, skeleton depth, frames.
std::string summarize(const Model &model);

// Skeleton helpers; none recurses. A bone whose parent index is out of range, or that closes a
// cycle, counts as a root here.
std::vector<int> bone_depths(const Model &model);  // 1 for a root, 2 for its children, ...
int skeleton_depth(const Model &model);            // longest root-to-leaf chain, 0 without bones
int root_count(const Model &model);
// Bind-pose bone centres in model space: parent rotation applied to the child's position, plus
// the parent's centre. Rotation is R = Rz(rz) * Ry(ry) * Rx(rx); with zero rotations this is the
// plain sum of positions along the parent chain.
std::vector<std::array<double, 3>> bone_world_positions(const Model &model);

}  // namespace milkshape
