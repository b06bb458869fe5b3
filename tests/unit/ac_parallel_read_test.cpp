// The .ac reader on several threads against the reader on one: the same scene, the same error
// on the same line and the same warnings in the same order, for the examples, a generated scene
// of many objects, files with faults and quirks in several objects, and every cut of a file.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "headless/ac/ac_reader.h"
#include "tests/support/test_files.h"

namespace {

// One object to a thread's run, so that even a small file is read in parallel.
constexpr ac::ReadOptions kSerial{.threads = 1};
constexpr ac::ReadOptions kParallel{.threads = 8, .run_bytes = 1};

// Bits, so that nan compares.
template <size_t N>
bool same_floats(const float (&a)[N], const float (&b)[N]) {
    return std::memcmp(a, b, sizeof a) == 0;
}

// Bits too; and no pointer of an empty vector goes to memcmp.
template <class T>
bool same_items(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void expect_same_objects(const ac::Object &a, const ac::Object &b, size_t index) {
    SCOPED_TRACE("object " + std::to_string(index) + " on line " + std::to_string(a.line));
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.has_name, b.has_name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.has_texture, b.has_texture);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_TRUE(same_floats(a.texrep, b.texrep));
    EXPECT_TRUE(same_floats(a.texoff, b.texoff));
    EXPECT_TRUE(same_floats(a.rot, b.rot));
    EXPECT_TRUE(same_floats(a.loc, b.loc));
    EXPECT_EQ(a.has_crease, b.has_crease);
    EXPECT_EQ(std::bit_cast<uint32_t>(a.crease), std::bit_cast<uint32_t>(b.crease));
    EXPECT_EQ(a.subdiv, b.subdiv);
    EXPECT_TRUE(same_items(a.vertices, b.vertices));
    ASSERT_EQ(a.surfaces.size(), b.surfaces.size());
    for (size_t i = 0; i < a.surfaces.size(); ++i) {
        EXPECT_EQ(a.surfaces[i].flags, b.surfaces[i].flags);
        EXPECT_EQ(a.surfaces[i].material, b.surfaces[i].material);
        EXPECT_EQ(a.surfaces[i].first_ref, b.surfaces[i].first_ref);
        EXPECT_EQ(a.surfaces[i].ref_count, b.surfaces[i].ref_count);
        EXPECT_EQ(a.surfaces[i].line, b.surfaces[i].line);
    }
    EXPECT_TRUE(same_items(a.refs, b.refs));
    EXPECT_EQ(a.parent, b.parent);
    EXPECT_EQ(a.children, b.children);
}

void expect_same_results(const ac::ReadResult &serial, const ac::ReadResult &parallel) {
    ASSERT_EQ(serial.ok, parallel.ok) << serial.error.line << ": " << serial.error.text;
    EXPECT_EQ(serial.error.line, parallel.error.line);
    EXPECT_EQ(serial.error.text, parallel.error.text);
    ASSERT_EQ(serial.warnings.size(), parallel.warnings.size());
    for (size_t i = 0; i < serial.warnings.size(); ++i) {
        EXPECT_EQ(serial.warnings[i].line, parallel.warnings[i].line) << i;
        EXPECT_EQ(serial.warnings[i].text, parallel.warnings[i].text) << i;
    }
    const ac::Scene &a = serial.scene, &b = parallel.scene;
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        EXPECT_EQ(a.materials[i].name, b.materials[i].name);
        EXPECT_TRUE(same_floats(a.materials[i].rgb, b.materials[i].rgb));
        EXPECT_TRUE(same_floats(a.materials[i].specular, b.materials[i].specular));
    }
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (size_t i = 0; i < a.objects.size(); ++i)
        expect_same_objects(a.objects[i], b.objects[i], i);
}

// Reads text both ways, lenient and strict; returns the lenient parallel result.
ac::ReadResult expect_same_both_ways(const std::string &text) {
    ac::ReadResult parallel;
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        ac::ReadOptions serial_options = kSerial, parallel_options = kParallel;
        serial_options.strict = parallel_options.strict = strict;
        ac::ReadResult result = ac::read_ac(text, parallel_options);
        expect_same_results(ac::read_ac(text, serial_options), result);
        if (!strict) parallel = std::move(result);
    }
    return parallel;
}

// A world of `objects` polygon objects in chains, with every kind of line the reader knows.
std::string many_objects(int objects) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-3, 3);
    std::string text =
        "AC3Db\nMATERIAL \"m\" rgb 1 0.5 0  amb 0.2 0.2 0.2  emis 0 0 0  "
        "spec 0.5 0.5 0.5  shi 10  trans 0\nOBJECT world\nkids " +
        std::to_string((objects + 2) / 3) + "\n";
    char line[200];
    for (int o = 0; o < objects; ++o) {
        const int vertices = 3 + o % 9;
        std::snprintf(line, sizeof line,
                      "OBJECT poly\nname \"part %d\"\ndata 7\nkids 9\ncrease %d\nloc %.4f 0 1\n"
                      "numvert %d\n",
                      o, 30 + o, coordinate(random), vertices);
        text += line;
        for (int v = 0; v < vertices; ++v) {
            std::snprintf(line, sizeof line, "%.6g %.5f %.7f\n", coordinate(random),
                          coordinate(random), coordinate(random));
            text += line;
        }
        text += o % 4 == 0 ? "\r\n" : "";  // a blank line inside the block
        text += "numsurf " + std::to_string(vertices - 2) + "\n";
        for (int s = 0; s < vertices - 2; ++s) {
            std::snprintf(line, sizeof line, "SURF 0x%x\nmat 0\nrefs 3\n0 0 0\n%d 1 0.5\n%d 0 1\n",
                          s % 2 ? 0x10 : 0x20, s + 1, s + 2);
            text += line;
        }
        text += o % 3 == 2 ? "kids 0\n" : "kids 1\n";  // chains of three under the world
    }
    return text;
}

