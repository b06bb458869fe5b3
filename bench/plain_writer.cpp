/*
 * Captures the object tree into bone and mesh records, then prints them as MilkShape text in one
 * pass per section: meshes, materials, bones. The sections refer to each other by number or name,
 * so they must follow the capture's list order. A null object gives a file whose three counts are
 * 0.
 */
#include "bench/plain_writer.h"

#include <cstdio>
#include <initializer_list>

#include "capture/capture.h"

void plain_fprintf_save(const char *file_name, HostObject *object) {
    CaptureState state = {};
    // Here the state has already been given back, so there is nothing to release. A partial
    // capture goes on and is written as far as it got.
    if (capture_tree(object, &state) == kCaptureNoMemory) return;

    FILE *f = std::fopen(file_name, "wb");
    std::fprintf(f, "// MilkShape 3D ASCII\r\nFrames: 30\r\nFrame: 1\r\nMeshes: %d\r\n",
                 state.mesh_count);
    for (MeshRecord *m = state.first_mesh; m; m = m->next) {
        // The index appears twice, as the name's suffix and as the material number; it works
        // because the material section below holds one entry per mesh in the same order.
        std::fprintf(f, "\"%s_%d\" 0 %d\r\n%d\r\n", m->bone->name, m->index, m->index,
                     m->vertex_count);
        for (int i = 0; i < m->vertex_count; ++i) {
            const VertexRecord &v = m->vertices[i];
            // The v coordinate is flipped, so 0.25 is written as 0.75.
            std::fprintf(f, "0 %f %f %f %f %f %d\r\n", v.x, v.y, v.z, v.u, 1.0 - v.v, m->bone->id);
        }
        std::fprintf(f, "%d\r\n", m->vertex_count);
        for (int i = 0; i < m->vertex_count; ++i) {
            const VertexRecord &v = m->vertices[i];
            std::fprintf(f, "%f %f %f\r\n", v.nx, v.ny, v.nz);
        }
        std::fprintf(f, "%d\r\n", m->vertex_count / 3);
        // Corners are not shared, so triangle k uses three consecutive vertices and the normals of
        // the same numbers: k = 2 gives 6 7 8 twice.
        for (int k = 0; k < m->vertex_count / 3; ++k)
            std::fprintf(f, "0 %d %d %d %d %d %d 1\r\n", 3 * k, 3 * k + 1, 3 * k + 2, 3 * k,
                         3 * k + 1, 3 * k + 2);
    }
    std::fprintf(f, "Materials: %d\r\n", state.mesh_count);
    for (MeshRecord *m = state.first_mesh; m; m = m->next) {
        std::fprintf(f, "\"%s_mat_%d\"\r\n", m->bone->name, m->index);
        for (const float *c : {m->ambient, m->diffuse, m->specular, m->emissive})
            std::fprintf(f, "%f %f %f %f\r\n", c[0], c[1], c[2], m->transparency);
        std::fprintf(f, "%f\r\n%f\r\n\"%s\"\r\n\"\"\r\n", m->shininess, 1.0 - m->transparency,
                     m->texture_name);
    }
    std::fprintf(f, "Bones: %d\r\n", state.bone_count);
    for (BoneRecord *b = state.first_bone; b; b = b->next) {
        // Name and id together must match the form used for the parent line of this bone's
        // children.
        std::fprintf(f, "\"%s_%d\"\r\n", b->name, b->id);
        if (b->parent)
            std::fprintf(f, "\"%s_%d\"\r\n", b->parent->name, b->parent->id);
        else
            std::fprintf(f, "\"\"\r\n");
        // Captured centres are turned into offsets from the parent: 5 under a parent at 3 is
        // written as 2, while a root keeps its own centre.
        double p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = static_cast<double>(b->centre[a]) - (b->parent ? b->parent->centre[a] : 0.0);
        std::fprintf(f,
                     "0 %f %f %f 0.0 0.0 0.0\r\n1\r\n1.000000 0.000000 0.000000 0.000000\r\n"
                     "1\r\n1.000000 0.000000 0.000000 0.000000\r\n",
                     p[0], p[1], p[2]);
    }
    std::fclose(f);
    release_capture(&state);
}
