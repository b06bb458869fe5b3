#include "headless/geometry/triangulate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kConvex = 1;   // turns the polygon's way, strictly
constexpr uint8_t kRemoved = 2;  // clipped off
constexpr uint8_t kListed = 4;   // has an entry in reflex_
constexpr uint8_t kQueued = 8;   // waits in queue_ to be tested as an ear

// Up to this many reflex corners a plain scan of them is cheaper than the z-order.
constexpr size_t kZOrderMinReflex = 32;
constexpr uint32_t kNone = UINT32_MAX;
// Clips of a corner that is not an ear, other than flat ones, before the fan takes over.
constexpr size_t kMaxForcedClips = 4;

// The bits of v spread to the even bit positions.
uint32_t spread_bits(uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

double orient(const Point2d &a, const Point2d &b, const Point2d &c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

void emit(std::vector<uint32_t> &out, uint32_t a, uint32_t b, uint32_t c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// Triangles (0, i, i + 1) over a whole polygon of n corners.
void fan_all(size_t n, std::vector<uint32_t> &out) {
    for (uint32_t i = 1; i + 1 < n; ++i) emit(out, 0, i, i + 1);
}

// Triangles (first, b, next of b) along the ring that starts at first.
void fan(const std::vector<uint32_t> &next, uint32_t first, std::vector<uint32_t> &out) {
    for (uint32_t b = next[first]; next[b] != first; b = next[b]) emit(out, first, b, next[b]);
}

}  // namespace

Vec3d newell_normal(std::span<const Vec3d> points) {
    Vec3d normal;
    const size_t n = points.size();
    if (n < 3) return normal;
    // Relative to the first corner, which keeps far-from-origin polygons precise.
    const Vec3d origin = points[0];
    for (size_t i = 0; i < n; ++i) {
        const Vec3d a = points[i] - origin;
        const Vec3d b = points[i + 1 < n ? i + 1 : 0] - origin;
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    return normal;
}

void Triangulator::start_run(size_t pool) {
    pool_ = pool;
    effect_ = PoolEffect{};
}

void Triangulator::triangulate(std::span<const Vec3d> points, const Vec3d &normal,
                               std::vector<uint32_t> &out) {
    const size_t n = points.size();
    if (n < 3) return;
    const size_t capped = std::min(pool_, kEarClipSharedWork);
    pool_ = capped + kEarClipWorkPerCorner * n;
    split(points, normal, out);
    // The polygon maps a pool p to min(p, cap) + change; compose that onto the run's effect.
    const int64_t change = static_cast<int64_t>(pool_) - static_cast<int64_t>(capped);
    effect_.gain += change;
    effect_.ceiling = std::min(effect_.ceiling, static_cast<int64_t>(kEarClipSharedWork)) + change;
    if (pool_ == 0) effect_.ran_dry = true;
}

void Triangulator::split(std::span<const Vec3d> points, const Vec3d &normal,
                         std::vector<uint32_t> &out) {
    const size_t n = points.size();
    if (n == 3) return emit(out, 0, 1, 2);
    if (n > kEarClipMaxCorners) return fan_all(n, out);
    // An orthonormal basis (u, v) of the plane with u x v = normal, so that the projection runs
    // counter-clockwise where the polygon does around its normal.
    Vec3d w = unit_or_zero(normal);
    if (w == Vec3d{}) w = {0, 0, 1};
    const Vec3d axis = std::abs(w.x) < 0.5 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
    const Vec3d u = unit_or_zero(cross(axis, w));
    const Vec3d v = cross(w, u);
    projected_.resize(n);
    const Vec3d origin = points[0];
    for (size_t i = 0; i < n; ++i) {
        const Vec3d d = points[i] - origin;
        projected_[i] = {dot(d, u), dot(d, v)};
    }
    ear_clip(projected_, out);
}

double Triangulator::turn(std::span<const Point2d> points, uint32_t corner) const {
    return orientation_ * orient(points[prev_[corner]], points[corner], points[next_[corner]]);
}

void Triangulator::ear_clip(std::span<const Point2d> points, std::vector<uint32_t> &out) {
    const size_t n = points.size();
    double area2 = 0;
    for (size_t i = 1; i + 1 < n; ++i) area2 += orient(points[0], points[i], points[i + 1]);
    orientation_ = area2 < 0 ? -1 : 1;

    prev_.resize(n);
    next_.resize(n);
    state_.assign(n, 0);
    reflex_.clear();
    stale_reflex_ = 0;
    for (size_t i = 0; i < n; ++i) {
        prev_[i] = static_cast<uint32_t>(i == 0 ? n - 1 : i - 1);
        next_[i] = static_cast<uint32_t>(i + 1 < n ? i + 1 : 0);
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (turn(points, i) > 0) {
            state_[i] = kConvex;
        } else {
            state_[i] = kListed;
            reflex_.push_back(i);
        }
    }
    build_z_order(points);

    // Candidates in a queue: at first every corner in ring order, then the two neighbours of each
    // clipped ear, the only corners whose ear status a clip changes in a simple polygon.
    queue_.clear();
    for (uint32_t i = 0; i < n; ++i) {
        queue_.push_back(i);
        state_[i] |= kQueued;
    }
    auto enqueue = [&](uint32_t c) {
        if (state_[c] & kQueued) return;
        state_[c] |= kQueued;
        queue_.push_back(c);
    };
    size_t head = 0;
    size_t remaining = n;
    size_t &budget = pool_;
    bool rescanned = false;  // every corner was queued again, and no ear came since
    size_t forced_clips = 0;
    uint32_t live = 0;  // a corner not yet clipped
    // Clips corner c; its neighbours may have become ears, so they are looked at again.
    auto clip_and_requeue = [&](uint32_t c) {
        const uint32_t before = prev_[c], after = next_[c];
        clip(points, c, out);
        --remaining;
        live = after;
        rescanned = false;
        enqueue(before);
        enqueue(after);
    };
    while (remaining > 3 && budget > 0) {
        --budget;
        if (head == queue_.size()) {
            queue_.clear();
            head = 0;
            if (!rescanned) {
                // Out of candidates: in a self-intersecting polygon a clip can make ears far
                // away, so look at every corner again once.
                uint32_t c = live;
                do {
                    enqueue(c);
                    c = next_[c];
                } while (c != live);
                budget -= std::min(budget, remaining);
                rescanned = true;
                continue;
            }
            // No ear anywhere: degenerate or self-intersecting. Clip a flat corner, which loses
            // no area, or else a convex one, or else any, and carry on; after a few clips of
            // the latter kinds the polygon is surely self-intersecting, and the fan ends it.
            uint32_t pick = live, convex = UINT32_MAX;
            uint32_t c = live;
            for (size_t k = 0; k < remaining && budget > 0; ++k, c = next_[c], --budget) {
                const double t = turn(points, c);
                if (t == 0) {
                    pick = c;
                    convex = UINT32_MAX;
                    break;
                }
                if (convex == UINT32_MAX && t > 0) convex = c;
            }
            if (convex != UINT32_MAX) pick = convex;
            if (turn(points, pick) != 0 && ++forced_clips > kMaxForcedClips) break;
            clip_and_requeue(pick);
            continue;
        }
        const uint32_t c = queue_[head++];
        state_[c] &= static_cast<uint8_t>(~kQueued);
        if ((state_[c] & kRemoved) || !is_ear(points, c, budget)) continue;
        const uint32_t after = next_[c];
        clip_and_requeue(c);
        // Passing over the next corner, instead of clipping it right away, spreads the clips
        // around the ring rather than fanning from one corner, which keeps the triangles fuller.
        if (head < queue_.size() && queue_[head] == after) {
            queue_.push_back(after);
            ++head;
        }
    }
    fan(next_, live, out);
}

void Triangulator::build_z_order(std::span<const Point2d> points) {
    use_z_order_ = false;
    const size_t n = points.size();
    if (reflex_.size() <= kZOrderMinReflex) return;
    double min_x = points[0][0], max_x = min_x, min_y = points[0][1], max_y = min_y;
    for (const Point2d &p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
        min_x = std::min(min_x, p[0]);
        max_x = std::max(max_x, p[0]);
        min_y = std::min(min_y, p[1]);
        max_y = std::max(max_y, p[1]);
    }
    const double extent = std::max(max_x - min_x, max_y - min_y);
    z_scale_ = 65535 / extent;
    if (!(extent > 0) || !std::isfinite(extent) || !std::isfinite(z_scale_)) return;
    use_z_order_ = true;
    z_x_ = min_x;
    z_y_ = min_y;
    z_.resize(n);
    for (size_t i = 0; i < n; ++i) z_[i] = z_code(points[i][0], points[i][1]);
    z_sorted_.resize(n);
    for (uint32_t i = 0; i < n; ++i) z_sorted_[i] = i;
    std::sort(z_sorted_.begin(), z_sorted_.end(),
              [&](uint32_t i, uint32_t j) { return z_[i] < z_[j]; });
    prev_z_.resize(n);
    next_z_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t k = z_sorted_[i];
        prev_z_[k] = i > 0 ? z_sorted_[i - 1] : kNone;
        next_z_[k] = i + 1 < n ? z_sorted_[i + 1] : kNone;
    }
}

uint32_t Triangulator::z_code(double x, double y) const {
    auto cell = [&](double c) {
        return static_cast<uint32_t>(std::clamp(c * z_scale_, 0.0, 65535.0));
    };
    return spread_bits(cell(x - z_x_)) | (spread_bits(cell(y - z_y_)) << 1);
}

// Whether corner k lies in or on the ear at corner.
bool Triangulator::blocks(std::span<const Point2d> points, uint32_t k, uint32_t corner) const {
    // Only corners that are not strictly convex can lie inside an ear of a simple polygon.
    if (state_[k] & (kConvex | kRemoved)) return false;
    const uint32_t ia = prev_[corner], ic = next_[corner];
    if (k == ia || k == corner || k == ic) return false;
    const Point2d &a = points[ia], &b = points[corner], &c = points[ic], &q = points[k];
    // A copy of one of the ear's own corners does not block it.
    if (q == a || q == b || q == c) return false;
    return orientation_ * orient(a, b, q) >= 0 && orientation_ * orient(b, c, q) >= 0 &&
           orientation_ * orient(c, a, q) >= 0;
}

bool Triangulator::is_ear(std::span<const Point2d> points, uint32_t corner, size_t &budget) {
    if (!(state_[corner] & kConvex)) return false;
    const Point2d &a = points[prev_[corner]], &b = points[corner], &c = points[next_[corner]];
    const double min_x = std::min({a[0], b[0], c[0]}), max_x = std::max({a[0], b[0], c[0]});
    const double min_y = std::min({a[1], b[1], c[1]}), max_y = std::max({a[1], b[1], c[1]});
    auto blocked = [&](uint32_t k) {
        const Point2d &q = points[k];
        if (q[0] < min_x || q[0] > max_x || q[1] < min_y || q[1] > max_y) return false;
        return blocks(points, k, corner);
    };
    // Running out of steps counts as blocked.
    auto any_reflex_blocks = [&] {
        for (const uint32_t k : reflex_) {
            if (budget == 0) return true;
            --budget;
            if (blocked(k)) return true;
        }
        return false;
    };
    if (!use_z_order_ || reflex_.size() <= kZOrderMinReflex) return !any_reflex_blocks();

    // Every corner inside the ear's box has a z-order between those of the box's corners.
    const uint32_t z_min = z_code(min_x, min_y), z_max = z_code(max_x, max_y);
    for (uint32_t k = prev_z_[corner]; k != kNone && z_[k] >= z_min; k = prev_z_[k]) {
        if (budget == 0) return false;
        --budget;
        if (blocked(k)) return false;
    }
    for (uint32_t k = next_z_[corner]; k != kNone && z_[k] <= z_max; k = next_z_[k]) {
        if (budget == 0) return false;
        --budget;
        if (blocked(k)) return false;
    }
    return true;
}

void Triangulator::clip(std::span<const Point2d> points, uint32_t corner,
                        std::vector<uint32_t> &out) {
    const uint32_t before = prev_[corner], after = next_[corner];
    emit(out, before, corner, after);
    next_[before] = after;
    prev_[after] = before;
    if ((state_[corner] & (kListed | kConvex)) == kListed) ++stale_reflex_;
    state_[corner] |= kRemoved;
    if (use_z_order_) {
        if (prev_z_[corner] != kNone) next_z_[prev_z_[corner]] = next_z_[corner];
        if (next_z_[corner] != kNone) prev_z_[next_z_[corner]] = prev_z_[corner];
    }
    update_corner(points, before);
    update_corner(points, after);
    if (stale_reflex_ > 32 && stale_reflex_ * 2 > reflex_.size()) compact_reflex();
}

void Triangulator::update_corner(std::span<const Point2d> points, uint32_t corner) {
    const bool was_convex = state_[corner] & kConvex;
    const bool convex = turn(points, corner) > 0;
    if (convex == was_convex) return;
    const bool listed = state_[corner] & kListed;
    if (convex) {
        state_[corner] |= kConvex;
        if (listed) ++stale_reflex_;
    } else {
        state_[corner] &= static_cast<uint8_t>(~kConvex);
        if (listed) {
            --stale_reflex_;
        } else {
            state_[corner] |= kListed;
            reflex_.push_back(corner);
        }
    }
}

void Triangulator::compact_reflex() {
    size_t kept = 0;
    for (const uint32_t k : reflex_) {
        if (state_[k] & (kConvex | kRemoved)) {
            state_[k] &= static_cast<uint8_t>(~kListed);
        } else {
            reflex_[kept++] = k;
        }
    }
    reflex_.resize(kept);
    stale_reflex_ = 0;
}
