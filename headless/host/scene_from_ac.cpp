/*
 * Builds a host scene in three stages. A serial pass makes the object tree, the composed
 * transforms and the texture table. Then each object's polygons become flat lists of world-space
 * triangles, on one thread or several. The last pass gathers the notes in file order and works out
 * the centres from the boxes that the conversion left. The stages must run in this order, since
 * conversion needs the finished transforms and the centres need every box.
 */
#include "headless/host/scene_from_ac.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "headless/geometry/normals.h"
#include "headless/geometry/transform.h"
#include "headless/geometry/triangulate.h"
#include "headless/parallel/worker_pool.h"

namespace {

constexpr uint32_t kMaxMaterial = 65535;

int host_type(ac::ObjectKind kind) {
    switch (kind) {
        case ac::ObjectKind::poly:
            return 0;
        case ac::ObjectKind::world:
            return 1;
        case ac::ObjectKind::group:
            return 2;
        case ac::ObjectKind::light:
            return 3;
    }
    // Reached only by a value outside the four kinds above; such an object counts as a group.
    return 2;
}

HostMaterial host_material(const ac::Material &m) {
    HostMaterial h;
    std::copy_n(m.rgb, 3, h.diffuse);
    std::copy_n(m.ambient, 3, h.ambient);
    std::copy_n(m.specular, 3, h.specular);
    std::copy_n(m.emissive, 3, h.emissive);
    h.shininess = m.shininess;
    h.transparency = m.transparency;
    return h;
}

// An axis-aligned box that starts inside out, so that the first finite point sets both its ends.
struct Box {
    Vec3d min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity()};
    // Minus infinity on each axis, which leaves min above max until a point is added.
    Vec3d max = min * -1;

    bool empty() const { return !(min.x <= max.x); }
    void add(const Vec3d &p) {
        if (!is_finite(p)) return;
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void add(const Box &b) {
        if (b.empty()) return;
        add(b.min);
        add(b.max);
    }
    Vec3d centre() const { return (min + max) * 0.5; }
};

std::string where(const ac::Object &object) {
    return "object at line " + std::to_string(object.line);
}

// Scratch space for converting one object, kept across objects.
class PolyConverter {
public:
    // Fills out's triangle surfaces and returns the world-space box of the object's vertices.
    Box convert(const ac::Object &object, const Transform &world, HostObject &out,
                std::vector<std::string> *notes);
    // Lets convert_objects set the pool of steps before a conversion and read it afterwards.
    Triangulator &triangulator() { return triangulator_; }

private:
    void select_faces(const ac::Object &object, std::vector<std::string> *notes);

