#include "export/milkshape_writer.h"

#include <string.h>

#include "export/number_format.h"

namespace {

// Bytes gathered for the file. Each line is assembled in place and the buffer is handed to the
// file whenever the next line might not fit; a failed write is remembered and ends the work.
struct Sink {
    char *data;
    size_t used;
    size_t capacity;
    OutputFile *file;
    bool failed;
};

void flush(Sink *sink) {
    if (!sink->failed && sink->used && !output_write(sink->file, sink->data, sink->used))
        sink->failed = true;
    sink->used = 0;
}

// Makes room for a line of at most length bytes.
char *reserve(Sink *sink, size_t length) {
    if (sink->capacity - sink->used < length) flush(sink);
    return sink->data + sink->used;
}

void put_text(Sink *sink, const char *text, size_t length) {
    memcpy(reserve(sink, length), text, length);
    sink->used += length;
}

template <size_t N>
void put_literal(Sink *sink, const char (&text)[N]) {
    put_text(sink, text, N - 1);
}

// Names are written as stored; only a line feed becomes CR LF, as everywhere in the file.
// A name holds fewer than kNameCapacity characters, so it takes at most twice that.
void put_name(Sink *sink, const char *name) {
    char *out = reserve(sink, 2 * kNameCapacity);
    char *start = out;
    for (const char *c = name; *c; ++c) {
        if (*c == '\n') *out++ = '\r';
        *out++ = *c;
    }
    sink->used += static_cast<size_t>(out - start);
}

void put_int(Sink *sink, int32_t value) {
    sink->used += format_int32(value, reserve(sink, kMaxInt32Length));
}

// One line of single-precision values separated by single spaces, ended by CR LF.
void put_floats_line(Sink *sink, const float *values, int count) {
    char *out = reserve(sink, static_cast<size_t>(count) * (kMaxFixed6Length + 1) + 2);
    char *start = out;
    for (int i = 0; i < count; ++i) {
        if (i) *out++ = ' ';
        out += format_fixed6_float(values[i], out);
    }
    *out++ = '\r';
    *out++ = '\n';
    sink->used += static_cast<size_t>(out - start);
}

// One line of numbers separated by single spaces, ended by CR LF.
void put_numbers_line(Sink *sink, const double *values, int count) {
    char *out = reserve(sink, static_cast<size_t>(count) * (kMaxFixed6Length + 1) + 2);
    char *start = out;
    for (int i = 0; i < count; ++i) {
        if (i) *out++ = ' ';
        out += format_fixed6(values[i], out);
    }
    *out++ = '\r';
    *out++ = '\n';
    sink->used += static_cast<size_t>(out - start);
}

void put_count_line(Sink *sink, int32_t count) {
    put_int(sink, count);
    put_literal(sink, "\r\n");
}

// "name_number", the form in which meshes, materials and bones are named.
void put_numbered_name(Sink *sink, const char *name, const char *separator, int32_t number) {
    put_name(sink, name);
    put_text(sink, separator, strlen(separator));
    put_int(sink, number);
}

void write_header(Sink *sink) {
    put_literal(sink, "// MilkShape 3D ASCII\r\nFrames: 30\r\nFrame: 1\r\n");
}

// The end of every corner line of a mesh, " bone\r\n", made once per mesh.
struct CornerTail {
    char text[kMaxInt32Length + 3];
    size_t length;
};

CornerTail make_corner_tail(int32_t bone_id) {
    CornerTail tail;
    tail.text[0] = ' ';
    tail.length = 1 + format_int32(bone_id, tail.text + 1);
    tail.text[tail.length++] = '\r';
    tail.text[tail.length++] = '\n';
    return tail;
}

// "0 x y z u 1-v bone"
void put_corner_line(Sink *sink, const VertexRecord &corner, const CornerTail &tail) {
    char *out = reserve(sink, 5 * (kMaxFixed6Length + 1) + sizeof tail.text + 1);
    char *start = out;
    *out++ = '0';
    const float values[4] = {corner.x, corner.y, corner.z, corner.u};
    for (float value : values) {
        *out++ = ' ';
        out += format_fixed6_float(value, out);
    }
    *out++ = ' ';
    out += format_fixed6(1.0 - static_cast<double>(corner.v), out);
    memcpy(out, tail.text, tail.length);
    out += tail.length;
    sink->used += static_cast<size_t>(out - start);
}

// "0 a b c a b c 1" for triangle k, whose corners are 3k, 3k+1 and 3k+2: the three numbers are
// formatted once and written twice.
void put_triangle_line(Sink *sink, int32_t k) {
    char *out = reserve(sink, 6 * (kMaxInt32Length + 1) + 6);
    char *start = out;
    *out++ = '0';
    char *corners = out;
    for (int32_t corner = 3 * k; corner < 3 * k + 3; ++corner) {
        *out++ = ' ';
        out += format_int32(corner, out);
    }
    const size_t length = static_cast<size_t>(out - corners);
    memcpy(out, corners, length);
    out += length;
    memcpy(out, " 1\r\n", 4);
    out += 4;
    sink->used += static_cast<size_t>(out - start);
}

void write_mesh(Sink *sink, const MeshRecord &mesh) {
    put_literal(sink, "\"");
    put_numbered_name(sink, mesh.bone->name, "_", mesh.index);
    put_literal(sink, "\" 0 ");
    put_count_line(sink, mesh.index);

    put_count_line(sink, mesh.vertex_count);
    const CornerTail tail = make_corner_tail(mesh.bone->id);
    for (int32_t i = 0; i < mesh.vertex_count; ++i) put_corner_line(sink, mesh.vertices[i], tail);
    put_count_line(sink, mesh.vertex_count);
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        const VertexRecord &corner = mesh.vertices[i];
        const float normal[3] = {corner.nx, corner.ny, corner.nz};
        put_floats_line(sink, normal, 3);
    }
    const int32_t triangle_count = mesh.vertex_count / 3;
    put_count_line(sink, triangle_count);
    for (int32_t k = 0; k < triangle_count; ++k) put_triangle_line(sink, k);
}

