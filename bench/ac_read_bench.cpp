// The .ac reader on a generated scene held in memory, on one thread and on several: polygon objects
// of 3 to 8 corners with coordinates and texture coordinates as modelling programs write them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "headless/ac/ac_reader.h"

namespace {

// objects objects of about `triangles / objects` triangles each, under one world.
std::string make_scene_text(int objects, long triangles) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-6, 6), unit(0, 1);
    std::string text =
        "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  "
        "spec 0.5 0.5 0.5  shi 10  trans 0\nOBJECT world\nkids " +
        std::to_string(objects) + "\n";
    char line[160];
    const long polygons = triangles / (4L * objects) + 1;  // 4 triangles on average
    for (int o = 0; o < objects; ++o) {
        std::string vertices, surfaces;
        long vertex_count = 0;
        for (long p = 0; p < polygons; ++p) {
            const int n = 3 + static_cast<int>(random() % 6);
            std::snprintf(line, sizeof line, "SURF 0x%02x\nmat 0\nrefs %d\n", (p & 1) ? 0x10 : 0,
                          n);
            surfaces += line;
            for (int c = 0; c < n; ++c) {
                std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", coordinate(random),
                              coordinate(random), coordinate(random));
                vertices += line;
                std::snprintf(line, sizeof line, "%ld %.4f %.4f\n", vertex_count++, unit(random),
                              unit(random));
                surfaces += line;
            }
        }
        std::snprintf(line, sizeof line, "OBJECT poly\nname \"part%d\"\nloc 0.5 -1.25 2\n", o);
        text += line;
        text += "numvert " + std::to_string(vertex_count) + "\n" + vertices;
        text += "numsurf " + std::to_string(polygons) + "\n" + surfaces + "kids 0\n";
    }
    return text;
}

void read_scene(benchmark::State &state) {
    const std::string text = make_scene_text(static_cast<int>(state.range(0)), 200000);
    const ac::ReadOptions options{.threads = static_cast<unsigned>(state.range(1))};
    for (auto _ : state) {
        ac::ReadResult result = ac::read_ac(text, options);
        if (!result.ok) state.SkipWithError(result.error.text.c_str());
        benchmark::DoNotOptimize(result.scene.objects.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

// One object (read on one thread whatever the count), and 400, on 1 to 16 threads.
BENCHMARK(read_scene)
    ->Args({1, 1})
    ->ArgsProduct({{400}, {1, 2, 4, 8, 16}})
    ->ArgNames({"objects", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
