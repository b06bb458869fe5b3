#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz (or $KORVANI_FUZZ_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANI_FUZZ_BUILD:-$root/build-fuzz}"
cxx="${KORVANI_FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANI_FUZZ=ON -DKORVANI_TESTS=OFF -DKORVANI_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target ac_reader_fuzz conversion_fuzz host_scene_fuzz fixed6_fuzz