    std::vector<std::array<float, 3>> world_vertices_;
    std::vector<const ac::Surface *> surfaces_;
    // starts_ has one entry more than there are faces: face f owns entries starts_[f] up to, but
    // not including, starts_[f + 1] of vertex_ids_.
    std::vector<uint32_t> vertex_ids_, starts_;
    std::vector<Vec3d> face_normals_;
    std::vector<uint8_t> smooth_;
    std::vector<Vec3d> points_;
    std::vector<uint32_t> triangles_;  // indices into vertex_ids_
    std::vector<Vec3d> corner_normals_;
    std::vector<HostCorner> corner_templates_;  // u v and world normal per entry of vertex_ids_
    Triangulator triangulator_;
    CornerNormals normals_;
};

// Gathers the usable polygons into flat arrays that run in parallel: surfaces_ and smooth_ by
// face, vertex_ids_ by reference. A square followed by a triangle gives starts_ the values 0, 4,
// 7. The kept pointers lead into object.surfaces, so they serve only while that object is being
// converted.
void PolyConverter::select_faces(const ac::Object &object, std::vector<std::string> *notes) {
    surfaces_.clear();
    vertex_ids_.clear();
    starts_.assign(1, 0);
    smooth_.clear();
    size_t bad = 0;
    const size_t vertex_count = object.vertices.size();
    for (const ac::Surface &surface : object.surfaces) {
        if ((surface.flags & ac::kSurfaceKindMask) != ac::kSurfacePolygon) continue;
        // Later code takes 2 from each face's size in unsigned arithmetic, so no face with fewer
        // than 3 references may get through.
        if (surface.ref_count < 3) continue;
        // The sum is made in 64 bits, so that a huge first_ref cannot wrap round to a small number
        // and pass.
        if (uint64_t(surface.first_ref) + surface.ref_count > object.refs.size()) {
            ++bad;
            continue;
        }
        const ac::SurfaceRef *refs = object.refs.data() + surface.first_ref;
        // One bad reference drops the whole surface. After this, the vertex ids are used as
        // indices without another check.
        if (std::any_of(refs, refs + surface.ref_count,
                        [&](const ac::SurfaceRef &r) { return r.vertex >= vertex_count; })) {
            ++bad;
            continue;
        }
        for (uint32_t k = 0; k < surface.ref_count; ++k) vertex_ids_.push_back(refs[k].vertex);
        starts_.push_back(static_cast<uint32_t>(vertex_ids_.size()));
        surfaces_.push_back(&surface);
        smooth_.push_back((surface.flags & ac::kSurfaceSmooth) != 0);
    }
    if (bad && notes) {
        notes->push_back(where(object) + ": " + std::to_string(bad) +
                         " surface(s) refer to vertices or references the object does not have; "
                         "left out");
    }
}

Box PolyConverter::convert(const ac::Object &object, const Transform &world, HostObject &out,
                           std::vector<std::string> *notes) {
    Box box;
    const size_t vertex_count = object.vertices.size();
    world_vertices_.resize(vertex_count);
    for (size_t i = 0; i < vertex_count; ++i) {
        const ac::Vec3 &v = object.vertices[i];
        const Vec3d p = world.apply_point({v.x, v.y, v.z});
        // The box takes in every vertex, used by a polygon or not, and in double precision, before
        // the rounding to float.
        box.add(p);
        world_vertices_[i] = {static_cast<float>(p.x), static_cast<float>(p.y),
                              static_cast<float>(p.z)};
    }

    select_faces(object, notes);
    const size_t face_count = surfaces_.size();

    // Face normals and triangles, in the object's own frame.
    face_normals_.resize(face_count);
    triangles_.clear();
    // A face of n corners gives n - 2 triangles. For a square and a triangle that is 7 - 2 * 2 = 3
    // triangles, so 9 indices.
    triangles_.reserve(3 * (vertex_ids_.size() - 2 * face_count));
    for (size_t f = 0; f < face_count; ++f) {
        const uint32_t begin = starts_[f], end = starts_[f + 1];
        points_.resize(end - begin);
        for (uint32_t k = begin; k < end; ++k) {
            const ac::Vec3 &v = object.vertices[vertex_ids_[k]];
            points_[k - begin] = {v.x, v.y, v.z};
        }
        const Vec3d newell = newell_normal(points_);
        face_normals_[f] = unit_or_zero(newell);
        const size_t first = triangles_.size();
        triangulator_.triangulate(points_, newell, triangles_);
        // The triangulator counts from 0 within the face's own points; adding begin turns that
        // into an entry of vertex_ids_. For a face that starts at 4, triangle 0 1 2 becomes 4 5 6.
        for (size_t t = first; t < triangles_.size(); ++t) triangles_[t] += begin;
    }

    const double crease =
        object.has_crease ? static_cast<double>(object.crease) : kDefaultCreaseDegrees;
    normals_.compute(PolygonFaces{vertex_ids_, starts_, face_normals_, smooth_},
                     static_cast<uint32_t>(vertex_count), crease, corner_normals_);

    // Everything of a corner but its position, per reference of each face.
    corner_templates_.resize(vertex_ids_.size());
    // Worked out once per reference because triangles share corners: a square has 4 references,
    // but its two triangles have 6 corners.
    for (size_t f = 0; f < face_count; ++f) {
        const ac::SurfaceRef *refs = object.refs.data() + surfaces_[f]->first_ref;
        for (uint32_t k = starts_[f]; k < starts_[f + 1]; ++k) {
            const ac::SurfaceRef &ref = refs[k - starts_[f]];
            const Vec3d n = unit_or_zero(world.apply_vector(corner_normals_[k]));
            corner_templates_[k] = HostCorner{0,
                                              0,
                                              0,
                                              ref.u,
                                              ref.v,
                                              static_cast<float>(n.x),
                                              static_cast<float>(n.y),
                                              static_cast<float>(n.z)};
        }
    }

    const size_t triangle_count = triangles_.size() / 3;
    // Room is added to what out already holds, because this method appends. An object converted a
    // second time must have its surfaces cleared first.
    out.corners.reserve(out.corners.size() + triangles_.size());
    out.surface_starts.reserve(out.surface_starts.size() + triangle_count);
    out.surface_sizes.reserve(out.surface_sizes.size() + triangle_count);
    out.surface_materials.reserve(out.surface_materials.size() + triangle_count);
    size_t saturated = 0;
    size_t t = 0;
    for (size_t f = 0; f < face_count; ++f) {
        const uint32_t material = surfaces_[f]->material;
        if (material > kMaxMaterial) ++saturated;
        // Clamped before the cast, which would otherwise turn 65536 into 0, a valid index of
        // another material.
        const auto host_material = static_cast<uint16_t>(std::min(material, kMaxMaterial));
        // t runs on through triangles_ across faces, so this count must match what the
        // triangulator gave for the face; otherwise later triangles would get the wrong surface's
        // material.
        const size_t face_triangles = starts_[f + 1] - starts_[f] - 2;
        for (size_t i = 0; i < face_triangles; ++i, ++t) {
            out.surface_starts.push_back(static_cast<uint32_t>(out.corners.size()));
            out.surface_sizes.push_back(3);
            out.surface_materials.push_back(host_material);
            for (size_t c = 0; c < 3; ++c) {
                // The entry leads to both halves of the corner: directly to its u v and normal,
                // and through vertex_ids_ to its position.
                const uint32_t entry = triangles_[3 * t + c];
                HostCorner corner = corner_templates_[entry];
                const std::array<float, 3> &position = world_vertices_[vertex_ids_[entry]];
                corner.x = position[0];
                corner.y = position[1];
                corner.z = position[2];
                out.corners.push_back(corner);
            }
        }
    }
    if (saturated && notes) {
        notes->push_back(where(object) + ": " + std::to_string(saturated) +
                         " surface(s) use a material index past 65535; given 65535");
    }
    return box;
}

// What the parallel pass leaves for each object, to be checked and merged in file order.
struct ObjectResult {
    // Each object has its own result, so threads working on different objects never write to the
    // same one.
    Box box;
    PoolEffect effect;
    std::vector<std::string> notes;
};

void clear_surfaces(HostObject &out) {
    out.corners.clear();
    out.surface_starts.clear();
    out.surface_sizes.clear();
    out.surface_materials.clear();
}

// Converts every object's polygons. One triangulator's pool of steps carries from each object to
// the next; with several threads each object starts from an empty pool, and the serial pass after
// it redoes, from the pool it would have had, any object whose polygons ran the pool dry. So the
// result is the same for every thread count.
void convert_objects(const ac::Scene &scene, const std::vector<Transform> &world, HostScene &host,
                     std::vector<ObjectResult> &results, bool keep_notes, unsigned threads) {
    const size_t count = scene.objects.size();
    auto notes_of = [&](size_t i) { return keep_notes ? &results[i].notes : nullptr; };
    // Here the converter's pool simply carries over from object to object, so effect stays unset
    // and no second pass is needed.
    if (threads <= 1 || count <= 1) {
        PolyConverter converter;
        for (size_t i = 0; i < count; ++i)
            results[i].box =
                converter.convert(scene.objects[i], world[i], *host.objects[i], notes_of(i));
        return;
    }
    threads = static_cast<unsigned>(std::min<size_t>(threads, count));
    // One converter per worker, since its scratch arrays and triangulator cannot be shared between
    // threads.
    std::vector<PolyConverter> converters(threads);
    // Aims at about 16 blocks per thread: 1000 objects on 4 threads give blocks of 15. With few
    // objects the division gives 0, which is raised to 1.
    const size_t grain = std::max<size_t>(1, count / (size_t(threads) * 16));
    parallel_for(count, grain, threads, [&](unsigned worker, size_t begin, size_t end) {
        PolyConverter &converter = converters[worker];
        for (size_t i = begin; i < end; ++i) {
            // Starting from an empty pool makes the recorded effect depend on this object alone,
            // not on which objects the worker had before.
            converter.triangulator().start_run(0);
            results[i].box =
                converter.convert(scene.objects[i], world[i], *host.objects[i], notes_of(i));
            results[i].effect = converter.triangulator().run_effect();
        }
    });

    PolyConverter &redo = converters[0];
    // Begins with the pool of a fresh triangulator, just as the single-threaded path does.
    int64_t pool = static_cast<int64_t>(Triangulator().pool());
    for (size_t i = 0; i < count; ++i) {
        const PoolEffect &effect = results[i].effect;
        if (!effect.ran_dry) {
            // An object that managed with an empty pool needs no second run, so only its effect on
            // the pool is replayed. With a pool of 100, a gain of 30 and a ceiling of 120, the
            // next object finds 120.
            pool = std::min(pool + effect.gain, effect.ceiling);
            continue;
        }
        clear_surfaces(*host.objects[i]);
        // The second conversion reports its problems again, so the first run's notes must go or
        // they would appear twice.
        results[i].notes.clear();
        redo.triangulator().start_run(static_cast<size_t>(pool));
        results[i].box = redo.convert(scene.objects[i], world[i], *host.objects[i], notes_of(i));
        pool = static_cast<int64_t>(redo.triangulator().pool());
    }
}

}  // namespace

