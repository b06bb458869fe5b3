// The fixed-point formatter against an exact reference (tests/support/exact_fixed6.h): the exact
// decimal expansion that the C library prints with %.800e, rounded by decimal string arithmetic.
#include "export/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/exact_fixed6.h"

namespace {

std::string format(double value) {
    char out[kMaxFixed6Length + 1];
    const size_t length = format_fixed6(value, out);
    EXPECT_LE(length, static_cast<size_t>(kMaxFixed6Length));
    return std::string(out, length);
}

// Checks count values from make(random) against the reference, stopping at the first few faults.
template <typename Make>
void check_against_reference(long count, Make make) {
    std::mt19937_64 random(count);
    int faults = 0;
    for (long i = 0; i < count && faults < 5; ++i) {
        const double value = make(random);
        const std::string expected = reference_fixed6(value);
        const std::string actual = format(value);
        if (actual != expected) {
            ++faults;
            ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << " (" << value
                          << "): got " << actual << ", expected " << expected;
        }
    }
}

double from_bits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(NumberFormat, KnownValues) {
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {0.0, "0.000000"},
        {-0.0, "0.000000"},
        {1.0, "1.000000"},
        {-0.5, "-0.500000"},
        {-0.0000001, "-0.000000"},
        {0.0078125, "0.007813"},
        {1.0078125, "1.007813"},
        {-1.0078125, "-1.007813"},
        {0.0000005, "0.000000"},  // the nearest double lies below one half millionth
        {0.00000050000000000000001, "0.000000"},
        {1310161654251519.25, "1310161654251519.300000"},
        {12345678848.0078125, "12345678848.007813"},
        {123456.7890625, "123456.789063"},
        {3.4028234663852886e38, "340282346638528860000000000000000000000.000000"},
        {9999999999.9999995, "10000000000.000000"},
        {0.99999949999999999, "1.000000"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {DBL_TRUE_MIN, "0.000000"},
        {-DBL_MIN, "-0.000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(format(c.value), c.text) << c.value;
        EXPECT_EQ(reference_fixed6(c.value), c.text) << "reference, " << c.value;
    }
    EXPECT_EQ(format(DBL_MAX), reference_fixed6(DBL_MAX));
    EXPECT_EQ(format(DBL_MAX).size(), 316u);
}

TEST(NumberFormat, RandomBitPatterns) {
    check_against_reference(400000, [](std::mt19937_64 &r) {
        double v;
        do v = from_bits(r());
        while (std::isnan(v));
        return v;
    });
}

TEST(NumberFormat, RandomFloatsAndTheirArithmetic) {
    auto random_float = [](std::mt19937_64 &r) {
        // Magnitudes from 2^-40 to 2^50, both signs, every mantissa.
        const uint32_t exponent = 87 + static_cast<uint32_t>(r() % 90);
        uint32_t bits = (exponent << 23) | static_cast<uint32_t>(r() & 0x7fffff);
        if (r() & 1) bits |= 0x80000000u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    check_against_reference(1000000, [&](std::mt19937_64 &r) {
        const float a = random_float(r), b = random_float(r);
        switch (r() % 3) {
            case 0:
                return static_cast<double>(a);
            case 1:
                return static_cast<double>(a) - static_cast<double>(b);
            default:
                return 1.0 - static_cast<double>(a);
        }
    });
}

// Values whose exact expansion ends in a 5 at the 18th significant digit or at the seventh
// decimal, where the two roundings decide.
TEST(NumberFormat, Ties) {
    check_against_reference(500000, [](std::mt19937_64 &r) {
        switch (r() % 3) {
            case 0:
                return (1e15 + static_cast<double>(r() % 1000000000000000ull)) + 0.25;
            case 1:
                return static_cast<double>(r() % (1ull << 53)) /
                       static_cast<double>(1 << (r() % 12));
            default:
                return static_cast<double>(r() % (1ull << 40)) / 128.0;
        }
    });
}

// Doubles next to the midpoints between two millionths, where the rounding at the 17th digit can
// carry into the sixth decimal.
TEST(NumberFormat, NextToMillionthMidpoints) {
    check_against_reference(1000000, [](std::mt19937_64 &r) {
        const double scale = std::pow(10.0, static_cast<double>(r() % 17));
        const double millionths = std::floor(static_cast<double>(r() % (1ull << 52)) / scale);
        double v = (millionths + 0.5) / 1e6;
        for (int steps = static_cast<int>(r() % 9) - 4; steps != 0; steps += steps > 0 ? -1 : 1)
            v = std::nextafter(v, steps > 0 ? INFINITY : 0.0);
        return (r() & 1) ? -v : v;
    });
}

// The float path writes what the double path writes for the widened value: every exponent, the
// edges of the float path's range, and a spread of mantissas. (All 2^32 floats were compared
// once, outside the suite.)
TEST(NumberFormat, FloatPathMatchesTheDoublePath) {
    auto check = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        char out[kMaxFixed6Length + 1];
        const std::string actual(out, format_fixed6_float(f, out));
        const std::string expected = format(static_cast<double>(f));
        return actual == expected ? std::string() : actual + " for " + expected;
    };
    int faults = 0;
    for (uint32_t exponent = 0; exponent < 256 && faults < 5; ++exponent) {
        for (uint32_t mantissa : {0u, 1u, 0x7fffffu, 0x400000u, 0x3fffffu, 0x400001u}) {
            for (uint32_t sign : {0u, 0x80000000u}) {
                const std::string fault = check(sign | (exponent << 23) | mantissa);
                if (!fault.empty() && ++faults)
                    ADD_FAILURE() << "exponent " << exponent << ": " << fault;
            }
        }
        for (uint32_t mantissa = 0; mantissa < (1u << 23) && faults < 5; mantissa += 4099) {
            const std::string fault = check((exponent << 23) | mantissa);
            if (!fault.empty() && ++faults)
                ADD_FAILURE() << "exponent " << exponent << ": " << fault;
        }
    }
    // Halves at the seventh decimal, and values just either side of them.
    for (float f :
         {1.0078125f, -1.0078125f, 0.0078125f, 0.5f, 2.5e-7f, 4.9e-7f, 5e-7f, 8589934592.0f}) {
        for (float g : {std::nextafter(f, -INFINITY), f, std::nextafter(f, INFINITY)}) {
            uint32_t bits;
            std::memcpy(&bits, &g, sizeof bits);
            EXPECT_EQ(check(bits), "") << g;
        }
    }
}

TEST(NumberFormat, Integers) {
    const int32_t values[] = {0, 1, -1, 9, 10, 99, 100, 12345, -12345, INT32_MAX, INT32_MIN};
    for (int32_t value : values) {
        char out[kMaxInt32Length];
        const size_t length = format_int32(value, out);
        EXPECT_EQ(std::string(out, length), std::to_string(value));
    }
}

}  // namespace
