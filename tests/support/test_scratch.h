// The scratch folder of the running GoogleTest test, named "Suite.Name" (and the process id).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_folder.h"

inline ScratchFolder scratch_for_current_test() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ScratchFolder(std::string(info->test_suite_name()) + "." + info->name());
}
