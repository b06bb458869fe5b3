// Numbers in text fields: decimal floats and whole numbers, with an optional leading '+'.
#pragma once

#include <cstdint>
#include <string_view>

namespace text {

enum class NumberStatus { ok, not_a_number, out_of_range };

// The whole field as a float, rounded once from the decimal text. nan, inf and -inf read as
// such; a value too small for a float reads as zero; one too large for a float (or too small
// even for a double) is out of range.
NumberStatus parse_float(std::string_view field, float &out);

// The same reading by the standard library's from_chars alone, without parse_float's shortcut
// for short decimals: what parse_float falls back to, and the reference the shortcut must match.
NumberStatus parse_float_by_library(std::string_view field, float &out);

// The whole field as a whole number.
NumberStatus parse_int(std::string_view field, int64_t &out);

inline bool is_number(std::string_view field) {
    float ignored = 0;
    return parse_float(field, ignored) == NumberStatus::ok;
}

}  // namespace text
