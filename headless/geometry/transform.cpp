#include "headless/geometry/transform.h"

#include <algorithm>

Vec3d unit_or_zero(const Vec3d &a) {
    // Scale by the largest component first so that huge or tiny vectors neither overflow nor
    // underflow on the way to their length.
    const double largest = std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z)});
    if (!(largest > 0) || !std::isfinite(largest)) return {};
    const Vec3d scaled = a * (1.0 / largest);
    const double length = std::sqrt(dot(scaled, scaled));
    const Vec3d unit = scaled * (1.0 / length);
    return is_finite(unit) ? unit : Vec3d{};
}

Transform compose(const Transform &parent, const float rot[9], const float loc[3]) {
    Transform result;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            result.m[row * 3 + col] = parent.m[row * 3 + 0] * double(rot[0 * 3 + col]) +
                                      parent.m[row * 3 + 1] * double(rot[1 * 3 + col]) +
                                      parent.m[row * 3 + 2] * double(rot[2 * 3 + col]);
        }
    }
    result.t = parent.apply_point({double(loc[0]), double(loc[1]), double(loc[2])});
    return result;
}
