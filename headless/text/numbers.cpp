#include "headless/text/numbers.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace text {
namespace {

// from_chars takes no leading '+', but files have them.
std::string_view without_plus(std::string_view field) {
    if (field.size() > 1 && field[0] == '+' && field[1] != '+' && field[1] != '-') {
        field.remove_prefix(1);
    }
    return field;
}

// The powers of ten that a double holds exactly: 5^22 is below 2^53.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr int kMaxDigits = 19;  // 10^19 - 1 fits in 64 bits
constexpr int kMaxExponentDigits = 4;
constexpr size_t kMaxShortField = 64;  // so that no count below can overflow

// A double has 29 more fraction bits than a float. Within a binade the low 29 bits of a double
// say where it lies between two neighbouring floats; 2^28 is the point halfway between them.
constexpr uint64_t kBelowFloatMask = (uint64_t{1} << 29) - 1;
constexpr uint64_t kHalfway = uint64_t{1} << 28;
// The double computed below is within 3 units in its last place of the decimal value (two
// roundings, each at most half a unit of the result's size relative to it). A double further
// than this from every halfway point rounds to the same float as the decimal value itself.
constexpr uint64_t kHalfwayMargin = 8;

// Digits, as "-12.3456", ".5", "1" or "2.5e-3": reads the digits into w and the position of the
// point into the power q of the value w * 10^q. False for anything else: more digits than 64
// bits hold, a long exponent, nan, inf, stray text.
bool split_decimal(std::string_view field, bool &negative, uint64_t &w, int &q) {
    if (field.size() > kMaxShortField) return false;
    const char *p = field.data();
    const char *const end = p + field.size();
    if (p == end) return false;
    negative = *p == '-';
    p += negative || *p == '+';
    w = 0;
    const char *const first = p;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) {
        w = w * 10 + static_cast<unsigned>(*p - '0');
    }
    int scale = 0;
    const bool has_point = p != end && *p == '.';
    if (has_point) {
        const char *const fraction = ++p;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) {
            w = w * 10 + static_cast<unsigned>(*p - '0');
        }
        scale = static_cast<int>(fraction - p);
    }
    // Leading zeros count too: with no more digits than this, w cannot have wrapped.
    const long digit_count = (p - first) - has_point;
    if (digit_count == 0 || digit_count > kMaxDigits) return false;
    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative_exponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char *const digits = p;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) {
            if (p - digits == kMaxExponentDigits) return false;  // before the int could overflow
            exponent = exponent * 10 + (*p - '0');
        }
        if (p == digits) return false;
        if (negative_exponent) exponent = -exponent;
    }
    q = scale + exponent;
    return p == end;
}

// The correctly rounded float of the short decimals that files are made of, with no call into
// the library: false where this cannot be sure, and the caller reads the field in full.
bool parse_short_decimal(std::string_view field, float &out) {
    bool negative = false;
    uint64_t w = 0;
    int q = 0;
    if (!split_decimal(field, negative, w, q)) return false;
    float magnitude = 0;
    if (w != 0) {
        if (q < -kMaxExactPower || q > kMaxExactPower) return false;
        // From 1e-22 up: far inside the floats' normal range at the bottom; stop well short of
        // FLT_MAX at the top.
        double value = static_cast<double>(w);
        value = q < 0 ? value / kExactPowers[-q] : value * kExactPowers[q];
        if (value >= 0x1p127) return false;
        const uint64_t below_float = std::bit_cast<uint64_t>(value) & kBelowFloatMask;
        if (below_float + kHalfwayMargin - kHalfway <= 2 * kHalfwayMargin) return false;
        magnitude = static_cast<float>(value);
    }
    // The sign as a bit, so that random signs cost no mispredicted branch.
    out = std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | static_cast<uint32_t>(negative)
                                                                        << 31);
    return true;
}

}  // namespace

NumberStatus parse_float(std::string_view field, float &out) {
    if (parse_short_decimal(field, out)) return NumberStatus::ok;
    return parse_float_by_library(field, out);
}

NumberStatus parse_float_by_library(std::string_view field, float &out) {
    field = without_plus(field);
    const char *const last = field.data() + field.size();
    const auto [end, error] = std::from_chars(field.data(), last, out);
    if (end != last || error == std::errc::invalid_argument) return NumberStatus::not_a_number;
    if (error == std::errc()) return NumberStatus::ok;
    double wide = 0;
    if (std::from_chars(field.data(), last, wide).ec != std::errc() || std::fabs(wide) > FLT_MAX) {
        return NumberStatus::out_of_range;
    }
    out = static_cast<float>(wide);
    return NumberStatus::ok;
}

NumberStatus parse_int(std::string_view field, int64_t &out) {
    field = without_plus(field);
    const char *const last = field.data() + field.size();
    const auto [end, error] = std::from_chars(field.data(), last, out);
    if (end != last || error == std::errc::invalid_argument) return NumberStatus::not_a_number;
    return error == std::errc() ? NumberStatus::ok : NumberStatus::out_of_range;
}

}  // namespace text