TEST(AcParallelRead, ReadsTheExamplesAsOneThreadDoes) {
    for (const char *name : {"crate.ac", "figure.ac", "star.ac"}) {
        SCOPED_TRACE(name);
        const std::string text =
            read_file(std::filesystem::path(KORVANI_SOURCE_DIR) / "examples" / name);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(expect_same_both_ways(text).ok);
    }
}

TEST(AcParallelRead, ReadsManyObjectsAsOneThreadDoes) {
    const std::string text = many_objects(600);
    const ac::ReadResult parallel = expect_same_both_ways(text);
    ASSERT_TRUE(parallel.ok);
    EXPECT_EQ(parallel.scene.objects.size(), 601u);
    // With the default runs too, and every thread count up to more threads than runs.
    for (const unsigned threads : {2u, 3u, 16u}) {
        expect_same_results(ac::read_ac(text, kSerial),
                            ac::read_ac(text, {.threads = threads, .run_bytes = 4096}));
    }
}

// Faults and quirks in and between objects: the first error in file order, and only the
// warnings said before it, in order.
TEST(AcParallelRead, SaysWhatOneThreadSaysInTheSameOrder) {
    const std::string head = "AC3Db\nOBJECT world\nkids 3\n";
    const std::string good = "OBJECT poly\nnumvert 1\n0 0 0\nkids 0\n";
    const std::string bad_vertex = "OBJECT poly\nnumvert 1\n0 x 0\nkids 0\n";
    const std::string bad_ref =
        "OBJECT poly\nnumvert 1\n0 0 0\nnumsurf 1\nSURF 0\nrefs 1\n5 0 0\nkids 0\n";
    const std::string odd = "OBJECT poly\nwhat\nnumvert 1\n0 1.#INF00 0\nsubdiv 2\nkids 0\n";
    const std::string material =
        "MATERIAL \"m\" rgb 1 1 1 amb 0 0 0 emis 0 0 0 spec 0 0 0 shi "
        "-1.#IND00 trans 0\n";
    std::string many_unknown;
    for (int i = 0; i < 150; ++i) many_unknown += "unknown " + std::to_string(i) + "\n";
    const std::string inputs[] = {
        head + bad_vertex + good + bad_ref,
        head + good + bad_ref + bad_vertex,
        head + odd + odd + bad_vertex,
        head + odd + "OBJECT poly\nkids 0 extra\n" + odd,
        head + good + odd + "OBJECT box\n",
        head + good + "OBJECT poly\nnumvert 3\n0 0 0\n",
        head + good + "OBJECT poly\nnumsurf 1\nSURF 0x0\nmat 0\n",
        head + "OBJECT poly\nnumvert 1\n0 0 0\nOBJECT poly\nkids 0\n" + good + good,
        head + "OBJECT poly\nnumvert 2\n0 0 0\nkids 0\n" + good + good,
        head + "OBJECT poly\nnumsurf 1\nSURF 0x0\nrefs 2\n0 0 0\nkids 0\n" + good + good,
        head + "OBJECT poly\ndata 5\nkids 0\nkids 0\n" + good + good,
        head + "OBJECT poly\ndata 99\nkids 0\n" + good + good,
        "AC3Db\n" + material + head.substr(6) + odd + good + material + good,
        "AC3Db\n" + many_unknown + head.substr(6) + odd + many_unknown + good + odd,
        "AC3Db\n" + head.substr(6) + "OBJECT poly\n" + many_unknown + "kids 0\n" + odd + good,
        head + odd + good,  // children missing at the end of the file
        head + good + good + good + "OBJECT poly\nkids 0\n",
    };
    for (const std::string &text : inputs) {
        SCOPED_TRACE(text);
        expect_same_both_ways(text);
    }
}

// Two bad objects: the error is the first one's, whichever thread reads it.
TEST(AcParallelRead, ReportsTheEarliestOfSeveralErrors) {
    const std::string text =
        "AC3Db\nOBJECT world\nkids 2\nOBJECT poly\nnumvert 1\n0 0 zero\n"
        "kids 0\nOBJECT poly\nnumvert 1\nnan\nkids 0\n";
    const ac::ReadResult result = expect_same_both_ways(text);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.error.line, 6);
    EXPECT_EQ(result.error.text, "expected three numbers for vertex 1 of 1, found 'zero'");
}

// Cut off at any byte, a file of several objects reads as on one thread.
TEST(AcParallelRead, ReadsEveryCutAsOneThreadDoes) {
    const std::string text = many_objects(7);
    for (size_t size = 0; size < text.size(); ++size) {
        const std::string prefix = text.substr(0, size);
        SCOPED_TRACE(prefix);
        expect_same_both_ways(prefix);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
