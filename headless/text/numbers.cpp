#include "headless/text/numbers.h"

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

}  // namespace

NumberStatus parse_float(std::string_view field, float &out) {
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
