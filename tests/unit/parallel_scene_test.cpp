// The scene built on several threads: the worker pool itself, the triangulation pool's effects
// that let objects be converted apart, and the same scene from every thread count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "headless/ac/ac_reader.h"
#include "headless/geometry/triangulate.h"
#include "headless/host/scene_from_ac.h"
#include "headless/parallel/worker_pool.h"
#include "tests/support/generated_scene.h"

namespace {

TEST(WorkerPool, EveryIndexRunsOnce) {
    struct Case {
        size_t count, grain;
        unsigned threads;
    };
    // The cases cover no work at all, more threads than items, a grain larger than the count, and
    // uneven remainders: 513 items in ranges of at most 16 need at least 33 ranges, shared by 17
    // threads.
    const Case cases[] = {{0, 1, 4},    {1, 1, 8},       {7, 1, 3},       {1000, 1, 8},
                          {1000, 7, 2}, {1000, 999, 16}, {1000, 5000, 4}, {513, 16, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.grain) + " on " +
                     std::to_string(c.threads));
        std::vector<std::atomic<int>> runs(c.count);
        std::atomic<bool> bad_range{false};
        parallel_for(c.count, c.grain, c.threads, [&](unsigned worker, size_t begin, size_t end) {
            // A range may be shorter than the grain but never empty or longer. For a count of 0 no
            // range can pass this test, so any call at all is reported.
            if (worker >= c.threads || begin >= end || end > c.count || end - begin > c.grain)
                bad_range = true;
            for (size_t i = begin; i < end; ++i) runs[i]++;
        });
        EXPECT_FALSE(bad_range);
        // The counters are read straight after the call, which relies on parallel_for returning
        // only once every range has finished.
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(runs[i].load(), 1) << "index " << i;
    }
}

TEST(WorkerPool, OneThreadIsTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    // A plain bool is enough here, because with one thread the callback is expected to run on the
    // caller alone.
    parallel_for(100, 1, 1, [&](unsigned, size_t, size_t) {
        if (std::this_thread::get_id() != caller) elsewhere = true;
    });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(resolve_threads(0), available_cores());
    EXPECT_GE(available_cores(), 1u);
    EXPECT_EQ(resolve_threads(3), 3u);
}

TEST(WorkerPool, ATaskThatThrowsStopsTheRest) {
    for (unsigned threads : {1u, 2u, 8u}) {
        std::atomic<size_t> started{0};
        EXPECT_THROW(parallel_for(100000, 1, threads,
                                  [&](unsigned, size_t begin, size_t end) {
                                      started++;
                                      // Only the range holding index 10 throws, whatever the
                                      // grain. The exception has to reach the calling thread even
                                      // when another worker raised it.
                                      if (begin <= 10 && 10 < end) throw std::runtime_error("stop");
                                  }),
                     std::runtime_error);
        // The bound is loose because other workers may start more ranges before they see the stop.
        // With a grain of 1 a full run would make 100000 calls, so any smaller count shows that
        // work was dropped.
        EXPECT_LT(started.load(), 100000u) << threads << " threads";
    }
}

// A run that never runs the pool dry ends, from any start, where its effect says.
TEST(TriangulationPool, EffectPredictsThePoolFromAnyStart) {
    const std::vector<std::vector<Vec3d>> polygons = {
        spiral_polygon(8, 0.1),
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        spiral_polygon(5, 0.2),
        {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0.2, 0}, {0, 1, 0}}};
    Triangulator probe;
    std::vector<uint32_t> reference;
    probe.start_run(0);
    for (const auto &p : polygons) probe.triangulate(p, {0, 0, 1}, reference);
    // The effect is measured once, from an empty pool. It predicts other starts only if that run
    // never ran dry, hence the ASSERT before the loop.
    const PoolEffect effect = probe.run_effect();
    ASSERT_FALSE(effect.ran_dry);
    // The starts go from nothing to three times the shared work, so both sides of the minimum
    // below can be reached.
    for (size_t start : {size_t(0), size_t(50), size_t(5000), kEarClipSharedWork / 2,
                         kEarClipSharedWork, 3 * kEarClipSharedWork}) {
        SCOPED_TRACE(start);
        Triangulator triangulator;
        std::vector<uint32_t> triangles;
        triangulator.start_run(start);
        for (const auto &p : polygons) triangulator.triangulate(p, {0, 0, 1}, triangles);
        EXPECT_EQ(triangles, reference);
        // The pool ends at start plus gain, capped by the ceiling. With a gain of 200 and a
        // ceiling of 1000, for example, a start of 50 would end at 250 and a start of 5000 at
        // 1000.
        EXPECT_EQ(static_cast<int64_t>(triangulator.pool()),
                  std::min(static_cast<int64_t>(start) + effect.gain, effect.ceiling));
    }
}

