#include "capture/capture.h"

#include <string.h>

#include "capture/allocation.h"

namespace {

const char kNoMeshPrefix[] = "NULL_";
const size_t kNoMeshPrefixLength = sizeof(kNoMeshPrefix) - 1;

// Fills a zeroed name buffer with at most kNameCapacity - 1 characters of text.
void copy_name(char *buffer, const char *text) {
    if (!text) return;
    memcpy(buffer, text, strnlen(text, kNameCapacity - 1));
}

void append_bone(CaptureState *state, BoneRecord *bone) {
    if (state->last_bone)
        state->last_bone->next = bone;
    else
        state->first_bone = bone;
    state->last_bone = bone;
}

void append_mesh(CaptureState *state, MeshRecord *mesh) {
    if (state->last_mesh)
        state->last_mesh->next = mesh;
    else
        state->first_mesh = mesh;
    state->last_mesh = mesh;
}

void copy_corner(VertexRecord *corner, const HostSurfaceVertex *source) {
    if (!source) return;  // a short host list leaves the corner zero
    if (source->vertex) {
        corner->x = source->vertex->x;
        corner->y = source->vertex->y;
        corner->z = source->vertex->z;
    }
    corner->u = source->u;
    corner->v = source->v;
    corner->nx = source->nx;
    corner->ny = source->ny;
    corner->nz = source->nz;
}

// Copies three corners per surface. A surface with more corners gives its first three; one with
// fewer leaves the rest zero, so the array is never overrun and never read unfilled.
// Returns the palette index of the last surface, or 1 when there are none.
int copy_corners(HostSurface **surfaces, int surface_count, VertexRecord *vertices) {
    int material = 1;
    for (int j = 0; j < surface_count; ++j) {
        const HostSurface *surface = surfaces[j];
        if (!surface) continue;
        material = surface->material;
        const int corner_count = surface->vertex_count < 3 ? surface->vertex_count : 3;
        for (int i = 0; i < corner_count; ++i) {
            copy_corner(&vertices[3 * j + i], static_cast<const HostSurfaceVertex *>(
                                                  list_get_item(surface->vertices, i)));
        }
    }
    return material;
}

void read_material(MeshRecord *mesh, int material_index) {
    HostMaterial *material = ac_palette_get_material(material_index);
    ac_entity_get_rgb_value(material, "ambient", mesh->ambient);
    ac_entity_get_rgb_value(material, "diffuse", mesh->diffuse);
    ac_entity_get_rgb_value(material, "specular", mesh->specular);
    ac_entity_get_rgb_value(material, "emissive", mesh->emissive);
    ac_entity_get_float_value(material, "shininess", &mesh->shininess);
    ac_entity_get_float_value(material, "transparency", &mesh->transparency);
}

// Makes the mesh of the object whose bone was just made. The mesh is linked and counted only
// once all of its storage was obtained: when storage runs out, the mesh is dropped whole (its
// bone stays), the host's list and array are given back, and false is returned.
bool capture_mesh(HostObject *object, BoneRecord *bone, CaptureState *state) {
    HostList *surfaces = ac_object_get_triangle_surfaces(object);
    if (!surfaces) return false;  // the host had no storage for the list
    int surface_count = list_count(surfaces);
    if (surface_count < 0) surface_count = 0;
    void **array = surface_count > 0 ? list_create_array(surfaces, surface_count) : nullptr;

    MeshRecord *mesh = nullptr;
    VertexRecord *vertices = nullptr;
    const bool fits = surface_count <= INT32_MAX / 3;
    if (fits && (array || surface_count == 0)) {
        mesh = static_cast<MeshRecord *>(plugin_allocate(1, sizeof(MeshRecord)));
        vertices = static_cast<VertexRecord *>(
            plugin_allocate(3 * static_cast<size_t>(surface_count), sizeof(VertexRecord)));
    }
    int material_index = 1;
    if (mesh && vertices && surface_count > 0)
        material_index =
            copy_corners(reinterpret_cast<HostSurface **>(array), surface_count, vertices);
    if (array) myfree(array);
    ac_surfacelist_free(&surfaces);
    if (!mesh || !vertices) {
        plugin_release(mesh);
        plugin_release(vertices);
        return false;
    }

    mesh->bone = bone;
    mesh->vertex_count = 3 * surface_count;
    mesh->vertices = vertices;
    if (ac_object_has_texture(object))
        copy_name(mesh->texture_name, texture_id_to_name(ac_object_get_texture_index(object)));
    read_material(mesh, material_index);
    mesh->index = state->mesh_count;
    append_mesh(state, mesh);
    state->mesh_count++;
    return true;
}

// Makes the bone of a type-0 object, and its mesh when it qualifies.
bool capture_bone(HostObject *object, CaptureState *state, int32_t parent_id) {
    BoneRecord *bone = static_cast<BoneRecord *>(plugin_allocate(1, sizeof(BoneRecord)));
    if (!bone) return false;
    const HostPoint3 *centre = ac_object_get_centre(object);
    if (centre) {
        bone->centre[0] = centre->x;
        bone->centre[1] = centre->y;
        bone->centre[2] = centre->z;
    }
    bone->parent_id = parent_id;
    bone->id = state->bone_count;
    copy_name(bone->name, ac_object_get_name(object));
    append_bone(state, bone);
    state->bone_count++;

    if (strncmp(bone->name, kNoMeshPrefix, kNoMeshPrefixLength) == 0) return true;
    if (ac_object_get_num_vertices(object) <= 0) return true;
    return capture_mesh(object, bone, state);
}

// One level of the walk: an object whose children are being visited.
struct WalkFrame {
    HostList *children;
    int32_t child_count;
    int32_t next_child;
    int32_t entry;            // bones made before the object was entered
    int32_t fallback_parent;  // handed to every child
};

// The walk's stack lives on the heap, so the depth of the tree is bounded by memory, not by
// the thread's stack.
struct WalkStack {
    WalkFrame *frames;
    size_t size;
    size_t capacity;
};

bool push_frame(WalkStack *stack, const WalkFrame &frame) {
    if (stack->size == stack->capacity) {
        const size_t capacity = stack->capacity ? 2 * stack->capacity : 64;
        WalkFrame *frames = static_cast<WalkFrame *>(plugin_allocate(capacity, sizeof(WalkFrame)));
        if (!frames) return false;
        if (stack->size) memcpy(frames, stack->frames, stack->size * sizeof(WalkFrame));
        plugin_release(stack->frames);
        stack->frames = frames;
        stack->capacity = capacity;
    }
    stack->frames[stack->size++] = frame;
    return true;
}

// Enters one object: makes its bone (and mesh), then pushes the frame that visits its children.
bool enter_object(HostObject *object, CaptureState *state, int32_t parent_hint,
                  int32_t fallback_parent, int32_t *bones_before, WalkStack *stack) {
    const int32_t entry = *bones_before;
    if (ac_object_get_type(object) == 0) {
        // Coming from a group whose subtree has made no bone yet: hang from the fallback.
        if (parent_hint == entry) parent_hint = fallback_parent;
        if (!capture_bone(object, state, parent_hint)) return false;
        *bones_before = entry + 1;
    }
    if (parent_hint != entry) fallback_parent = parent_hint;
    HostList *children = ac_object_get_childrenlist(object);
    const int32_t child_count = ac_object_get_num_children(object);
    if (!children && child_count > 0) return false;  // the host had no storage for the list
    return push_frame(stack, WalkFrame{children, child_count, 0, entry, fallback_parent});
}

}  // namespace

bool collect_object(HostObject *object, CaptureState *state, int32_t parent_hint,
                    int32_t fallback_parent, int32_t *bones_before) {
    WalkStack stack = {nullptr, 0, 0};
    bool complete = enter_object(object, state, parent_hint, fallback_parent, bones_before, &stack);
    while (complete && stack.size > 0) {
        WalkFrame &top = stack.frames[stack.size - 1];
        if (top.next_child >= top.child_count) {
            stack.size--;
            continue;
        }
        HostObject *child =
            static_cast<HostObject *>(list_get_item(top.children, top.next_child++));
        if (!child) continue;
        complete = enter_object(child, state, top.entry, top.fallback_parent, bones_before, &stack);
    }
    plugin_release(stack.frames);
    return complete;
}

void release_capture(CaptureState *state) {
    for (BoneRecord *bone = state->first_bone; bone;) {
        BoneRecord *next = bone->next;
        plugin_release(bone);
        bone = next;
    }
    for (MeshRecord *mesh = state->first_mesh; mesh;) {
        MeshRecord *next = mesh->next;
        plugin_release(mesh->vertices);
        plugin_release(mesh);
        mesh = next;
    }
    *state = CaptureState{};
}
