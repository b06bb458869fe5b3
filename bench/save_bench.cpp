// The save through the headless host, against a plain fprintf writer of the same records and
// against one fwrite of the finished bytes, on one large mesh and on many small objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/bench_scenes.h"
#include "bench/plain_writer.h"
#include "export/save.h"

namespace {

enum SceneKind { kMillionTriangles, kObjects100k, kObjects200k };

HostScene &scene_for(int kind) {
    static std::map<int, std::unique_ptr<HostScene>> scenes;
    auto &scene = scenes[kind];
    if (!scene) {
        scene = kind == kMillionTriangles
                    ? make_single_mesh_scene(1000000)
                    : make_many_objects_scene(kind == kObjects100k ? 100000 : 200000);
    }
    set_current_scene(scene.get());
    return *scene;
}

std::string output_path() {
    static const std::string path = [] {
        // KORVANI_BENCH_DIR picks the file system written to; by default the temporary folder.
        const char *chosen = std::getenv("KORVANI_BENCH_DIR");
        const auto folder = chosen ? std::filesystem::path(chosen)
                                   : std::filesystem::temp_directory_path() / "korvani-bench";
        std::filesystem::create_directories(folder);
        return (folder / "save.txt").string();
    }();
    return path;
}

void report_bytes(benchmark::State &state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(output_path())));
}

void save_ours(benchmark::State &state) {
    HostScene &scene = scene_for(static_cast<int>(state.range(0)));
    std::string path = output_path();
    for (auto _ : state) {
        milkshape_save(0, path.data(), scene.objects[0].get());
        scene.log.messages.clear();
    }
    report_bytes(state);
}

void save_fprintf(benchmark::State &state) {
    HostScene &scene = scene_for(static_cast<int>(state.range(0)));
    for (auto _ : state) plain_fprintf_save(output_path().c_str(), scene.objects[0].get());
    report_bytes(state);
}

// The limit: the same bytes, already made, written with one fwrite.
void save_fwrite(benchmark::State &state) {
    HostScene &scene = scene_for(static_cast<int>(state.range(0)));
    std::string path = output_path();
    milkshape_save(0, path.data(), scene.objects[0].get());
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    report_bytes(state);
}

}  // namespace

BENCHMARK(save_ours)->DenseRange(0, 2)->ArgName("scene")->Unit(benchmark::kMillisecond);
BENCHMARK(save_fprintf)->DenseRange(0, 2)->ArgName("scene")->Unit(benchmark::kMillisecond);
BENCHMARK(save_fwrite)->DenseRange(0, 2)->ArgName("scene")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
