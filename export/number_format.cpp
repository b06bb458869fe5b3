#include "export/number_format.h"

#include <string.h>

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

int decimal_length(uint64_t value) {
    int length = 1;
    while (length < 20 && value >= kPowersOfTen[length]) ++length;
    return length;
}

// Writes the decimal digits of value, most significant first.
size_t write_unsigned(uint64_t value, char *out) {
    const int length = decimal_length(value);
    char *end = out + length;
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (value >= 10) {
        memcpy(end - 2, kDigitPairs + 2 * value, 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
    return static_cast<size_t>(length);
}

// Writes a count of millionths as integer part, point and six decimals.
size_t write_millionths(uint64_t millionths, char *out) {
    const uint64_t integer = millionths / 1000000;
    uint32_t fraction = static_cast<uint32_t>(millionths % 1000000);
    size_t length = write_unsigned(integer, out);
    out[length] = '.';
    char *digits = out + length + 1;
    for (int i = 4; i >= 0; i -= 2) {
        memcpy(digits + i, kDigitPairs + 2 * (fraction % 100), 2);
        fraction /= 100;
    }
    return length + 7;
}

// Below this magnitude every value rounds to 0.000000: even rounded up at its 17th significant
// digit it stays under 0.0000005.
const double kZeroBelow = 4.9e-7;
// From here on, the 17th significant digit lies at or above the sixth decimal, and the fast
// path below does not apply.
const double kFastPathLimit = 1e10;

// The fast path: value = m * 2^-k with 1e10 > value >= kZeroBelow, so value * 10^6 = A / 2^s
// with A = m * 15625 < 2^67 and s = k - 6 in [13, 69]. Splits it into the integer I and a 64-bit
// binary fraction, and rounds. Returns false in the rare case where the fraction lies so close
// below one half that the rounding at the 17th significant digit could carry into it; the exact
// path decides those.
bool fast_millionths(double magnitude, uint64_t *millionths) {
    uint64_t bits;
    memcpy(&bits, &magnitude, sizeof bits);
    const uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    const int s = 1075 - static_cast<int>(bits >> 52) - 6;

    // A = m * 15625 as hi:lo, from 32-bit halves so that 32-bit targets need no 128-bit type.
    const uint64_t low_product = (m & 0xffffffffu) * 15625u;
    const uint64_t high_product = (m >> 32) * 15625u;
    const uint64_t lo = low_product + (high_product << 32);
    const uint64_t hi = (high_product >> 32) + (lo < low_product ? 1 : 0);

    uint64_t integer, fraction, sticky = 0;
    if (s < 64) {
        integer = (lo >> s) | (hi << (64 - s));
        fraction = lo << (64 - s);
    } else if (s == 64) {
        integer = hi;
        fraction = lo;
    } else {
        const int over = s - 64;
        integer = hi >> over;
        fraction = ((hi & ((1ull << over) - 1)) << (64 - over)) | (lo >> over);
        sticky = (lo & ((1ull << over) - 1)) != 0;
    }

    const uint64_t half = 1ull << 63;
    if (fraction >= half) {
        *millionths = integer + 1;
        return true;
    }
    // The 17th significant digit sits t decimals below the sixth, with t = 17 - digits of I.
    // Rounding there reaches one half only when the gap to one half is at most 10^-t / 2.
    const int t = 17 - (integer ? decimal_length(integer) : 0);
    const uint64_t gap = half - fraction - sticky;
    if (gap > half / kPowersOfTen[t]) {
        *millionths = integer;
        return true;
    }
    return false;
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

size_t exact_fixed6(double magnitude, char *out) {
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

}  // namespace

size_t format_fixed6(double value, char *out) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const double magnitude = negative ? -value : value;

    if (magnitude != magnitude) {
        memcpy(out, "nan", 3);
        return 3;
    }
    if (magnitude > 1.7976931348623157e308) {
        if (negative) {
            memcpy(out, "-inf", 4);
            return 4;
        }
        memcpy(out, "inf", 3);
        return 3;
    }
    if (magnitude == 0) {
        memcpy(out, "0.000000", 8);
        return 8;
    }

    size_t length = 0;
    if (negative) out[length++] = '-';
    uint64_t millionths;
    if (magnitude < kZeroBelow) {
        memcpy(out + length, "0.000000", 8);
        return length + 8;
    }
    if (magnitude < kFastPathLimit && fast_millionths(magnitude, &millionths))
        return length + write_millionths(millionths, out + length);
    return length + exact_fixed6(magnitude, out + length);
}

size_t format_int32(int32_t value, char *out) {
    if (value < 0) {
        out[0] = '-';
        return 1 + write_unsigned(0 - static_cast<uint64_t>(static_cast<int64_t>(value)) , out + 1);
    }
    return write_unsigned(static_cast<uint64_t>(value), out);
}
