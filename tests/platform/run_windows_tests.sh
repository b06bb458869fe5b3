#!/bin/bash
# Runs the Windows tests of a Linux build: the module and program tables of the cross-built
# tree, and the Windows program under Wine against the Linux one. With --build, first builds the
# Linux tree and cross-builds the Windows tree (into the Linux build's KORVANI_WIN32_BUILD_DIR).
# Usage: tests/platform/run_windows_tests.sh [--build] [LINUX_BUILD_FOLDER]   (default: build)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_first=0
if [ "${1:-}" = --build ]; then
    build_first=1
    shift
fi
linux_build=${1:-$source_dir/build}
cache=$linux_build/CMakeCache.txt
if [ ! -f "$cache" ]; then
    echo "$linux_build is not a configured build; configure it first, e.g." >&2
    echo "  cmake -S $source_dir -B $linux_build -DCMAKE_BUILD_TYPE=Release" >&2
    exit 2
fi
win32_build=$(sed -n 's/^KORVANI_WIN32_BUILD_DIR:[A-Z]*=//p' "$cache")
if [ -z "$win32_build" ]; then
    echo "$linux_build has no KORVANI_WIN32_BUILD_DIR; configure it with tests on" >&2
    exit 2
fi
jobs=${JOBS:-$(nproc)}

if [ "$build_first" = 1 ]; then
    cmake --build "$linux_build" -j "$jobs"
    cmake -S "$source_dir" -B "$win32_build" \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-i686.cmake" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$win32_build" -j "$jobs"
fi
ctest --test-dir "$linux_build" -L windows --output-on-failure
