// Replays the inputs kept for a fuzz target, its seeds and the regressions kept from fuzzing and
// from edge cases worth holding on to, through the target's own checks in the ordinary (and the
// sanitizer) test build. A failed check aborts, after the input's name is printed. Both folders
// must exist and hold inputs: a folder that went missing or empty fails here rather than replaying
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path &folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs every input of folder through the target; how many there were.
size_t replay(const fs::path &folder) {
    size_t replayed = 0;
    for (const fs::path &file : files_in(folder)) {
        const std::string input = read_file(file);
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
        ++replayed;
    }
    return replayed;
}

TEST(FuzzReplay, KeptInputsPassTheTargetsChecks) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(nullptr, nullptr);
    ASSERT_TRUE(fs::is_directory(KORVANI_FUZZ_SEEDS)) << KORVANI_FUZZ_SEEDS;
    ASSERT_TRUE(fs::is_directory(KORVANI_FUZZ_REGRESSIONS)) << KORVANI_FUZZ_REGRESSIONS;
    EXPECT_GT(replay(KORVANI_FUZZ_SEEDS), 0u) << "no seeds in " << KORVANI_FUZZ_SEEDS;
    EXPECT_GT(replay(KORVANI_FUZZ_REGRESSIONS), 0u)
        << "no regressions in " << KORVANI_FUZZ_REGRESSIONS;
}

}  // namespace
