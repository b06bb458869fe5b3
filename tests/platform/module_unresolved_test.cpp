// This program exports no host operations, so loading the module must fail at once, naming the
// operation it lacks, rather than succeed and fail at the first call.
#include <gtest/gtest.h>

#include <string>

#include "headless/loader/plugin_loader.h"

TEST(ModuleUnresolvedTest, LoadFailsWithoutTheHostOperations) {
    LoadedPlugin plugin;
    std::string error;
    EXPECT_FALSE(load_plugin(KORVANI_MODULE, plugin, error));
    EXPECT_EQ(plugin.handle, nullptr);
    EXPECT_NE(error.find("undefined symbol"), std::string::npos) << error;
}
