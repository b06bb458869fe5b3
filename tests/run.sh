#!/usr/bin/env bash
# Installs what is missing, builds every flavour (Linux, 32-bit Windows, sanitizers) and runs
# every test. This is the project's test command; CI runs it too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash cmake/install-dependencies.sh --all

echo "== Linux build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKORVANI_WERROR=ON
cmake --build build -j"$jobs"

echo "== 32-bit Windows build"
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKORVANI_WERROR=ON
cmake --build build-win32 -j"$jobs"

echo "== Tests (Linux and Windows under Wine)"
ctest --test-dir build --output-on-failure -j"$jobs"

# The Windows tests check the cross-built tree, which the sanitizer build does not change.
echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANI_SANITIZE=ON -DKORVANI_BENCH=OFF \
  -DKORVANI_WERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE windows

# The threads of the parallel scene building and of the parallel .ac reading, under
# ThreadSanitizer: only the tests that drive them are built.
echo "== The parallel scene building and reading under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANI_TSAN=ON -DKORVANI_BENCH=OFF \
  -DKORVANI_WERROR=ON
cmake --build build-tsan -j"$jobs" --target parallel_scene_test ac_parallel_read_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit/parallel_scene_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit/ac_parallel_read_test

echo "== Fuzzing, about a minute per target"
bash fuzz/ci.sh
