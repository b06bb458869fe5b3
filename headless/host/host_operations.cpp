// The host operations, served from the current HostScene. Built into the headless host
// program (and the tests), which exports them to the plugin module it loads. No exception may
// cross into the plugin: an operation that runs out of memory returns null or records nothing.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "headless/host/host_scene.h"

namespace {

// Looks up the current scene on each call and dereferences it, so one must be set before any
// operation that uses the scene or its log.
HostScene &scene() {
    return *current_scene();
}

// Makes the host records of an object's triangle surfaces for one request.
TriangleSurfaceList *make_surface_list(const HostObject &object) {
    // Owned here until the block is complete, so that an allocation failing halfway frees what was
    // built.
    auto owned = std::make_unique<TriangleSurfaceList>();
    TriangleSurfaceList *block = owned.get();
    const size_t corner_count = object.corners.size();
    const size_t surface_count = object.surface_sizes.size();
    // Both arrays get their full size before any pointer into them is taken. Resizing them later
    // could move the elements and leave the surface vertices and lists pointing at freed memory.
    block->vertices.resize(corner_count);
    block->surface_vertices.resize(corner_count);
    for (size_t i = 0; i < corner_count; ++i) {
        const HostCorner &c = object.corners[i];
        block->vertices[i] = HostVertex{c.x, c.y, c.z};
        block->surface_vertices[i] =
            HostSurfaceVertex{&block->vertices[i], c.u, c.v, c.nx, c.ny, c.nz};
    }
    block->surface_vertex_lists.resize(surface_count);
    block->surfaces.resize(surface_count);
    block->surface_items.resize(surface_count);
    for (size_t s = 0; s < surface_count; ++s) {
        // An inner list has no item pointers: it refers to a run of consecutive surface vertices
        // inside the block. With start 3 and size 3 it covers corners 3 to 5. Its owner is null,
        // so ac_surfacelist_free refuses it.
        block->surface_vertex_lists[s] =
            HostList{nullptr, object.surface_sizes[s], nullptr,
                     block->surface_vertices.data() + object.surface_starts[s]};
        block->surfaces[s] = HostSurface{&block->surface_vertex_lists[s], object.surface_sizes[s],
                                         object.surface_materials[s]};
        block->surface_items[s] = &block->surfaces[s];
    }
    // The outer list is a member of the block and names the block as its owner, which is how the
    // release finds everything to delete from the list pointer alone.
    block->list = HostList{block->surface_items.data(),
                           static_cast<int32_t>(block->surface_items.size()), block};
    return owned.release();
}

}  // namespace