// The generated scene's spirals run dry from an empty pool, and their triangles depend on the
// start: a scene built from wrong starts would show.
TEST(TriangulationPool, GeneratedSpiralsDependOnTheStart) {
    for (const std::vector<Vec3d> &spiral : {spiral_polygon(100, 0.01), spiral_polygon(30, 0.05)}) {
        std::vector<uint32_t> empty, part, full;
        Triangulator triangulator;
        triangulator.start_run(0);
        triangulator.triangulate(spiral, {0, 0, 1}, empty);
        // The effect describes the run since the last start_run, so it is read before the next one
        // begins.
        EXPECT_TRUE(triangulator.run_effect().ran_dry);
        triangulator.start_run(5000);
        triangulator.triangulate(spiral, {0, 0, 1}, part);
        triangulator.start_run(kEarClipSharedWork);
        triangulator.triangulate(spiral, {0, 0, 1}, full);
        EXPECT_NE(empty, part);
        EXPECT_NE(part, full);
    }
}

// Everything the host serves from a scene, bit for bit, with objects named by position.
std::string scene_bytes(const HostScene &scene) {
    std::string bytes;
    auto raw = [&](const void *data, size_t size) {
        bytes.append(static_cast<const char *>(data), size);
    };
    // Child pointers differ from one build to the next, so each is written as its position in the
    // object list. A pointer not found there gives the list's size, which is no valid position.
    auto index_of = [&](const HostObject *object) {
        for (size_t i = 0; i < scene.objects.size(); ++i)
            if (scene.objects[i].get() == object) return i;
        return scene.objects.size();
    };
    for (const auto &object : scene.objects) {
        const HostObject &o = *object;
        bytes += std::to_string(o.type) + (o.has_name ? "+" : "-") + o.name + "|";
        raw(&o.centre, sizeof o.centre);
        // The separators keep neighbouring numbers apart; without them 1 and 23 would read the
        // same as 12 and 3.
        bytes += std::to_string(o.num_vertices) + " " + std::to_string(o.texture_index) + " ";
        for (const HostObject *child : o.children) bytes += std::to_string(index_of(child)) + ",";
        raw(o.corners.data(), o.corners.size() * sizeof(HostCorner));
        raw(o.surface_starts.data(), o.surface_starts.size() * sizeof(uint32_t));
        raw(o.surface_sizes.data(), o.surface_sizes.size() * sizeof(uint16_t));
        raw(o.surface_materials.data(), o.surface_materials.size() * sizeof(uint16_t));
        bytes += "\n";
    }
    raw(scene.palette.data(), scene.palette.size() * sizeof(HostMaterial));
    for (const std::string &texture : scene.textures) bytes += texture + "\n";
    return bytes;
}

TEST(ParallelScene, SameSceneForEveryThreadCount) {
    const ac::ReadResult read = ac::read_ac(generated_ac_scene(7, 400));
    ASSERT_TRUE(read.ok) << read.error.line << ": " << read.error.text;
    std::vector<std::string> serial_notes;
    const std::string serial = scene_bytes(scene_from_ac(read.scene, &serial_notes, 1));
    for (unsigned threads : {2u, 3u, 8u, 0u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::string> notes;
        // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print two whole scenes of raw
        // bytes when they differ.
        EXPECT_TRUE(scene_bytes(scene_from_ac(read.scene, &notes, threads)) == serial);
        EXPECT_EQ(notes, serial_notes);
    }
}

// Notes come in object order whichever thread found them.
TEST(ParallelScene, NotesInObjectOrder) {
    ac::Scene scene;
    scene.objects.resize(40);
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        ac::Object &o = scene.objects[i];
        o.kind = i == 0 ? ac::ObjectKind::world : ac::ObjectKind::poly;
        o.line = static_cast<int>(10 * i + 1);
        // Multiples of 5 name a parent three places further on, such as 5 under 8 and 35 under 38,
        // the highest and still within the 40 objects. They are left out of the world's child
        // list, which takes only objects with parent 0.
        o.parent = i == 0 ? -1 : i % 5 == 0 ? static_cast<int32_t>(i + 3) : 0;
        if (i > 0 && o.parent == 0) scene.objects[0].children.push_back(static_cast<uint32_t>(i));
        o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // Every third object refers to vertex 7 although it has only three vertices, and every
        // fourth carries 70000, which does not fit in 16 bits. Object 12 has both, object 1
        // neither.
        for (uint32_t v : {0u, 1u, i % 3 == 0 ? 7u : 2u}) o.refs.push_back({v, 0, 0});
        o.surfaces.push_back({0, i % 4 == 0 ? 70000u : 0u, 0, 3, 0});
    }
    std::vector<std::string> serial, parallel;
    scene_from_ac(scene, &serial, 1);
    scene_from_ac(scene, &parallel, 8);
    // Without this check two empty lists would compare equal and the test would prove nothing
    // about order.
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(parallel, serial);
}

}  // namespace
