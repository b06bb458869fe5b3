// The loader's refusals and its choice of the default module. Loading the real module is in
// module_test.cpp.
#include "headless/loader/plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_scratch.h"

namespace {

namespace fs = std::filesystem;

// The state that a refused load and an unload must both leave: no handle and no entry points to
// call by mistake.
void expect_empty(const LoadedPlugin &plugin) {
    EXPECT_EQ(plugin.handle, nullptr);
    EXPECT_EQ(plugin.init, nullptr);
    EXPECT_EQ(plugin.exit, nullptr);
    EXPECT_EQ(plugin.about, nullptr);
}

class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratch_for_current_test();
        folder = scratch.path();
    }
    void TearDown() override { scratch = ScratchFolder(); }

    // Creates the parent folders too, so "bin/KorvaniMilkshapeExport.p/x" leaves a folder where
    // the module would be. The one byte written is what makes the loader report "file too short"
    // in the NotAModule case.
    fs::path touch(const fs::path &relative) {
        const fs::path path = folder / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    ScratchFolder scratch;
    fs::path folder;
};

struct RefusalCase {
    const char *label;
    std::string path;
    std::string reason;  // a part of the message besides the path
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.label;
}

class PluginLoaderRefusalTest : public PluginLoaderTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PluginLoaderRefusalTest, RefusesWithAMessageNamingTheFile) {
    std::string path = GetParam().path;
    // The scratch folder is not known when the parameter list is built, so TEXT marks the case
    // whose file has to be made here.
    if (path == "TEXT") path = touch("not-a-module.p").string();
    LoadedPlugin plugin;
    plugin.handle = &plugin;  // stale contents must not survive a failed load
    std::string error;
    EXPECT_FALSE(load_plugin(path, plugin, error));
    expect_empty(plugin);
    // The quotes are part of the check: the message must hold the path exactly as it was given,
    // even for a bare name.
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PluginLoaderRefusalTest,
    ::testing::Values(
        RefusalCase{"Missing", "/nonexistent/KorvaniMilkshapeExport.p", "No such file"},
        RefusalCase{"NotAModule", "TEXT", "file too short"},
        RefusalCase{"NoExitEntryPoint", KORVANI_INCOMPLETE_MODULE, "no entry point AC3DPluginExit"},
        // A bare name means a file in the current folder, not a library on the search path.
        RefusalCase{"BareSystemLibraryName", "libc.so.6", "No such file"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(PluginLoaderTest, EmptyPathIsRefused) {
    LoadedPlugin plugin;
    std::string error;
    EXPECT_FALSE(load_plugin("", plugin, error));
    expect_empty(plugin);
    EXPECT_EQ(error, "cannot load the plugin: no file name given");
}

TEST_F(PluginLoaderTest, BareNameLoadsFromTheCurrentFolder) {
    const fs::path module = KORVANI_MODULE;
    const fs::path before = fs::current_path();
    fs::current_path(module.parent_path());
    LoadedPlugin plugin;
    std::string error;
    const bool loaded = load_plugin(module.filename().string(), plugin, error);
    // Restored before the assertion: ASSERT_TRUE returns from the test on failure, and the process
    // would stay in the module's folder for the tests that follow.
    fs::current_path(before);
    ASSERT_TRUE(loaded) << error;
    EXPECT_NE(plugin.init, nullptr);
    EXPECT_NE(plugin.exit, nullptr);
    ASSERT_NE(plugin.about, nullptr);
    EXPECT_NE(plugin.about(), nullptr);
    unload_plugin(plugin);
    expect_empty(plugin);
    unload_plugin(plugin);  // a second unload does nothing
    expect_empty(plugin);
}

struct LayoutCase {
    const char *label;
    std::vector<std::string> files;  // made under the folder
    std::string expected;            // relative to the folder
};

void PrintTo(const LayoutCase &c, std::ostream *out) {
    *out << c.label;
}

class PluginLoaderLayoutTest : public PluginLoaderTest,
                               public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PluginLoaderLayoutTest, DefaultModuleFollowsTheProgram) {
    // The program file is made as bin/ac2milkshape in each layout; the module is then looked for
    // beside it and under ../lib/korvani-milkshape.
    const std::string program = touch("bin/ac2milkshape").string();
    for (const std::string &file : GetParam().files) touch(file);
    // Compared as strings, not as files, so the expected path must keep its "bin/.." just as the
    // loader builds it from the program's folder.
    EXPECT_EQ(plugin_path_for_program(program), (folder / GetParam().expected).string());
}

// The module beside the program wins over the installed one, and a folder of that name is passed
// over. With neither present, the path beside the program is still returned, so a caller can get a
// path that does not exist and learns of it at load.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PluginLoaderLayoutTest,
    ::testing::Values(
        LayoutCase{"BuildFolder", {"bin/KorvaniMilkshapeExport.p"}, "bin/KorvaniMilkshapeExport.p"},
        LayoutCase{"Installed",
                   {"lib/korvani-milkshape/KorvaniMilkshapeExport.p"},
                   "bin/../lib/korvani-milkshape/KorvaniMilkshapeExport.p"},
        LayoutCase{
            "BothPreferBeside",
            {"bin/KorvaniMilkshapeExport.p", "lib/korvani-milkshape/KorvaniMilkshapeExport.p"},
            "bin/KorvaniMilkshapeExport.p"},
        // A folder of the module's name is not the module.
        LayoutCase{
            "FolderIsNotAModule",
            {"bin/KorvaniMilkshapeExport.p/x", "lib/korvani-milkshape/KorvaniMilkshapeExport.p"},
            "bin/../lib/korvani-milkshape/KorvaniMilkshapeExport.p"},
        LayoutCase{"NeitherNamesTheOneBeside", {}, "bin/KorvaniMilkshapeExport.p"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PluginLoaderProgramTest, DefaultModuleSitsBesideThisTestProgram) {
    // With a null argv[0], the default has to come from the running executable itself.
    // /proc/self/exe is Linux's link to it, so this test needs that platform.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(default_plugin_path(nullptr), (self.parent_path() / kPluginFileName).string());
}

}  // namespace
