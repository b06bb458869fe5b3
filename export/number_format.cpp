#include "export/number_format.h"

#include <string.h>

#include <bit>

namespace {

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

const uint64_t kPowersOfTen[20] = {1ull,
                                   10ull,
                                   100ull,
                                   1000ull,
                                   10000ull,
                                   100000ull,
                                   1000000ull,
                                   10000000ull,
                                   100000000ull,
                                   1000000000ull,
                                   10000000000ull,
                                   100000000000ull,
                                   1000000000000ull,
                                   10000000000000ull,
                                   100000000000000ull,
                                   1000000000000000ull,
                                   10000000000000000ull,
                                   100000000000000000ull,
                                   1000000000000000000ull,
                                   10000000000000000000ull};

// floor(2^63 / 10^t): one half, in units of 2^-64, times 10^-t.
const uint64_t kHalfOverPowersOfTen[18] = {9223372036854775808ull,
                                           922337203685477580ull,
                                           92233720368547758ull,
                                           9223372036854775ull,
                                           922337203685477ull,
                                           92233720368547ull,
                                           9223372036854ull,
                                           922337203685ull,
                                           92233720368ull,
                                           9223372036ull,
                                           922337203ull,
                                           92233720ull,
                                           9223372ull,
                                           922337ull,
                                           92233ull,
                                           9223ull,
                                           922ull,
                                           92ull};

int decimal_length(uint64_t value) {
    // log10 from the bit length (1233 / 4096 ~ log10(2)), then one correction.
    value |= 1;  // the same number of digits, and a bit length for 0
    const int bits = 64 - __builtin_clzll(value);
    const int guess = (bits * 1233) >> 12;
    return guess + (guess < 20 && value >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes the decimal digits of value, most significant first, two at a time.
size_t write_unsigned(uint64_t value, char *out) {
    const int length = decimal_length(value);
    char *end = out + length;
    while (value >= (1ull << 32)) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    uint32_t small = static_cast<uint32_t>(value);
    while (small >= 100) {
        const uint32_t pair = small % 100;
        small /= 100;
        end -= 2;
        memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (small >= 10) {
        memcpy(end - 2, kDigitPairs + 2 * small, 2);
    } else {
        end[-1] = static_cast<char>('0' + small);
    }
    return static_cast<size_t>(length);
}

// Writes the six digits of value < 10^6, with leading zeros. 429497 = ceil(2^32 / 10^4) makes
// the high half of value * 429497 the first pair and its low half the fraction of the rest,
// from which each multiplication by 100 lifts the next pair (exact for every value < 10^6).
inline void write_six_digits(uint32_t value, char *out) {
    uint64_t y = static_cast<uint64_t>(value) * 429497u;
    memcpy(out, kDigitPairs + 2 * (y >> 32), 2);
    y = (y & 0xffffffffu) * 100;
    memcpy(out + 2, kDigitPairs + 2 * (y >> 32), 2);
    y = (y & 0xffffffffu) * 100;
    memcpy(out + 4, kDigitPairs + 2 * (y >> 32), 2);
}

// Writes a count of millionths as integer part, point and six decimals.
size_t write_millionths(uint64_t millionths, char *out) {
    const uint64_t integer = millionths / 1000000;
    size_t length;
    if (integer < 10) {  // most coordinates, normals, texture coordinates and colours
        out[0] = static_cast<char>('0' + integer);
        length = 1;
    } else if (integer < 100) {
        memcpy(out, kDigitPairs + 2 * integer, 2);
        length = 2;
    } else {
        length = write_unsigned(integer, out);
    }
    out[length] = '.';
    write_six_digits(static_cast<uint32_t>(millionths - integer * 1000000), out + length + 1);
    return length + 7;
}

// Below this magnitude every value rounds to 0.000000: even rounded up at its 17th significant
// digit it stays under 0.0000005.
constexpr double kZeroBelow = 4.9e-7;
// From here on, the 17th significant digit lies at or above the sixth decimal, so only the
// rounding at the 17th digit remains.
constexpr double kFastPathLimit = 1e10;
const double kTwoTo52 = 4503599627370496.0;
const double kTwoTo64 = 18446744073709551616.0;

// 128-bit unsigned arithmetic from 64-bit halves, so that 32-bit targets need no wider type.
struct Wide {
    uint64_t hi, lo;
};

Wide multiply_wide(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return Wide{static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return Wide{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                (middle << 32) | (p00 & 0xffffffffu)};
#endif
}

bool wide_less(Wide a, Wide b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

// value * 2^shift for value < 2^58 and 0 < shift < 70.
Wide shift_wide(uint64_t value, int shift) {
    if (shift >= 64) return Wide{value << (shift - 64), 0};
    return Wide{value >> (64 - shift), value << shift};
}

// The fast path: value = m * 2^-k with 1e10 > value >= kZeroBelow, so value * 10^6 = A / 2^s
// with A = m * 15625 < 2^67 and s = k - 6 in [13, 69]. Splits it into the integer I and the
// fraction F / 2^s, then rounds: first at the 17th significant digit, which lies t decimals below
// the sixth (t = 17 - digits of I), then at the sixth. Together they round up exactly when
// F / 2^s >= 1/2 - 10^-t / 2.
uint64_t fast_millionths(uint64_t bits) {
    const uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int s = 1075 - static_cast<int>(bits >> 52) - 6;
    const Wide a = multiply_wide(m, 15625);

    // I, F as f_hi:f_lo, and the first 64 bits of the binary fraction F / 2^s.
    uint64_t integer, f_hi = 0, f_lo, fraction;
    if (s < 64) {
        integer = (a.lo >> s) | (a.hi << (64 - s));
        f_lo = a.lo & ((1ull << s) - 1);
        fraction = a.lo << (64 - s);
    } else if (s == 64) {
        integer = a.hi;
        f_lo = a.lo;
        fraction = a.lo;
    } else {
        const int over = s - 64;
        integer = a.hi >> over;
        f_hi = a.hi & ((1ull << over) - 1);
        f_lo = a.lo;
        fraction = (f_hi << (64 - over)) | (a.lo >> over);
    }

    // From one half down, the window is 10^-t / 2 wide; below it a value rounds down, and
    // only inside it is the exact comparison needed. Bitwise, not short-circuit: which way a
    // value rounds is a coin toss for the branch predictor.
    const uint64_t half = 1ull << 63;
    const bool up = fraction >= half;
    // The widest window (t = 1) first, so that most values skip counting the digits of I.
    if (!up & (half - fraction <= kHalfOverPowersOfTen[1] + 1)) {
        const int t = 17 - (integer ? decimal_length(integer) : 0);
        if (half - fraction > kHalfOverPowersOfTen[t] + 1) return integer;
        // 2 * F * 10^t >= 2^s * (10^t - 1), with 10^t < 2^57 and F < 2^69.
        const uint64_t twice_power = 2 * kPowersOfTen[t];
        Wide left = multiply_wide(f_lo, twice_power);
        left.hi += f_hi * twice_power;
        if (!wide_less(left, shift_wide(kPowersOfTen[t] - 1, s))) return integer + 1;
    }
    return integer + (up ? 1 : 0);
}

// 1e10 <= magnitude < 2^52: the integer part P has n = 11 to 16 digits, and 17 - n of the
// fraction's digits remain after rounding at the 17th. The fraction is f / 2^k with k <= 19,
// so f * 10^(17 - n) fits in 64 bits and the rounding is exact.
[[gnu::noinline]] size_t write_below_2_to_52(double magnitude, char *out) {
    uint64_t bits;
    memcpy(&bits, &magnitude, sizeof bits);
    const uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int k = 1075 - static_cast<int>(bits >> 52);  // magnitude = m / 2^k, 1 <= k <= 19
    uint64_t integer = m >> k;
    const uint64_t fraction = m & ((1ull << k) - 1);
    const int kept = 17 - decimal_length(integer);  // fraction digits kept, 1 to 6
    const uint64_t scaled = fraction * kPowersOfTen[kept];
    uint64_t digits = scaled >> k;
    if ((scaled & ((1ull << k) - 1)) >= (1ull << (k - 1))) digits++;
    if (digits == kPowersOfTen[kept]) {
        digits = 0;
        integer++;
    }
    const size_t length = write_unsigned(integer, out);
    out[length] = '.';
    write_six_digits(static_cast<uint32_t>(digits * kPowersOfTen[6 - kept]), out + length + 1);
    return length + 7;
}

// 2^52 <= magnitude < 2^64: an integer; digits past the 17th round half up to zeros.
[[gnu::noinline]] size_t write_below_2_to_64(double magnitude, char *out) {
    uint64_t value = static_cast<uint64_t>(magnitude);
    const int dropped = decimal_length(value) - 17;
    size_t length;
    if (dropped <= 0) {
        length = write_unsigned(value, out);
    } else {
        const uint64_t unit = kPowersOfTen[dropped];
        const uint64_t kept = value / unit + (value % unit >= unit / 2 ? 1 : 0);
        length = write_unsigned(kept, out);
        memset(out + length, '0', static_cast<size_t>(dropped));
        length += static_cast<size_t>(dropped);
    }
    memcpy(out + length, ".000000", 7);
    return length + 7;
}

// Exact decimal digits of a finite positive double, by big-integer arithmetic.
struct ExactDecimal {
    char digits[800];  // most significant first, no leading zeros
    int length;
    int point;  // digits before the decimal point; may be <= 0 or > length
};

// 32-bit limbs, least significant first; enough for 2^1024 and for 2^53 * 5^1074.
struct BigInteger {
    uint32_t limbs[84];
    int size;
};

void multiply_small(BigInteger *n, uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < n->size; ++i) {
        const uint64_t product = static_cast<uint64_t>(n->limbs[i]) * factor + carry;
        n->limbs[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry) n->limbs[n->size++] = static_cast<uint32_t>(carry);
}

uint32_t divide_small(BigInteger *n, uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = n->size - 1; i >= 0; --i) {
        const uint64_t current = (remainder << 32) | n->limbs[i];
        n->limbs[i] = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    while (n->size > 0 && n->limbs[n->size - 1] == 0) n->size--;
    return static_cast<uint32_t>(remainder);
}

void exact_decimal(double magnitude, ExactDecimal *out) {
    uint64_t bits;
    memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    uint64_t m = bits & ((1ull << 52) - 1);
    int e;
    if (biased == 0) {
        e = -1074;
    } else {
        m |= 1ull << 52;
        e = biased - 1075;
    }

    BigInteger n;
    n.limbs[0] = static_cast<uint32_t>(m);
    n.limbs[1] = static_cast<uint32_t>(m >> 32);
    n.size = n.limbs[1] ? 2 : 1;
    if (e >= 0) {
        for (int i = 0; i < e / 31; ++i) multiply_small(&n, 1u << 31);
        multiply_small(&n, 1u << (e % 31));
    } else {
        // m * 2^e = m * 5^-e / 10^-e
        for (int i = 0; i < -e / 13; ++i) multiply_small(&n, 1220703125u);  // 5^13
        uint32_t rest = 1;
        for (int i = 0; i < -e % 13; ++i) rest *= 5;
        multiply_small(&n, rest);
    }

    // Nine digits at a time, least significant group first, then reversed.
    char reversed[sizeof out->digits + 9];
    int length = 0;
    while (n.size > 0) {
        uint32_t group = divide_small(&n, 1000000000u);
        for (int i = 0; i < 9; ++i) {
            reversed[length++] = static_cast<char>('0' + group % 10);
            group /= 10;
        }
    }
    while (length > 1 && reversed[length - 1] == '0') --length;
    for (int i = 0; i < length; ++i) out->digits[i] = reversed[length - 1 - i];
    out->length = length;
    out->point = length + (e < 0 ? e : 0);
}

// Rounds the exact digits half up to 17 significant digits.
void round_to_17_digits(ExactDecimal *d) {
    if (d->length <= 17) return;
    const bool up = d->digits[17] >= '5';
    d->length = 17;
    if (!up) return;
    int i = 16;
    while (i >= 0 && d->digits[i] == '9') d->digits[i--] = '0';
    if (i >= 0) {
        d->digits[i]++;
    } else {
        d->digits[0] = '1';  // 99...9 became 100...0
        d->point++;
    }
}

[[gnu::noinline]] size_t exact_fixed6(double magnitude, char *out) {
    ExactDecimal d;
    exact_decimal(magnitude, &d);
    round_to_17_digits(&d);

    // Integer digits, six decimals and the seventh, which decides the last rounding.
    auto digit_at = [&d](int index) {
        return index >= 0 && index < d.length ? d.digits[index] : '0';
    };
    const int integer_length = d.point > 0 ? d.point : 1;
    const int first = d.point > 0 ? 0 : d.point - 1;  // index of the first integer digit
    char fixed[kMaxFixed6Length + 1];
    int length = 0;
    fixed[length++] = '0';  // room for a carry out of the top digit
    for (int i = 0; i < integer_length + 6; ++i) fixed[length++] = digit_at(first + i);
    if (digit_at(first + integer_length + 6) >= '5') {
        int i = length - 1;
        while (fixed[i] == '9') fixed[i--] = '0';
        fixed[i]++;
    }
    const int start = fixed[0] == '0' ? 1 : 0;
    const int integer_digits = 1 + integer_length - start;
    memcpy(out, fixed + start, static_cast<size_t>(integer_digits));
    out[integer_digits] = '.';
    memcpy(out + integer_digits + 1, fixed + 1 + integer_length, 6);
    return static_cast<size_t>(integer_digits + 7);
}

// Everything outside the fast path's range: non-finite values, zero, the tiny and the large.
[[gnu::noinline]] size_t format_outside_fast_range(uint64_t bits, char *out) {
    const uint64_t magnitude_bits = bits & ~(1ull << 63);
    const bool negative = (bits >> 63) != 0;
    if (magnitude_bits > 0x7ff0000000000000ull) {
        memcpy(out, "nan", 3);
        return 3;
    }
    if (magnitude_bits == 0x7ff0000000000000ull) {
        memcpy(out, "-inf", 4);
        if (negative) return 4;
        memcpy(out, "inf", 3);
        return 3;
    }
    if (magnitude_bits == 0) {
        memcpy(out, "0.000000", 8);
        return 8;
    }
    out[0] = '-';
    char *digits = out + (negative ? 1 : 0);
    double magnitude;
    memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    size_t length;
    if (magnitude < kZeroBelow) {
        memcpy(digits, "0.000000", 8);
        length = 8;
    } else if (magnitude < kTwoTo52) {
        length = write_below_2_to_52(magnitude, digits);
    } else if (magnitude < kTwoTo64) {
        length = write_below_2_to_64(magnitude, digits);
    } else {
        length = exact_fixed6(magnitude, digits);
    }
    return length + (negative ? 1 : 0);
}

// Bit patterns of the fast path's range, [kZeroBelow, kFastPathLimit): positive doubles order
// as their bit patterns do, so one unsigned comparison tells whether a magnitude is inside.
constexpr uint64_t kFastLowBits = std::bit_cast<uint64_t>(kZeroBelow);
constexpr uint64_t kFastHighBits = std::bit_cast<uint64_t>(kFastPathLimit);

}  // namespace

size_t format_fixed6(double value, char *out) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const uint64_t magnitude_bits = bits & ~(1ull << 63);
    if (magnitude_bits - kFastLowBits >= kFastHighBits - kFastLowBits)
        return format_outside_fast_range(bits, out);
    // The sign is written always and kept only for negative values, without a branch on it.
    out[0] = '-';
    const size_t sign = static_cast<size_t>(bits >> 63);
    return sign + write_millionths(fast_millionths(magnitude_bits), out + sign);
}

size_t format_fixed6_float(float value, char *out) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xff;
    // 2^-22 <= magnitude < 2^33: 2^-22 is below kZeroBelow, and 2^33 below kFastPathLimit, where
    // the integer part still has at most 16 digits. Anything else takes the double's path.
    if (exponent < 105 || exponent > 159) return format_fixed6(static_cast<double>(value), out);
    // magnitude * 10^6 = m * 15625 / 2^s, with m * 15625 < 2^38 and -15 <= s <= 39.
    const uint64_t scaled = static_cast<uint64_t>((bits & 0x7fffff) | 0x800000) * 15625u;
    const int s = 144 - static_cast<int>(exponent);
    // Halves round up. The 17th digit lies at least one decimal below the sixth, and a fraction
    // of 2^s below one half is further from it than the rounding there can move it.
    const uint64_t millionths = s <= 0 ? scaled << -s : (scaled >> s) + ((scaled >> (s - 1)) & 1);
    out[0] = '-';
    const size_t sign = bits >> 31;
    return sign + write_millionths(millionths, out + sign);
}

size_t format_int32(int32_t value, char *out) {
    if (value < 0) {
        out[0] = '-';
        return 1 + write_unsigned(0 - static_cast<uint64_t>(static_cast<int64_t>(value)), out + 1);
    }
    return write_unsigned(static_cast<uint64_t>(value), out);
}