// The alpha on each colour line is the transparency as the host reports it.
void put_colour_line(Sink *sink, const float *rgb, float transparency) {
    const float values[4] = {rgb[0], rgb[1], rgb[2], transparency};
    put_floats_line(sink, values, 4);
}

void write_material(Sink *sink, const MeshRecord &mesh) {
    put_literal(sink, "\"");
    put_numbered_name(sink, mesh.bone->name, "_mat_", mesh.index);
    put_literal(sink, "\"\r\n");
    put_colour_line(sink, mesh.ambient, mesh.transparency);
    put_colour_line(sink, mesh.diffuse, mesh.transparency);
    put_colour_line(sink, mesh.specular, mesh.transparency);
    put_colour_line(sink, mesh.emissive, mesh.transparency);
    put_floats_line(sink, &mesh.shininess, 1);
    const double opacity = 1.0 - static_cast<double>(mesh.transparency);
    put_numbers_line(sink, &opacity, 1);
    put_literal(sink, "\"");
    put_name(sink, mesh.texture_name);
    put_literal(sink, "\"\r\n\"\"\r\n");
}

void write_bone(Sink *sink, const BoneRecord &bone) {
    put_literal(sink, "\"");
    put_numbered_name(sink, bone.name, "_", bone.id);
    put_literal(sink, "\"\r\n\"");
    if (bone.parent) put_numbered_name(sink, bone.parent->name, "_", bone.parent->id);
    put_literal(sink, "\"\r\n");

    // Relative to the parent's centre; a root carries its own.
    double position[3];
    for (int axis = 0; axis < 3; ++axis) {
        position[axis] = bone.centre[axis];
        if (bone.parent) position[axis] -= static_cast<double>(bone.parent->centre[axis]);
    }
    char *out = reserve(sink, 3 * (kMaxFixed6Length + 1) + 16);
    char *start = out;
    *out++ = '0';
    for (double value : position) {
        *out++ = ' ';
        out += format_fixed6(value, out);
    }
    memcpy(out, " 0.0 0.0 0.0\r\n", 14);
    out += 14;
    sink->used += static_cast<size_t>(out - start);

    put_literal(sink,
                "1\r\n1.000000 0.000000 0.000000 0.000000\r\n"
                "1\r\n1.000000 0.000000 0.000000 0.000000\r\n");
}

}  // namespace

bool write_milkshape(const CaptureState *state, OutputFile *file, char *buffer, size_t capacity) {
    Sink sink = {buffer, 0, capacity, file, false};
    write_header(&sink);

    put_literal(&sink, "Meshes: ");
    put_count_line(&sink, state->mesh_count);
    for (const MeshRecord *mesh = state->first_mesh; mesh && !sink.failed; mesh = mesh->next)
        write_mesh(&sink, *mesh);

    put_literal(&sink, "Materials: ");
    put_count_line(&sink, state->mesh_count);
    for (const MeshRecord *mesh = state->first_mesh; mesh && !sink.failed; mesh = mesh->next)
        write_material(&sink, *mesh);

    put_literal(&sink, "Bones: ");
    put_count_line(&sink, state->bone_count);
    for (const BoneRecord *bone = state->first_bone; bone && !sink.failed; bone = bone->next)
        write_bone(&sink, *bone);

    flush(&sink);
    return !sink.failed;
}
