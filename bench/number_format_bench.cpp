// Our fixed-point formatter against snprintf("%.6f") on the same values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "export/number_format.h"

namespace {

// The benchmark argument is cast to this type, so the order of the values must match the range 0
// to 2 registered below.
enum class Values { random_floats, near_ties, large_and_tiny };

std::vector<double> make_values(Values kind) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    // The size must stay a power of two: the timed loops wrap their index with & (size - 1), so
    // 65536 becomes 0 again.
    std::vector<double> values(1 << 16);
    for (double &v : values) {
        switch (kind) {
            case Values::random_floats:
                v = coordinate(random);
                break;
            case Values::near_ties:
                // Puts the value halfway between two six-decimal results, as near as a double can:
                // 1234567 gives 1.2345675, between 1.234567 and 1.234568.
                v = (static_cast<double>(random() % 100000000) + 0.5) / 1e6;
                break;
            case Values::large_and_tiny: {
                // Half from 1e10 to 1e18, half from 1e-12 to 1e-5.
                std::uniform_real_distribution<double> exponent(10, 18), small(-12, -5);
                v = std::pow(10.0, (random() & 1) ? exponent(random) : small(random));
                break;
            }
        }
    }
    return values;
}

void ours(benchmark::State &state) {
    const std::vector<double> values = make_values(static_cast<Values>(state.range(0)));
    char out[kMaxFixed6Length];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_fixed6(values[i++ & (values.size() - 1)], out));
        // Makes the compiler treat the bytes in out as read, so that the writes are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void with_snprintf(benchmark::State &state) {
    const std::vector<double> values = make_values(static_cast<Values>(state.range(0)));
    // Enough for any finite double under %.6f: a sign, 309 digits, the point, six decimals and the
    // terminator make 318.
    char out[400];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::snprintf(out, sizeof out, "%.6f", values[i++ & (values.size() - 1)]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(ours)->DenseRange(0, 2)->ArgName("values");
BENCHMARK(with_snprintf)->DenseRange(0, 2)->ArgName("values");
BENCHMARK_MAIN();
