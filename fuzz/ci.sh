#!/usr/bin/env bash
# CI's fuzzing: builds the fuzz targets and runs each for about a minute on its corpus, one
# process per target. Exits non-zero on any finding (crash, leak, timeout, memory limit, or a
# failed check); the inputs are left in build-fuzz/artifacts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANI_FUZZ_BUILD:-$root/build-fuzz}"
rm -rf "$build/artifacts"
KORVANI_FUZZ_JOBS=4 exec bash "$root/fuzz/run.sh" "${KORVANI_FUZZ_SECONDS:-60}"
