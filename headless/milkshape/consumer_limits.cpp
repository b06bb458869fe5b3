/*
 * Scans a parsed model for values that common loaders cannot take and turns them into at most one
 * warning per kind of limit. The three check functions walk meshes, materials and bones and add
 * what they find to shared Finding tallies, which keep a total and the earliest place.
 * consumer_limit_warnings runs them first, then words a message from each tally that is not empty,
 * tests the bone count directly and sorts the messages by line.
 */
#include "headless/milkshape/consumer_limits.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "headless/text/message.h"

namespace milkshape {
namespace {

using text::counted;
using text::quote;

// One kind of limit: how many places exceed it, and the earliest of them in the text.
struct Finding {
    long long count = 0;
    int line = 0;
    std::string place;

    void add(int at, long long n, const std::string &where) {
        if (n <= 0) return;
        if (count == 0 || at < line) {
            line = at;
            place = where;
        }
        count += n;
    }
};

// Accepts a leading slash or backslash, or a drive letter with a colon, whatever system this runs
// on, since the model may come from another one.
bool is_absolute_path(std::string_view path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    const bool drive = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return path.size() >= 2 && drive && path[1] == ':';
}

// Counts nan and both infinities. The span lets arrays of different lengths share this one
// function.
long long non_finite(std::span<const float> values) {
    return std::count_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); });
}

// These tallies are shared by the checks, so a long mesh name and a long bone name count towards
// the same warning.
struct Findings {
    Finding long_names, quotes, absolute_paths, non_finite;
};

void check_name(Findings &f, int line, const std::string &kind, const std::string &name) {
    if (name.size() > static_cast<std::size_t>(kConsumerNameLength))
        f.long_names.add(line, 1,
                         kind + " " + quote(name) + " with " + std::to_string(name.size()));
    if (name.find('"') != std::string::npos) f.quotes.add(line, 1, kind + " " + quote(name));
}

void check_meshes(const Model &model, Findings &f, Finding &big) {
    for (const Mesh &mesh : model.meshes) {
        check_name(f, mesh.line, "mesh", mesh.name);
        const long long vertices = static_cast<long long>(mesh.vertices.size());
        const long long triangles = static_cast<long long>(mesh.triangles.size());
        // A mesh over both limits still counts once, and exactly 65535 items is within the limit.
        if (vertices > kConsumerMeshItems || triangles > kConsumerMeshItems) {
            big.add(mesh.line, 1,
                    quote(mesh.name) + " with " + counted(vertices, "vertex", "vertices") +
                        " and " + counted(triangles, "triangle", "triangles"));
        }
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Vertex &v = mesh.vertices[i];
            const float values[] = {v.x, v.y, v.z, v.u, v.v};
            // A bad number is blamed on the mesh's header line, and the 1-based vertex number in
            // the text leads to the exact place.
            f.non_finite.add(mesh.line, non_finite(values),
                             "vertex " + std::to_string(i + 1) + " of mesh " + quote(mesh.name));
        }
        for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
            f.non_finite.add(mesh.line, non_finite(mesh.normals[i]),
                             "normal " + std::to_string(i + 1) + " of mesh " + quote(mesh.name));
        }
    }
}

void check_materials(const Model &model, Findings &f) {
    for (const Material &m : model.materials) {
        check_name(f, m.line, "material", m.name);
        const std::string of = " of material " + quote(m.name);
        // The pairs hold pointers, so the map strings are not copied.
        for (const auto &[map, what] :
             {std::pair{&m.color_map, "colour map"}, std::pair{&m.alpha_map, "alpha map"}}) {
            if (map->find('"') != std::string::npos)
                f.quotes.add(m.line, 1, std::string("the ") + what + of);
            if (is_absolute_path(*map))
                f.absolute_paths.add(m.line, 1, std::string(what) + " " + quote(*map) + of);
        }
        // The bad numbers of a material are summed first because they share one line and one
        // description.
        long long bad = non_finite(m.ambient) + non_finite(m.diffuse) + non_finite(m.specular) +
                        non_finite(m.emissive);
        const float scalars[] = {m.shininess, m.transparency};
        bad += non_finite(scalars);
        f.non_finite.add(m.line, bad, "material " + quote(m.name));
    }
}

void check_bones(const Model &model, Findings &f) {
    for (const Bone &b : model.bones) {
        check_name(f, b.line, "bone", b.name);
        long long bad = non_finite(b.position) + non_finite(b.rotation);
        // Position and rotation keys have the same type, so one loop serves both; a bad key time
        // counts as well.
        for (const auto *keys : {&b.position_keys, &b.rotation_keys}) {
            for (const Key &k : *keys) {
                const float values[] = {k.time, k.x, k.y, k.z};
                bad += non_finite(values);
            }
        }
        f.non_finite.add(b.line, bad, "bone " + quote(b.name));
    }
}

}  // namespace

std::vector<text::Message> consumer_limit_warnings(const Model &model) {
    Findings f;
    Finding big_meshes;
    check_meshes(model, f, big_meshes);
    check_materials(model, f);
    check_bones(model, f);

    std::vector<text::Message> out;
    // The text argument is built even for an empty tally, with a count of 0 and an empty place,
    // and is then dropped here.
    auto report = [&](const Finding &finding, const std::string &text) {
        if (finding.count > 0) out.push_back({finding.line, text});
    };
    report(f.long_names, counted(f.long_names.count, "name", "names") + " longer than " +
                             std::to_string(kConsumerNameLength) + " characters, first " +
                             f.long_names.place + "; MilkShape 3D and common loaders keep " +
                             std::to_string(kConsumerNameLength));
    // With 129 bones or more, element 128 exists and is the first whose index does not fit a
    // signed byte, which ends at 127. The message calls it bone 129 because it counts from 1.
    if (model.bones.size() > static_cast<std::size_t>(kConsumerBones)) {
        const Bone &first = model.bones[kConsumerBones];
        out.push_back({first.line, std::to_string(model.bones.size()) + " bones, more than " +
                                       std::to_string(kConsumerBones) + "; loaders that keep " +
                                       "bone indices in a signed byte wrap from bone " +
                                       std::to_string(kConsumerBones + 1) + " " +
                                       quote(first.name) + " on"});
    }
    report(big_meshes, counted(big_meshes.count, "mesh", "meshes") + " over " +
                           std::to_string(kConsumerMeshItems) + " vertices or triangles, first " +
                           big_meshes.place +
                           "; loaders with 16-bit vertex indices cannot hold it");
    report(f.quotes, counted(f.quotes.count, "name", "names") +
                         " with a double quote inside, first " + f.quotes.place +
                         "; the format has no escape for it, so loaders end the name there");
    report(f.absolute_paths,
           counted(f.absolute_paths.count, "absolute texture path", "absolute texture paths") +
               ", first the " + f.absolute_paths.place +
               "; loaders look for textures relative to the model's folder");
    report(f.non_finite, counted(f.non_finite.count, "non-finite number", "non-finite numbers") +
                             " (nan or inf), first in " + f.non_finite.place +
                             "; loaders take them for errors");
    // Findings were collected by kind, not by position. The stable sort keeps the order of the
    // reports above for warnings on the same line.
    std::stable_sort(out.begin(), out.end(), [](const text::Message &a, const text::Message &b) {
        return a.line < b.line;
    });
    return out;
}

}  // namespace milkshape
