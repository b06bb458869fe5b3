/*
 * Runs plugin saves against the fixture's own host scene. SetUp makes the scene current and clears
 * the allocation counts, save writes the output file and reads it back, and TearDown expects no
 * live plugin blocks.
 */
#include "tests/support/plugin/plugin_fixture.h"

#include "export/save.h"
#include "tests/support/test_scratch.h"

std::string crlf(const std::string &text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

HostCorner corner(float x, float y, float z, float u, float v) {
    return HostCorner{x, y, z, u, v, 0, 0, 1};
}

void PluginTest::SetUp() {
    set_current_scene(&scene);
    reset_allocation_probe();
    scratch = scratch_for_current_test();
    folder = scratch.path();
    output = folder / "out.txt";
}

void PluginTest::TearDown() {
    EXPECT_EQ(allocation_probe().live_blocks, 0) << "the save leaked storage";
    set_current_scene(nullptr);
    scratch = ScratchFolder();
}

std::string PluginTest::save(HostObject *object, int silent) {
    // A local copy gives the save a writable name without exposing the output path.
    std::string name = output.string();
    milkshape_save(silent, name.data(), object ? object : scene.objects.at(0).get());
    return read_file(output);
}

std::string PluginTest::last_message() const {
    // back() on an empty list is undefined, so no message gives an empty string.
    return scene.log.messages.empty() ? std::string() : scene.log.messages.back();
}

void PluginTest::expect_host_lists_returned() const {
    EXPECT_EQ(scene.log.surface_lists_out, 0);
    EXPECT_EQ(scene.log.arrays_out, 0);
    EXPECT_EQ(scene.log.bad_releases, 0);
}