extern "C" {

int ac_add_command_full(const char *name, HostFunction handler, int argument_count,
                        const char *argument_types, const char *argument_help,
                        const char *description) {
    try {
        host_registry().commands.push_back(RegisteredCommand{
            name, handler, argument_count, argument_types, argument_help, description});
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int ac_register_file_exporter(const char *name, const char *extension, const char *description,
                              HostExporter exporter, const char *info) {
    try {
        host_registry().exporters.push_back(
            RegisteredExporter{name, extension, description, info, exporter});
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int ac_object_get_type(HostObject *object) {
    return object->type;
}

char *ac_object_get_name(HostObject *object) {
    // The name is not copied for the caller, so the pointer must not go to myfree.
    return object->has_name ? object->name.data() : nullptr;
}

HostPoint3 *ac_object_get_centre(HostObject *object) {
    return &object->centre;
}

int ac_object_get_num_vertices(HostObject *object) {
    return object->num_vertices;
}

HostList *ac_object_get_triangle_surfaces(HostObject *object) {
    try {
        HostList *list = &make_surface_list(*object)->list;
        // Counted only once the list exists, so a failed request leaves the balance of lists
        // handed out unchanged.
        scene().log.surface_lists_out++;
        return list;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void ac_surfacelist_free(HostList **list) {
    if (!list || !*list || !(*list)->owner) {
        scene().log.bad_releases++;
        return;
    }
    // The list lies inside the block it names as owner, so it is gone after this. Clearing the
    // caller's pointer makes a second release through it count as a bad one instead of deleting
    // twice.
    delete (*list)->owner;
    *list = nullptr;
    scene().log.surface_lists_out--;
}

int list_count(HostList *list) {
    return list->count;
}

void **list_create_array(HostList *list, int count) {
    // The request is cut to what the list holds: with 3 items, a count of 10 gives 3 and a count
    // of -1 gives 0.
    const int n = std::max(0, std::min(count, list->count));
    // At least one slot is requested, since malloc may return null for size 0 and that would look
    // like a lack of memory. The array must come from malloc because myfree hands it to std::free.
    void **array = static_cast<void **>(std::malloc(sizeof(void *) * (n > 0 ? n : 1)));
    if (!array) return nullptr;
    if (list->vertex_run) {
        // A run stores the elements themselves, so their addresses are taken here; other lists
        // already hold pointers to copy. Either way the array only borrows its elements, and those
        // of a surface list die with its block.
        for (int i = 0; i < n; ++i) array[i] = &list->vertex_run[i];
    } else if (n > 0) {
        std::memcpy(array, list->items, sizeof(void *) * n);
    }
    scene().log.arrays_out++;
    return array;
}

void *list_get_item(HostList *list, int index) {
    if (index < 0 || index >= list->count) return nullptr;
    return list->vertex_run ? static_cast<void *>(&list->vertex_run[index]) : list->items[index];
}

void myfree(void *block) {
    if (!block) {
        // A null release is recorded and leaves arrays_out alone, since no array was given back.
        scene().log.bad_releases++;
        return;
    }
    std::free(block);
    scene().log.arrays_out--;
}

int ac_object_has_texture(HostObject *object) {
    return object->texture_index >= 0;
}

int ac_object_get_texture_index(HostObject *object) {
    return object->texture_index;
}

char *texture_id_to_name(int texture_index) {
    HostScene &s = scene();
    if (texture_index < 0 || static_cast<size_t>(texture_index) >= s.textures.size())
        return nullptr;
    return s.textures[texture_index].data();
}

HostMaterial *ac_palette_get_material(int material_index) {
    HostScene &s = scene();
    try {
        // Recorded before the range check, so requests for materials outside the palette show up
        // too.
        s.log.palette_requests.push_back(material_index);
    } catch (const std::bad_alloc &) {  // the record is for tests; the material is still served
    }
    // An index outside the palette gets the default material, so the result is never null: with 2
    // entries, both -1 and 2 lead there.
    if (material_index < 0 || static_cast<size_t>(material_index) >= s.palette.size())
        return &s.default_material;
    return &s.palette[material_index];
}

void ac_entity_get_rgb_value(HostMaterial *material, const char *key, float *rgb) {
    // Stays null for an unknown key, and then rgb keeps what the caller had in it.
    const float *source = nullptr;
    if (std::strcmp(key, "diffuse") == 0) source = material->diffuse;
    if (std::strcmp(key, "ambient") == 0) source = material->ambient;
    if (std::strcmp(key, "specular") == 0) source = material->specular;
    if (std::strcmp(key, "emissive") == 0) source = material->emissive;
    if (source) std::memcpy(rgb, source, sizeof(float) * 3);
}

void ac_entity_get_float_value(HostMaterial *material, const char *key, float *value) {
    // As with the colours, an unknown key leaves the caller's value as it was.
    if (std::strcmp(key, "shininess") == 0) *value = material->shininess;
    if (std::strcmp(key, "transparency") == 0) *value = material->transparency;
}

HostList *ac_object_get_childrenlist(HostObject *object) {
    try {
        // The pointer array is rebuilt from the children on each call, and the list header is a
        // single one kept in the object. A later call therefore overwrites the list an earlier one
        // returned. It is not counted in surface_lists_out.
        object->child_items.assign(object->children.begin(), object->children.end());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    object->children_list =
        HostList{object->child_items.data(), static_cast<int32_t>(object->child_items.size())};
    return &object->children_list;
}

int ac_object_get_num_children(HostObject *object) {
    return static_cast<int>(object->children.size());
}

void display_message(const char *text) {
    HostScene &s = scene();
    // Read before anything else, because the allocation and output calls below may change errno.
    s.log.error_at_last_message = errno;  // a failing save leaves its reason there
    try {
        s.log.messages.push_back(text);
    } catch (const std::bad_alloc &) {  // still shown below when echoing
    }
    if (s.echo_messages) {
        std::FILE *stream = s.echo_to_stderr ? stderr : stdout;
        std::fputs(text, stream);
        std::fputc('\n', stream);
        // Flushed at once so that the message is not left in the buffer should the process end
        // abruptly.
        std::fflush(stream);
    }
}

}  // extern "C"
