/* The host's plugin interface: the records and operations of the modelling host that the plugin
 * compiles against. On Windows every operation is imported from the host executable; elsewhere
 * the operations are resolved from the program that loads the module. The names, parameter types
 * and order are the contract shared by the plugin, the headless host and the import definitions. */
#ifndef KORVANI_HOST_AC_HOST_H
#define KORVANI_HOST_AC_HOST_H

#include <stdint.h>

#if defined(_WIN32) && !defined(AC_HOST_BUILDING_HOST)
#define AC_HOST_IMPORT __declspec(dllimport)
#else
#define AC_HOST_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostObject HostObject;     /* opaque */
typedef struct HostList HostList;         /* opaque */
typedef struct HostMaterial HostMaterial; /* opaque */
typedef struct HostPoint3 {
    float x, y, z;
} HostPoint3;
typedef struct HostVertex {
    float x, y, z;
} HostVertex; /* leading fields of the host's vertex */
typedef struct HostSurfaceVertex {
    HostVertex *vertex;
    float u, v;
    float nx, ny, nz;
} HostSurfaceVertex;
typedef struct HostSurface {
    HostList *vertices;
    uint16_t vertex_count;
    uint16_t material;
} HostSurface; /* leading fields */
typedef void (*HostFunction)(
    void); /* a command handler, called back with its registered argument types */
typedef int (*HostExporter)(char *file_name, HostObject *object);

/* Registration; the results are not used by the plugin. */
AC_HOST_IMPORT int ac_add_command_full(const char *name, HostFunction handler, int argument_count,
                                       const char *argument_types, const char *argument_help,
                                       const char *description);
AC_HOST_IMPORT int ac_register_file_exporter(const char *name, const char *extension,
                                             const char *description, HostExporter exporter,
                                             const char *info);

/* Object queries. Type 0 marks an object that becomes a bone; the name may be null. */
AC_HOST_IMPORT int ac_object_get_type(HostObject *object);
AC_HOST_IMPORT char *ac_object_get_name(HostObject *object);
AC_HOST_IMPORT HostPoint3 *ac_object_get_centre(HostObject *object);
AC_HOST_IMPORT int ac_object_get_num_vertices(HostObject *object);

/* Triangle surfaces, three vertices each; the caller releases the list with ac_surfacelist_free. */
AC_HOST_IMPORT HostList *ac_object_get_triangle_surfaces(HostObject *object);
AC_HOST_IMPORT void ac_surfacelist_free(HostList **list);

/* Lists. An array from list_create_array is released with myfree. */
AC_HOST_IMPORT int list_count(HostList *list);
AC_HOST_IMPORT void **list_create_array(HostList *list, int count);
AC_HOST_IMPORT void *list_get_item(HostList *list, int index);
AC_HOST_IMPORT void myfree(void *block);

/* Textures and materials. */
AC_HOST_IMPORT int ac_object_has_texture(HostObject *object);
AC_HOST_IMPORT int ac_object_get_texture_index(HostObject *object);
AC_HOST_IMPORT char *texture_id_to_name(int texture_index);
AC_HOST_IMPORT HostMaterial *ac_palette_get_material(int material_index);
AC_HOST_IMPORT void ac_entity_get_rgb_value(HostMaterial *material, const char *key, float *rgb);
AC_HOST_IMPORT void ac_entity_get_float_value(HostMaterial *material, const char *key,
                                              float *value);

/* Children; the list stays valid while the object's whole subtree is walked. */
AC_HOST_IMPORT HostList *ac_object_get_childrenlist(HostObject *object);
AC_HOST_IMPORT int ac_object_get_num_children(HostObject *object);

/* Shows a text to the user. A host may treat it as a format string. */
AC_HOST_IMPORT void display_message(const char *text);

#ifdef __cplusplus
}
#endif

#endif