HostScene scene_from_ac(const ac::Scene &scene, std::vector<std::string> *notes, unsigned threads) {
    threads = resolve_threads(threads);
    HostScene host;
    host.default_material = fallback_material();
    host.palette.reserve(scene.materials.size());
    for (const ac::Material &m : scene.materials) host.palette.push_back(host_material(m));

    const size_t count = scene.objects.size();
    std::vector<Transform> world(count);
    // The default of 0 is what hangs a misplaced object under the top object.
    std::vector<size_t> parent(count, 0);
    std::vector<uint8_t> misplaced(count, 0);  // parent link that does not point back
    std::unordered_map<std::string, int> texture_ids;
    host.objects.reserve(count);

    // Parents come before their children, so one pass down the array composes the transforms.
    for (size_t i = 0; i < count; ++i) {
        const ac::Object &object = scene.objects[i];
        host.objects.push_back(std::make_unique<HostObject>());
        HostObject &out = *host.objects.back();
        out.type = host_type(object.kind);
        out.has_name = object.has_name;
        out.name = object.name;
        out.num_vertices = static_cast<int>(std::min<size_t>(object.vertices.size(), INT_MAX));
        if (object.has_texture) {
            // The table's size before insertion is the index a new name would get; a known name
            // keeps its old one. Names a, b, a give 0, 1, 0.
            const auto [it, added] =
                texture_ids.try_emplace(object.texture, static_cast<int>(host.textures.size()));
            if (added) host.textures.push_back(object.texture);
            out.texture_index = it->second;
        }

        Transform outer;
        if (i > 0) {
            // The parent's transform and host object must already exist at this point, which holds
            // only for a smaller index. This also rules out cycles.
            if (object.parent < 0 || size_t(object.parent) >= i)
                misplaced[i] = 1;
            else
                parent[i] = size_t(object.parent);
            outer = world[parent[i]];
            host.objects[parent[i]]->children.push_back(&out);
        }
        world[i] = compose(outer, object.rot, object.loc);
    }

    // Sized in full beforehand, so that threads can fill their elements without the vector moving.
    std::vector<ObjectResult> results(count);
    convert_objects(scene, world, host, results, notes != nullptr, threads);
    if (notes) {
        // Merging by index keeps the notes in file order, whichever thread finished first.
        for (size_t i = 0; i < count; ++i) {
            if (misplaced[i]) {
                notes->push_back(where(scene.objects[i]) +
                                 ": its parent is not an earlier object; put under the top "
                                 "object");
            }
            for (std::string &note : results[i].notes) notes->push_back(std::move(note));
        }
    }

    // Centres: the own box, else the subtree's (children follow their parent, so walking back
    // has every subtree complete before its root), else the world origin.
    std::vector<Box> boxes(count);
    for (size_t i = 0; i < count; ++i) boxes[i] = results[i].box;
    // A separate copy, because the choice of centre below must still know whether an object has a
    // box of its own.
    std::vector<Box> subtree = boxes;
    // Stops after index 1, as the top object has no parent to add to. With 3 objects it visits 2,
    // then 1; with none or one the body never runs.
    for (size_t i = count; i-- > 1;) subtree[parent[i]].add(subtree[i]);
    for (size_t i = 0; i < count; ++i) {
        // An object's own box wins even when its children reach beyond it.
        const Vec3d c = !boxes[i].empty()     ? boxes[i].centre()
                        : !subtree[i].empty() ? subtree[i].centre()
                                              : world[i].t;
        host.objects[i]->centre =
            HostPoint3{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
    }
    // The children lists point at separately allocated objects, so they stay valid when the scene
    // is moved to the caller.
    return host;
}
