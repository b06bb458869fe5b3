/*
 * Turns face normals into one normal per polygon corner, in passes over shared scratch arrays.
 * Smoothing faces are counted and bucketed per vertex, and each bucket is merged into groups of
 * equal normals. The last loop sums the groups within the crease angle, or takes a ready average
 * at crowded vertices. It reads offsets_ and cursor_ as the earlier passes left them, so their
 * order is fixed.
 */
#include "headless/geometry/normals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kNoFace = UINT32_MAX;
constexpr uint32_t kTooManyGroups = UINT32_MAX;  // group count of a vertex past the limit

// Lets normals exactly at the crease angle (a cube's 90 degrees at crease 90) count as within it.
constexpr double kCreaseSlack = 1e-9;

}  // namespace

double crease_cosine(double crease_degrees) {
    // This comes before the clamp, which would let NaN through because comparisons with NaN are
    // false.
    if (std::isnan(crease_degrees)) crease_degrees = kDefaultCreaseDegrees;
    crease_degrees = std::clamp(crease_degrees, 0.0, 180.0);
    return std::cos(crease_degrees * std::numbers::pi / 180.0);
}

void CornerNormals::compute(const PolygonFaces &faces, uint32_t vertex_count, double crease_degrees,
                            std::vector<Vec3d> &corner_normals) {
    const size_t face_count = faces.normals.size();
    corner_normals.resize(faces.vertex_ids.size());
    auto smoothing = [&](size_t f) { return faces.smooth[f] && faces.normals[f] != Vec3d{}; };

    // Visits each smoothing face once per vertex it uses (a face may name a vertex twice).
    auto each_smoothing_face_vertex = [&](auto &&visit) {
        last_face_.assign(vertex_count, kNoFace);
        for (size_t f = 0; f < face_count; ++f) {
            if (!smoothing(f)) continue;
            for (uint32_t k = faces.starts[f]; k < faces.starts[f + 1]; ++k) {
                const uint32_t v = faces.vertex_ids[k];
                // Faces come in ascending order, so the last one seen at a vertex is enough to
                // catch a repeat.
                if (last_face_[v] == f) continue;
                last_face_[v] = static_cast<uint32_t>(f);
                visit(static_cast<uint32_t>(f), v);
            }
        }
    };

    // The faces around each vertex, in one array: counted first, then filled.
    offsets_.assign(size_t(vertex_count) + 1, 0);
    // Counting one slot up lets the running sum yield start positions: counts 2, 0, 3 give offsets
    // 0, 2, 2, 5.
    each_smoothing_face_vertex([&](uint32_t, uint32_t v) { ++offsets_[v + 1]; });
    for (uint32_t v = 0; v < vertex_count; ++v) offsets_[v + 1] += offsets_[v];
    groups_.resize(offsets_[vertex_count]);
    cursor_.assign(offsets_.begin(), offsets_.end() - 1);
    each_smoothing_face_vertex([&](uint32_t f, uint32_t v) {
        groups_[cursor_[v]++] = Group{f, 1};
    });

    // Merge each vertex's faces into groups of equal normals, in place; cursor_ becomes the
    // vertex's group count.
    for (uint32_t v = 0; v < vertex_count; ++v) {
        const uint32_t begin = offsets_[v], end = offsets_[v + 1];
        uint32_t count = 0;
        uint32_t j = begin;
        for (; j < end; ++j) {
            const Vec3d &normal = faces.normals[groups_[j].face];
            uint32_t g = begin;
            while (g < begin + count && faces.normals[groups_[g].face] != normal) ++g;
            if (g < begin + count) {
                ++groups_[g].count;
            } else if (count < kMaxDistinctNormalsPerVertex) {
                // Writing in place loses nothing: each group has used up at least one entry
                // already read, so this slot is never past j.
                groups_[begin + count++] = groups_[j];
            } else {
                break;
            }
        }
        cursor_[v] = count;
        if (j == end) continue;
        // Reached only when a vertex has more distinct normals than the limit. The groups cover
        // the entries before j, weighted by count, and those from j on are still unmerged, so the
        // two sums add each face once.
        Vec3d sum;
        for (uint32_t g = begin; g < begin + count; ++g) {
            sum = sum + faces.normals[groups_[g].face] * groups_[g].count;
        }
        for (; j < end; ++j) sum = sum + faces.normals[groups_[j].face];
        // This array only grows and may hold values of earlier objects, but it is read only at
        // vertices marked kTooManyGroups.
        if (average_.size() < vertex_count) average_.resize(vertex_count);
        average_[v] = unit_or_zero(sum);
        cursor_[v] = kTooManyGroups;
    }

    const double min_cosine = crease_cosine(crease_degrees) - kCreaseSlack;
    for (size_t f = 0; f < face_count; ++f) {
        const Vec3d &own = faces.normals[f];
        const bool smooth = smoothing(f);
        for (uint32_t k = faces.starts[f]; k < faces.starts[f + 1]; ++k) {
            Vec3d normal = own;
            if (smooth) {
                const uint32_t v = faces.vertex_ids[k];
                Vec3d sum;
                if (cursor_[v] == kTooManyGroups) {
                    sum = average_[v];
                } else {
                    for (uint32_t g = offsets_[v]; g < offsets_[v] + cursor_[v]; ++g) {
                        const Vec3d &other = faces.normals[groups_[g].face];
                        // At a cube corner with crease 90, the other two normals have dot 0 with
                        // own and pass, so the sum (1,1,1) becomes about 0.577 per axis.
                        if (dot(own, other) >= min_cosine) sum = sum + other * groups_[g].count;
                    }
                }
                normal = unit_or_zero(sum);
                if (normal == Vec3d{}) normal = own;
            }
            corner_normals[k] = normal;
        }
    }
}
