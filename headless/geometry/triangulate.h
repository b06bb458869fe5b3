// Splits polygons into triangles by ear clipping in the polygon's own plane. Every polygon of
// n >= 3 corners gives exactly n - 2 triangles in its winding, whatever its shape.
//
// Ear clipping costs O(n^2) at worst, so its work is bounded. Work is counted in steps (one per
// ear candidate, or per corner looked at while testing one). Each polygon may spend
// kEarClipWorkPerCorner steps per corner, plus what earlier polygons of the same Triangulator left
// unspent, up to kEarClipSharedWork: a large concave polygon can use what small ones left, and the
// whole work stays linear in the input. A polygon of more than kEarClipMaxCorners corners, or what
// is left of one that spent its steps, is split as a fan from one corner: linear, and exact for
// convex polygons.
//
// Candidate ears wait in a queue: every corner at first, then the two neighbours of each clip.
// A polygon with many reflex corners also keeps its corners in z-order (a Morton curve over its
// box), so that testing an ear looks only at corners whose z-order falls within the ear's box.
// When no corner is an ear (degenerate or self-intersecting polygons), one is clipped anyway: a
// flat one if any (no area lost), else a convex one; after a few such clips the fan ends it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "headless/geometry/transform.h"

using Point2d = std::array<double, 2>;

inline constexpr size_t kEarClipMaxCorners = 65536;
inline constexpr size_t kEarClipWorkPerCorner = 24;
inline constexpr size_t kEarClipSharedWork = size_t(1) << 22;

// Newell's normal: twice the polygon's vector area, pointing to the side from which the corners
// run counter-clockwise. Exact for planar polygons, a best fit for the others.
Vec3d newell_normal(std::span<const Vec3d> points);

// How a run of polygons changed a Triangulator's pool of steps. A run that never ran dry takes
// the same steps from any larger start, so it gives the same triangles from any start at least
// its own, and leaves the pool at min(start + gain, ceiling). This lets objects be triangulated
// apart (each from an empty pool) and the one-pool-for-all results be reproduced exactly.
struct PoolEffect {
    int64_t gain = 0;
    int64_t ceiling = INT64_MAX;
    bool ran_dry = false;  // some polygon used up the pool: its triangles depend on the start
};

// Keeps its scratch space between polygons, so that triangulating many small polygons does not
// allocate. Callers reserve the output themselves.
class Triangulator {
public:
    // Starts a run: sets the pool of unspent steps and clears the run's effect.
    void start_run(size_t pool);
    size_t pool() const { return pool_; }
    const PoolEffect &run_effect() const { return effect_; }

    // Appends 3 * (n - 2) indices into points (nothing when n < 3), in the polygon's winding.
    // The polygon is projected onto the plane through it whose normal is given (normally its
    // Newell normal; a zero normal projects onto the xy plane).
    void triangulate(std::span<const Vec3d> points, const Vec3d &normal,
                     std::vector<uint32_t> &out);

private:
    void split(std::span<const Vec3d> points, const Vec3d &normal, std::vector<uint32_t> &out);
    void ear_clip(std::span<const Point2d> points, std::vector<uint32_t> &out);
    void build_z_order(std::span<const Point2d> points);
    uint32_t z_code(double x, double y) const;
    bool is_ear(std::span<const Point2d> points, uint32_t corner, size_t &budget);
    bool blocks(std::span<const Point2d> points, uint32_t k, uint32_t corner) const;
    void clip(std::span<const Point2d> points, uint32_t corner, std::vector<uint32_t> &out);
    void update_corner(std::span<const Point2d> points, uint32_t corner);
    void compact_reflex();
    double turn(std::span<const Point2d> points, uint32_t corner) const;

    std::vector<Point2d> projected_;
    std::vector<uint32_t> prev_, next_;
    std::vector<uint8_t> state_;        // kConvex, kRemoved, kListed, kQueued bits per corner
    std::vector<uint32_t> queue_;       // corners to test as ears
    std::vector<uint32_t> reflex_;      // corners that may block an ear; stale entries skipped
    size_t stale_reflex_ = 0;           // entries of reflex_ that are no longer reflex
    double orientation_ = 1;            // +1 counter-clockwise, -1 clockwise
    size_t pool_ = kEarClipSharedWork;  // steps left unspent
    PoolEffect effect_;                 // of the polygons since start_run

    // The corners not yet clipped, linked in z-order, when used.
    bool use_z_order_ = false;
    std::vector<uint32_t> z_, prev_z_, next_z_, z_sorted_;
    double z_x_ = 0, z_y_ = 0, z_scale_ = 0;
};
