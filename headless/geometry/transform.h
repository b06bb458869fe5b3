// Double-precision vectors and the affine transforms that place an object's vertices in its
// parent's frame (x' = R x + loc, R given row by row).
#pragma once

#include <cmath>

struct Vec3d {
    double x = 0, y = 0, z = 0;

    friend Vec3d operator+(const Vec3d &a, const Vec3d &b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend Vec3d operator-(const Vec3d &a, const Vec3d &b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend Vec3d operator*(const Vec3d &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(const Vec3d &a, const Vec3d &b) = default;
};

inline double dot(const Vec3d &a, const Vec3d &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3d cross(const Vec3d &a, const Vec3d &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline bool is_finite(const Vec3d &a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// a scaled to unit length, or (0,0,0) when a has no direction: zero, NaN or infinite.
Vec3d unit_or_zero(const Vec3d &a);

struct Transform {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major linear part
    Vec3d t;                                    // translation

    Vec3d apply_point(const Vec3d &p) const { return apply_vector(p) + t; }
    Vec3d apply_vector(const Vec3d &v) const {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
};

// The transform to the parent's outer frame of a child placed by rot (rows) and loc in the
// parent's frame: parent(rot * p + loc).
Transform compose(const Transform &parent, const float rot[9], const float loc[3]);
