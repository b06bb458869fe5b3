// The exact reference for format_fixed6: the exact decimal expansion that the C library prints
// with %.800e, rounded by decimal string arithmetic. Shared by the formatter's test and its
// differential fuzz target.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Adds one to a string of decimal digits.
inline void increment_decimal(std::string &digits) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        digits[i]++;
}

inline std::string reference_fixed6(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0.000000";
    char printed[900];
    std::snprintf(printed, sizeof printed, "%.800e", std::fabs(value));
    // "d.ddd...e+XX": 801 significant digits, exact for every double.
    std::string digits = std::string(1, printed[0]) + std::string(printed + 2, 800);
    int exponent = std::atoi(std::strchr(printed, 'e') + 1);

    // Seventeen significant digits, half up.
    const bool up = digits[17] >= '5';
    digits.resize(17);
    if (up) increment_decimal(digits);
    if (digits.size() > 17) {
        digits.resize(17);
        exponent++;
    }

    // The value times 10^7 as an integer (the digits below 10^-7 cannot decide the rounding),
    // then plus 5 and divided by 10: halves at the sixth decimal round away from zero.
    const int shift = exponent + 7;  // digits[0] stands for 10^exponent
    std::string scaled;
    if (shift < 0) {
        scaled = "0";
    } else if (shift + 1 >= static_cast<int>(digits.size())) {
        scaled = digits + std::string(shift + 1 - digits.size(), '0');
    } else {
        scaled = digits.substr(0, shift + 1);
    }
    for (int i = 0; i < 5; ++i) increment_decimal(scaled);
    scaled.pop_back();
    while (scaled.size() < 7) scaled.insert(scaled.begin(), '0');
    while (scaled.size() > 7 && scaled[0] == '0') scaled.erase(scaled.begin());
    std::string text = scaled.substr(0, scaled.size() - 6) + "." + scaled.substr(scaled.size() - 6);
    return (value < 0 ? "-" : "") + text;
}
