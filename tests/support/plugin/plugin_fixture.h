// What the plugin's tests share: a headless host scene that is current for the test, a scratch
// folder, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "headless/host/host_scene.h"
#include "tests/support/plugin/failing_allocation.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

// Turns "\n" into "\r\n", so expected files can be written as plain text.
std::string crlf(const std::string &text);

// A corner at (x, y, z) with texture coordinates (u, v) and normal (0, 0, 1).
HostCorner corner(float x, float y, float z, float u = 0, float v = 0);

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the save of object (the scene's top object by default) into a file of the scratch
    // folder and returns the file's bytes.
    std::string save(HostObject *object = nullptr, int silent = 0);
    std::string last_message() const;
    void expect_host_lists_returned() const;

    HostScene scene;
    ScratchFolder scratch;
    std::filesystem::path folder;  // the scratch folder's path
    std::filesystem::path output;
};
