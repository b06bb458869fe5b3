// A test that cannot run here (a tool or device is missing) skips, except under CI (the
// environment variable CI is set), where everything a test needs is installed and its absence
// fails the test instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool running_under_ci() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

#define SKIP_OUTSIDE_CI(reason)                                                 \
    do {                                                                        \
        if (running_under_ci())                                                 \
            GTEST_FAIL() << (reason) << " (CI is set, so this is not skipped)"; \
        GTEST_SKIP() << (reason);                                               \
    } while (0)
