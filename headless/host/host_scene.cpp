/*
 * Holds the pointer to the scene being served and the process-wide registry, and has small
 * builders that grow a scene's objects, surfaces and textures. The scene is only borrowed, so its
 * owner must keep it alive while it is current.
 */
#include "headless/host/host_scene.h"

namespace {
HostScene *g_scene = nullptr;
}

void set_current_scene(HostScene *scene) {
    g_scene = scene;
}
HostScene *current_scene() {
    return g_scene;
}

HostRegistry &host_registry() {
    static HostRegistry registry;
    return registry;
}

HostObject *add_object(HostScene &scene, HostObject *parent, int type, const char *name,
                       HostPoint3 centre, int num_vertices) {
    // Each object gets its own heap block, so the raw pointers in children lists stay good when
    // this vector grows.
    scene.objects.push_back(std::make_unique<HostObject>());
    HostObject *object = scene.objects.back().get();
    object->type = type;
    object->has_name = name != nullptr;
    if (name) object->name = name;
    object->centre = centre;
    object->num_vertices = num_vertices;
    if (parent) parent->children.push_back(object);
    return object;
}

void add_surface(HostObject &object, uint16_t material, const std::vector<HostCorner> &corners) {
    // The start must be taken before the corners go in: after one triangle, the next surface
    // starts at 3.
    object.surface_starts.push_back(static_cast<uint32_t>(object.corners.size()));
    object.surface_sizes.push_back(static_cast<uint16_t>(corners.size()));
    object.surface_materials.push_back(material);
    object.corners.insert(object.corners.end(), corners.begin(), corners.end());
}

int add_texture(HostScene &scene, const std::string &name) {
    scene.textures.push_back(name);
    return static_cast<int>(scene.textures.size() - 1);
}

// A plain mid-grey, opaque material: what an object gets when its surfaces name no palette entry.
HostMaterial fallback_material() {
    return HostMaterial{{0.8f, 0.8f, 0.8f},
                        {0.2f, 0.2f, 0.2f},
                        {0.5f, 0.5f, 0.5f},
                        {0.0f, 0.0f, 0.0f},
                        10.0f,
                        0.0f};
}
