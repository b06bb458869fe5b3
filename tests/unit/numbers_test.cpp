// The float reader against from_chars on the whole field: the same status and the same bits for
// short decimals, long ones, edge forms, and decimals on and around the points halfway between
// two floats, where a value rounded twice would come out wrong.
#include "headless/text/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using text::NumberStatus;

// Counts the fields that read differently, reporting the first few.
class Checker {
public:
    // Both outputs begin at the same odd value, so a reader that returns ok without storing a
    // result stands out unless both do it. The outputs are compared only when both statuses are
    // ok; what either reader leaves behind after a failure is not checked.
    void check(const std::string &field) {
        float ours = 1234.5f, library = 1234.5f;
        const NumberStatus ours_status = text::parse_float(field, ours);
        const NumberStatus library_status = text::parse_float_by_library(field, library);
        // Comparing bits instead of using == tells -0 from 0, which == calls equal, and lets two
        // NaNs with the same bits match, which == never does.
        const bool same = ours_status == library_status &&
                          (ours_status != NumberStatus::ok ||
                           std::bit_cast<uint32_t>(ours) == std::bit_cast<uint32_t>(library));
        // The increment sits behind !same, so every difference is counted but only the first five
        // are printed. Moving the limit in front of it would stop the count at five and spoil the
        // total in the destructor.
        if (!same && ++faults_ <= 5) {
            ADD_FAILURE() << "'" << field << "': got status " << static_cast<int>(ours_status)
                          << " value " << std::hexfloat << ours << ", expected status "
                          << static_cast<int>(library_status) << " value " << library;
        }
        ++checked_;
    }
    // The format must take exactly one double. The longest text comes from %.40g, at most 46
    // characters here with its point and exponent or leading zeros, so it fits the 64 bytes uncut;
    // a longer format needs a larger buffer.
    void check(const char *format, double value) {
        char field[64];
        std::snprintf(field, sizeof field, format, value);
        check(field);
    }
    // The verdict falls when the checker goes out of scope, so a test has no closing call to make.
    // It has to be EXPECT, because the ASSERT macros return from the function and do not compile
    // in a destructor.
    ~Checker() { EXPECT_EQ(faults_, 0) << "of " << checked_ << " fields"; }

private:
    long faults_ = 0;
    long checked_ = 0;
};

TEST(ParseFloat, EdgeForms) {
    // No expected values are listed, since the library's answer is the expectation and a new form
    // only needs adding here. Some entries are exact ties that go to the even neighbour: 16777217
    // lies between 16777216 and 16777218 and reads as the former, while 16777219 reads as
    // 16777220. 18446744073709551615 is the largest 64-bit unsigned integer and the entry after it
    // is one too many. The long exponents separate leading zeros, which leave the value at 5, from
    // digits that overflow an integer.
    static const char *const kFields[] = {"0",
                                          "-0",
                                          "+0",
                                          "0.0",
                                          "-0.0",
                                          "00000",
                                          "0e0",
                                          "-0e-99999",
                                          "1",
                                          "-1",
                                          "+1",
                                          "12",
                                          "-12.3456",
                                          "0.5",
                                          ".5",
                                          "-.5",
                                          "+.5",
                                          "5.",
                                          "-5.",
                                          ".",
                                          "-.",
                                          "+.",
                                          "",
                                          "-",
                                          "+",
                                          "++1",
                                          "+-1",
                                          "-+1",
                                          "--1",
                                          "1e",
                                          "1e+",
                                          "1e-",
                                          "1e5",
                                          "1E5",
                                          "1e+05",
                                          "1e-5",
                                          "2.5e-3",
                                          "1e22",
                                          "1e23",
                                          "1e-22",
                                          "1e-23",
                                          "1e38",
                                          "3.4028235e38",
                                          "3.4028236e38",
                                          "3.5e38",
                                          "1e39",
                                          "-1e39",
                                          "1e-45",
                                          "1e-46",
                                          "1.17549435e-38",
                                          "1e-400",
                                          "1e400",
                                          "1e99999",
                                          "1e00000000000000005",
                                          "1e99999999999999999999",
                                          "-1e-1234567890123",
                                          "nan",
                                          "-nan",
                                          "inf",
                                          "-inf",
                                          "+inf",
                                          "infinity",
                                          "NaN",
                                          "0x10",
                                          "1.5x",
                                          "1 ",
                                          " 1",
                                          "1,5",
                                          "1..5",
                                          "1.5.",
                                          "1e5.5",
                                          "1.5e",
                                          "e5",
                                          ".e5",
                                          "16777216",
                                          "16777217",
                                          "16777218",
                                          "16777219",
                                          "33554433",
                                          "33554434",
                                          "33554435",
                                          "33554437",
                                          "9999999999999999999",
                                          "99999999999999999999",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "0.00000000000000000000000000000000000000000000001",
                                          "1.00000000000000000000000000000000000000000001",
                                          "0.1",
                                          "0.2",
                                          "0.3",
                                          "-1.11759e-007",
                                          "30.000000",
                                          "1234567.8",
                                          "8388608.5",
                                          "8388609.5",
                                          "0.000030517578125",
                                          "7.038531e-26",
                                          "2.2250738585072014e-308",
                                          "1e-7",
                                          "123456789012345678e-17"};
    Checker checker;
    for (const char *field : kFields) checker.check(field);
}

