// Number formatting for the MilkShape ASCII file, independent of locale.
#ifndef KORVANI_EXPORT_NUMBER_FORMAT_H
#define KORVANI_EXPORT_NUMBER_FORMAT_H

#include <stddef.h>
#include <stdint.h>

// The most characters format_fixed6 writes: a sign, 309 integer digits, a point and six decimals.
enum { kMaxFixed6Length = 320, kMaxInt32Length = 11 };

// Writes value as fixed-point with six decimals and returns the number of characters written
// (no NUL). The exact decimal value is first rounded half up to 17 significant digits (digits
// past the 17th become 0), then to six decimals with halves rounded away from zero. Zero has no
// sign, even negative zero; any other negative value keeps its minus sign, even when it rounds to
// 0.000000. Non-finite values are written as nan, inf and -inf.
size_t format_fixed6(double value, char *out);

// The same characters as format_fixed6(static_cast<double>(value), out), by a shorter path: a
// float's value times 10^6 fits in 64 bits, and is never close enough below a tie for the
// rounding at the 17th digit to matter.
size_t format_fixed6_float(float value, char *out);

// Writes value in decimal and returns the number of characters written (no NUL).
size_t format_int32(int32_t value, char *out);

#endif
