// The whole conversion of each example, reader included, with one allocation failing at a time:
// the n-th request after the start, whether the host asks operator new or the plugin asks its
// allocator. Every run must end in a status (out of memory on the host's side, or the plugin's
// own message), give back all it took and every host list, and leave the output either as it was
// or a file whose blocks match their counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/save.h"
#include "headless/program/conversion.h"
#include "plugin/plugin.h"
#include "tests/support/milkshape_structure.h"
#include "tests/support/plugin/failing_allocation.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    ConversionStatus status;
    std::vector<std::string> messages;
    HostLog log;
};

class ConversionFaultsTest : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() {
        host_registry() = HostRegistry{};
        AC3DPluginInit();
    }
    static void TearDownTestSuite() { host_registry() = HostRegistry{}; }

    void SetUp() override {
        scratch = ScratchFolder("conversion-faults");
        folder = scratch.path();
        request.input = std::string(KORVANI_SOURCE_DIR) + "/examples/" + GetParam();
        request.output = (folder / "out.txt").string();
        request.threads = 1;  // so that the n-th request is the same one in every run
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // Both steps with request fail_at failing (-1: none). One sequence over both kinds of
    // request, so that "the n-th" covers every allocation point; counted only around the steps.
    Outcome convert(long fail_at) {
        reset_allocation_probe(fail_at);
        allocation_probe().counting = false;
        allocation_probe().counts_new = true;
        Outcome outcome;
        {
            Conversion conversion;
            allocation_probe().counting = true;
            outcome.status = load_conversion(request, conversion);
            if (outcome.status == ConversionStatus::ok)
                outcome.status = save_conversion(request, conversion);
            allocation_probe().counting = false;
            outcome.messages = conversion.messages;
            outcome.log = conversion.scene.log;
        }
        set_current_scene(nullptr);
        return outcome;
    }

    ConversionRequest request;
    ScratchFolder scratch;
    fs::path folder;
};

TEST_P(ConversionFaultsTest, EveryAllocationFailsInTurn) {
    const Outcome complete = convert(-1);
    ASSERT_EQ(complete.status, ConversionStatus::done);
    const std::string whole = read_file(request.output);
    ASSERT_EQ(read_milkshape_structure(whole).fault, "");
    const long requests = allocation_probe().requests;
    ASSERT_GT(requests, 100);

    long host_failures = 0, plugin_failures = 0;
    for (long fail_at = 0; fail_at < requests; ++fail_at) {
        SCOPED_TRACE("allocation " + std::to_string(fail_at) + " of " + std::to_string(requests));
        { std::ofstream(request.output, std::ios::binary) << "previous contents"; }
        const Outcome outcome = convert(fail_at);
        ASSERT_TRUE(allocation_probe().failed);
        EXPECT_EQ(allocation_probe().live_blocks, 0) << "the plugin kept storage";
        EXPECT_EQ(outcome.log.surface_lists_out, 0);
        EXPECT_EQ(outcome.log.arrays_out, 0);
        EXPECT_EQ(outcome.log.bad_releases, 0);
        const std::string file = read_file(request.output);
        switch (outcome.status) {
            case ConversionStatus::done:  // the failure cost nothing that the file shows
                EXPECT_EQ(file, whole);
                break;
            case ConversionStatus::out_of_memory:  // the file is as it was, or holds together
                ++host_failures;
                if (file != "previous contents") {
                    EXPECT_EQ(read_milkshape_structure(file).fault, "") << file.substr(0, 200);
                }
                break;
            case ConversionStatus::plugin_said_other:
                ++plugin_failures;
                ASSERT_EQ(outcome.messages.size(), 1u);
                if (outcome.messages[0] == kMessageNoMemory) {
                    EXPECT_EQ(file, "previous contents");
                } else {
                    EXPECT_EQ(outcome.messages[0], kMessagePartial);
                    EXPECT_EQ(read_milkshape_structure(file).fault, "");
                }
                break;
            default:
                ADD_FAILURE() << "status " << static_cast<int>(outcome.status);
        }
        if (HasFailure()) break;  // one broken point says enough
    }
    EXPECT_GT(host_failures, 0);
    EXPECT_GT(plugin_failures, 0);

    // Nothing stays broken afterwards.
    EXPECT_EQ(convert(-1).status, ConversionStatus::done);
    EXPECT_EQ(read_file(request.output), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ConversionFaultsTest, ::testing::Values("star.ac", "crate.ac", "figure.ac"),
    [](const auto &info) {
        return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

}  // namespace
