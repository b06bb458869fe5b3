// Loads the built module into this process the way the host program does (the test program
// exports the host operations), and checks its registrations, its entry points and both save
// routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/host/host_scene.h"
#include "headless/loader/plugin_loader.h"
#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

using SaveCommand = void *(*)(int silent, char *file_name, HostObject *object);

std::string file_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

HostCorner corner(float x, float y, float z) {
    return HostCorner{x, y, z, 0, 0, 0, 0, 1};
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_registry() = HostRegistry{};
        ASSERT_TRUE(load_plugin(KORVANI_MODULE, plugin, error)) << error;
        set_current_scene(&scene);
        scratch = scratch_for_current_test();
        folder = scratch.path();
    }

    void TearDown() override {
        // The registrations point into the module, so they go before it does.
        host_registry() = HostRegistry{};
        unload_plugin(plugin);
        set_current_scene(nullptr);
        scratch = ScratchFolder();
    }

    // Loads the registrations; the tests below need exactly one of each.
    void init() {
        ASSERT_EQ(plugin.init(), 0);
        ASSERT_EQ(host_registry().commands.size(), 1u);
        ASSERT_EQ(host_registry().exporters.size(), 1u);
    }

    // A bone "body" with a triangle, under a top object that is not a bone.
    HostObject *scene_with_bone() {
        HostObject *top = add_object(scene, nullptr, 1, "world");
        HostObject *body = add_object(scene, top, 0, "body", {1, 2, 3}, 3);
        add_surface(*body, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
        return top;
    }

    // Objects of other types only: no bone, so no mesh either.
    HostObject *tree_without_bones() {
        HostObject *top = add_object(scene, nullptr, 1, "world");
        HostObject *box = add_object(scene, top, 2, "box", {0, 0, 0}, 3);
        add_surface(*box, 0, {corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)});
        return top;
    }

    std::string last_message() const {
        return scene.log.messages.empty() ? std::string() : scene.log.messages.back();
    }

    LoadedPlugin plugin;
    std::string error;
    HostScene scene;
    ScratchFolder scratch;
    fs::path folder;
};

TEST_F(ModuleTest, RegistersTheSaveCommandAndTheExporter) {
    init();
    const RegisteredCommand &command = host_registry().commands[0];
    EXPECT_EQ(command.name, "korvanimilkshapeexport_save");
    EXPECT_NE(command.handler, nullptr);
    EXPECT_EQ(command.argument_count, 3);
    EXPECT_EQ(command.argument_types, "dsd");
    EXPECT_EQ(command.argument_help,
              "<silent mode true\\false> <file name> <pointer to object to export>");
    EXPECT_EQ(command.description,
              "Exports the specified object to Milkshape ASCII format, preserving the hierarchy.");

    const RegisteredExporter &exporter = host_registry().exporters[0];
    EXPECT_EQ(exporter.name, "MILKSHAPEASCIIS");
    EXPECT_EQ(exporter.extension, ".txt");
    EXPECT_EQ(exporter.description, "Milkshape ASCII (With Skeleton)");
    EXPECT_FALSE(exporter.info.empty());
    EXPECT_NE(exporter.exporter, nullptr);
}

TEST_F(ModuleTest, AboutTextIsFixedAndExitSucceeds) {
    const std::string expected =
        "Milkshape (With Skeletons) Export Plugin - Version 2.0\n"
        "Exports a Milkshape ASCII format model, using the AC3D heirarchy to form the skeleton.";
    ASSERT_NE(plugin.about(), nullptr);
    EXPECT_EQ(plugin.about(), expected);
    EXPECT_EQ(plugin.about(), expected);
    init();
    EXPECT_EQ(plugin.exit(), 0);
}

struct ExportCase {
    const char *label;
    bool with_bone;
    const char *bone_line;
};

void PrintTo(const ExportCase &c, std::ostream *out) {
    *out << c.label;
}

class ModuleExportTest : public ModuleTest, public ::testing::WithParamInterface<ExportCase> {};

// The exporter and the command, silent or not, write the same file and report success.
TEST_P(ModuleExportTest, EveryRouteWritesTheSameFile) {
    init();
    HostObject *top = GetParam().with_bone ? scene_with_bone() : tree_without_bones();

    std::string exported = (folder / "exporter.txt").string();
    EXPECT_EQ(host_registry().exporters[0].exporter(exported.data(), top), 1);
    EXPECT_EQ(last_message(), "Done.");
    const std::string bytes = file_bytes(exported);
    EXPECT_EQ(bytes.rfind("// MilkShape 3D ASCII\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find(GetParam().bone_line), std::string::npos) << bytes;

    const auto command = reinterpret_cast<SaveCommand>(host_registry().commands[0].handler);
    for (int silent : {0, 1}) {
        SCOPED_TRACE("silent " + std::to_string(silent));
        scene.log.messages.clear();
        std::string saved = (folder / ("command" + std::to_string(silent) + ".txt")).string();
        command(silent, saved.data(), top);
        EXPECT_EQ(scene.log.messages, std::vector<std::string>{"Done."});
        EXPECT_EQ(file_bytes(saved), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, ModuleExportTest,
                         ::testing::Values(ExportCase{"WithBone", true, "\r\nBones: 1\r\n"},
                                           ExportCase{"WithoutBones", false, "\r\nBones: 0\r\n"}),
                         [](const auto &info) { return std::string(info.param.label); });

// The host takes the exporter's result as "handled"; a file that cannot be made is reported to
// the user instead.
TEST_F(ModuleTest, ExporterReturnsOneWhenTheFileCannotBeOpened) {
    init();
    HostObject *top = scene_with_bone();
    std::string unreachable = (folder / "no-such-folder" / "out.txt").string();
    EXPECT_EQ(host_registry().exporters[0].exporter(unreachable.data(), top), 1);
    EXPECT_EQ(last_message().rfind("Export failed", 0), 0u) << last_message();
    EXPECT_FALSE(fs::exists(unreachable));
}

}  // namespace
