// The headless host's scene: objects, palette and textures as the host operations serve them,
// plus a record of what the plugin asked for and gave back, so tests can check both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ac_host.h"

struct TriangleSurfaceList;

// The host's list: a view of item pointers, or of a run of surface vertices (whose items are
// their addresses, so that a surface's corners need no pointer array). Children lists live in
// their object; a triangle surface list owns the host records it was made with, and
// ac_surfacelist_free releases them.
struct HostList {
    void **items;
    int32_t count;
    TriangleSurfaceList *owner = nullptr;     // set on triangle surface lists only
    HostSurfaceVertex *vertex_run = nullptr;  // set on a surface's corner list, instead of items
};

struct HostMaterial {
    float diffuse[3];
    float ambient[3];
    float specular[3];
    float emissive[3];
    float shininess;
    float transparency;
};

// One corner of a triangle surface as the host hands it out: world position, u v and normal.
struct HostCorner {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};

struct HostObject {
    int type = 0;
    bool has_name = false;
    std::string name;
    HostPoint3 centre = {0, 0, 0};
    int num_vertices = 0;
    int texture_index = -1;  // -1: untextured
    std::vector<HostObject *> children;

    // Triangle surfaces, stored flat: surface i has surface_sizes[i] corners starting at
    // surface_starts[i] in corners, and material surface_materials[i].
    std::vector<HostCorner> corners;
    std::vector<uint32_t> surface_starts;
    std::vector<uint16_t> surface_sizes;
    std::vector<uint16_t> surface_materials;

    // The children list handed out, made on request from children.
    std::vector<void *> child_items;
    HostList children_list = {nullptr, 0};
};

// The host records of one object's triangle surfaces, made for one request from the object's
// flat fields and released with the list, so that only the object being saved holds them.
struct TriangleSurfaceList {
    HostList list;
    std::vector<HostVertex> vertices;
    std::vector<HostSurfaceVertex> surface_vertices;
    std::vector<HostList> surface_vertex_lists;
    std::vector<HostSurface> surfaces;
    std::vector<void *> surface_items;
};

struct RegisteredCommand {
    std::string name;
    HostFunction handler;
    int argument_count;
    std::string argument_types, argument_help, description;
};

struct RegisteredExporter {
    std::string name, extension, description, info;
    HostExporter exporter;
};

// The material that the host serves when a palette index has no entry.
HostMaterial fallback_material();

// What the plugin asked of the host during the scene's life.
struct HostLog {
    std::vector<std::string> messages;
    std::vector<int> palette_requests;
    int surface_lists_out = 0;  // handed out and not yet released
    int arrays_out = 0;         // from list_create_array, not yet given to myfree
    int bad_releases = 0;       // releases of something the host never handed out
    // errno when the plugin last showed a message: a failing save leaves its reason there
    int error_at_last_message = 0;
};

struct HostScene {
    std::vector<std::unique_ptr<HostObject>> objects;  // owns every object; objects[0] is the top
    std::vector<HostMaterial> palette;
    HostMaterial default_material = fallback_material();  // for an index past the palette's end
    std::vector<std::string> textures;
    HostLog log;
    bool echo_messages = false;  // also print the plugin's messages on standard output
    // ... on standard error instead, when standard output carries data
    bool echo_to_stderr = false;
};

// What loaded modules registered; it outlives any one scene.
struct HostRegistry {
    std::vector<RegisteredCommand> commands;
    std::vector<RegisteredExporter> exporters;
};
HostRegistry &host_registry();

// The scene that the host operations serve. A host has one at a time.
void set_current_scene(HostScene *scene);
HostScene *current_scene();

// Builders for tests and for the .ac conversion.
HostObject *add_object(HostScene &scene, HostObject *parent, int type, const char *name,
                       HostPoint3 centre = {0, 0, 0}, int num_vertices = 0);
// Appends one surface of any number of corners to the object's triangle surfaces.
void add_surface(HostObject &object, uint16_t material, const std::vector<HostCorner> &corners);
int add_texture(HostScene &scene, const std::string &name);
