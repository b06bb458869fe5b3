// format_fixed6 against the exact reference of tests/support/exact_fixed6.h, on the input's bytes
// read as a double and as a float widened to double.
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
    }
    return 0;
}
