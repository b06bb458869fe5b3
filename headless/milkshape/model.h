// A MilkShape 3D model as its ASCII file holds it: meshes, materials and the bones of the
// skeleton, each as written.
#pragma once

#include <array>
#include <string>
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

}  // namespace milkshape
