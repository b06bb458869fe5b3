// The contents of an .ac scene file, as read: materials, and the object tree stored flat in
// pre-order so that neither building nor destroying a deep tree recurses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ac {

struct Vec3 {
    float x, y, z;
};

struct Material {
    std::string name;  // empty when the file gives none
    float rgb[3];
    float ambient[3];
    float emissive[3];
    float specular[3];
    float shininess;
    float transparency;
};

enum class ObjectKind { world, group, poly, light };

enum SurfaceFlags : uint32_t {
    kSurfaceKindMask = 0x0f,  // 0 polygon, 1 closed line, 2 line
    kSurfacePolygon = 0x00,
    kSurfaceSmooth = 0x10,
    kSurfaceTwoSided = 0x20,
};

struct SurfaceRef {
    uint32_t vertex;  // index into the object's vertices, checked by the reader
    float u, v;
};

struct Surface {
    uint32_t flags;
    uint32_t material;   // as written; the palette may not have it
    uint32_t first_ref;  // into Object::refs
    uint32_t ref_count;
    int line;  // of its SURF line
};

struct Object {
    ObjectKind kind = ObjectKind::group;
    int line = 0;  // of its OBJECT line
    bool has_name = false;
    std::string name;
    std::string data;
    bool has_texture = false;
    std::string texture;
    float texrep[2] = {1, 1};
    float texoff[2] = {0, 0};
    float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows in file order
    float loc[3] = {0, 0, 0};
    bool has_crease = false;
    float crease = 0;
    int subdiv = 0;  // as written; the stored surfaces are what the host shows
    std::vector<Vec3> vertices;
    std::vector<Surface> surfaces;
    std::vector<SurfaceRef> refs;
    int32_t parent = -1;             // index into Scene::objects, -1 for the top object
    std::vector<uint32_t> children;  // indices into Scene::objects, in file order
};

struct Scene {
    std::vector<Material> materials;  // the palette, in file order
    std::vector<Object> objects;  // pre-order; objects[0] is the top object (normally the world)
};

}  // namespace ac
