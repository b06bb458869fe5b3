// format_fixed6 against the exact reference of tests/support/exact_fixed6.h, on the input's bytes
// read as a double and as a float widened to double; and format_fixed6_float against format_fixed6.
#include <cstdint>
#include <cstring>
#include <string>

#include "export/number_format.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/exact_fixed6.h"

namespace {

void check(double value) {
    char out[kMaxFixed6Length + 1];
    const size_t length = format_fixed6(value, out);
    FUZZ_CHECK(length <= kMaxFixed6Length, std::to_string(length));
    const std::string actual(out, length), expected = reference_fixed6(value);
    char bits[32];
    std::snprintf(bits, sizeof bits, "%a", value);
    FUZZ_CHECK(actual == expected,
               std::string(bits) + ": got " + actual + ", expected " + expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        check(value);
    }
    if (size >= sizeof(float)) {
        float value;
        std::memcpy(&value, data + (size >= 12 ? 8 : 0), sizeof value);
        check(static_cast<double>(value));
        // The float path writes what the double path writes for the widened value.
        char wide[kMaxFixed6Length + 1], narrow[kMaxFixed6Length + 1];
        const std::string a(wide, format_fixed6(static_cast<double>(value), wide));
        const std::string b(narrow, format_fixed6_float(value, narrow));
        FUZZ_CHECK(a == b, "float path " + b + ", double path " + a);
    }
    return 0;
}