// Every value of up to six digits with the point in every place, both signs.
TEST(ParseFloat, EveryShortDecimal) {
    Checker checker;
    char field[32];
    // The step of 7 takes 142858 of the million numbers. As 7 shares no factor with 10, the last
    // digit still runs through all ten values.
    for (int n = 0; n < 1000000; n += 7) {
        const int length = std::snprintf(field, sizeof field, "%06d", n);
        // Padding makes the length always 6, and both ends are included: 42 becomes "000042", then
        // ".000042" at point 0 and "000042." at point 6. That is seven places for each number,
        // each with and without a minus sign.
        for (int point = 0; point <= length; ++point) {
            std::string text(field, point);
            text += '.';
            text.append(field + point, length - point);
            checker.check(text);
            checker.check("-" + text);
        }
    }
}

// Coordinates as programs print them, and random digit strings of every length up to 24 with
// the point anywhere and an exponent or none.
TEST(ParseFloat, RandomDecimals) {
    // A fixed seed repeats the same engine output on every run, so a failure can be reproduced.
    // The distributions may turn that output into different values under another standard library.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> coordinate(-1000, 1000), magnitude(-30, 30);
    Checker checker;
    static const char *const kFormats[] = {"%.3f", "%.4f",  "%.5f",  "%.6f", "%g",
                                           "%.9g", "%.12g", "%.17g", "%.20g"};
    for (int i = 0; i < 200000; ++i) {
        // The power of ten lies between -7.5 and 7.5, so values range from tiny fractions up to
        // about 3.2e10 in size.
        const double value = coordinate(random) * std::pow(10.0, magnitude(random) / 4);
        checker.check(kFormats[i % std::size(kFormats)], value);
        // Nine significant digits are enough to identify any float, so this text should read back
        // as exactly the float that was printed.
        checker.check("%.9g", static_cast<float>(value));
    }
    for (int i = 0; i < 300000; ++i) {
        std::string field = (random() % 3 == 0) ? "-" : (random() % 5 == 0) ? "+" : "";
        const int digits = 1 + static_cast<int>(random() % 24);
        // The point is drawn from 0 to digits + 1, but the loop writes it only in front of a
        // digit. With 3 digits, 0 gives a leading point, 1 and 2 put it inside, and 3 and 4 leave
        // it out. A trailing point never arises here; EveryShortDecimal has those.
        const int point = static_cast<int>(random() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            if (d == point) field += '.';
            field += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) {
            field += 'e';
            // The cast comes before the subtraction because the engine's result is unsigned, and
            // taking 30 from a smaller one would wrap. Exponents run from -30 to 30, and positive
            // ones get no plus sign.
            field += std::to_string(static_cast<int>(random() % 61) - 30);
        }
        checker.check(field);
    }
}

// The points halfway between neighbouring floats, written exactly, rounded to 6 to 20 digits,
// and nudged a little either side; and the floats themselves at 9 digits.
TEST(ParseFloat, NearHalfwayPoints) {
    std::mt19937_64 random(31);
    // Drawing bit patterns rather than values gives each power of two the same share. The range
    // holds only positive normal floats, and its top is far enough below infinity that the next
    // float up is still finite.
    std::uniform_int_distribution<uint32_t> bits(0x0d000000u, 0x7effffffu);  // 1e-30 to 1.7e38
    Checker checker;
    for (int i = 0; i < 20000; ++i) {
        const float low = std::bit_cast<float>(bits(random));
        const float high = std::nextafter(low, INFINITY);
        const double halfway = (static_cast<double>(low) + high) / 2;  // exact: 25 bits
        checker.check("%.9g", low);
        // Forty digits write the midpoint in full if its expansion is that short. A longer one is
        // rounded at the last digit and lands a hair off the tie.
        checker.check("%.40g", halfway);
        for (int digits = 6; digits <= 20; ++digits) {
            char format[16];
            // The doubled percent sign comes out as a single one, so digits = 6 builds "%.6g".
            std::snprintf(format, sizeof format, "%%.%dg", digits);
            checker.check(format, halfway);
            // One double step is 2^29 times finer than the gap between floats, so these two sit
            // just below and just above the tie and belong to low and high. From 17 digits on,
            // their texts differ from the midpoint's; with fewer digits they often coincide.
            checker.check(format, std::nextafter(halfway, 0.0));
            checker.check(format, std::nextafter(halfway, INFINITY));
        }
    }
    // Halfway points that are small whole numbers or short decimals, where the double is exact.
    for (uint32_t n = (1u << 24) - 100; n < (1u << 24) + 100000; ++n) {
        // Floats are 1 apart just below 2^24 and 2 apart above it. So above it each odd n is a
        // tie, and below it each n with .5 added is one, such as 16777215.5.
        checker.check(std::to_string(n));
        checker.check(std::to_string(n) + ".5");
        // The quotient ends in .25 or .75, and one decimal cannot hold that, so the text falls
        // close beside it: n = 2^24 gives 8388608.25. The 2.0 keeps the arithmetic in double,
        // where it is exact.
        checker.check("%.1f", (2.0 * n + 1) / 4);
    }
}

}  // namespace
