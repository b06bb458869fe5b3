// The float reader against from_chars alone on the fields that .ac files hold: coordinates with
// five decimals, texture coordinates with four, short hand-written values, and longer ones.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "headless/text/numbers.h"

namespace {

// Chosen by the benchmark argument, so the order must match the range 0 to 3 registered below.
enum class Fields { coordinates, texture_coordinates, hand_written, long_and_exponents };

// The fixed seed gives both benchmarks the same fields, and the text is made before the timed loop
// starts.
std::vector<std::string> make_fields(Fields kind) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> coordinate(-6, 6), unit(0, 1);
    static const char *const kHandWritten[] = {
        "0", "1", "-1", "0.5", "-0.5", "2", "0.25", "-12.3456", "30.000000", "0.2", "0.8", "90"};
    // A power of two, because the timed loops wrap their index with & (size - 1).
    std::vector<std::string> fields(1 << 16);
    char field[64];
    for (std::string &f : fields) {
        switch (kind) {
            case Fields::coordinates:
                std::snprintf(field, sizeof field, "%.5f", coordinate(random));
                break;
            case Fields::texture_coordinates:
                std::snprintf(field, sizeof field, "%.4f", unit(random));
                break;
            case Fields::hand_written:
                // The 12 is the length of kHandWritten and must change with it.
                std::snprintf(field, sizeof field, "%s", kHandWritten[random() % 12]);
                break;
            case Fields::long_and_exponents:
                // The power of ten spreads magnitudes up to about 6e6 and down towards zero. Half
                // the fields have up to nine significant digits, and the other half carry an
                // exponent.
                std::snprintf(field, sizeof field, (random() & 1) ? "%.9g" : "%.6e",
                              coordinate(random) * std::pow(10.0, coordinate(random)));
                break;
        }
        f = field;
    }
    return fields;
}

void ours(benchmark::State &state) {
    const std::vector<std::string> fields = make_fields(static_cast<Fields>(state.range(0)));
    size_t i = 0;
    float value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text::parse_float(fields[i++ & (fields.size() - 1)], value));
        // Keeps the parsed number alive as well as the status, so the conversion itself cannot be
        // optimised away.
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

// What the reader did before: from_chars on the field, with the same '+' and range handling.
text::NumberStatus library_float(std::string_view field, float &out) {
    // from_chars takes no leading plus, so "+1.5" is read as "1.5". In "+-1" the plus stays and
    // the field is rejected; a lone "+" is rejected too.
    if (field.size() > 1 && field[0] == '+' && field[1] != '+' && field[1] != '-') {
        field.remove_prefix(1);
    }
    const char *const last = field.data() + field.size();
    const auto [end, error] = std::from_chars(field.data(), last, out);
    // The whole field must be consumed: "1.5x" stops at the x and is not a number.
    if (end != last || error == std::errc::invalid_argument) {
        return text::NumberStatus::not_a_number;
    }
    if (error == std::errc()) return text::NumberStatus::ok;
    double wide = 0;
    // A range error can mean too small as well as too large, so the field is read again as a
    // double. "1e39" exceeds FLT_MAX and "1e400" does not fit a double either; both are out of
    // range and leave out untouched.
    if (std::from_chars(field.data(), last, wide).ec != std::errc() || std::fabs(wide) > FLT_MAX) {
        return text::NumberStatus::out_of_range;
    }
    // Reached by values too small for a float, such as "1e-50", which becomes 0 and counts as ok.
    out = static_cast<float>(wide);
    return text::NumberStatus::ok;
}

void with_from_chars(benchmark::State &state) {
    const std::vector<std::string> fields = make_fields(static_cast<Fields>(state.range(0)));
    size_t i = 0;
    float value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library_float(fields[i++ & (fields.size() - 1)], value));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(ours)->DenseRange(0, 3)->ArgName("fields");
BENCHMARK(with_from_chars)->DenseRange(0, 3)->ArgName("fields");
BENCHMARK_MAIN();
