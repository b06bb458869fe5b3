#!/usr/bin/env bash
# Builds Release, generates the inputs, runs every benchmark in one go and prints the ratios
# against their targets. Each pair is measured in the same run, alternating, median of RUNS.
#   bench/run.sh            RUNS=5 by default; files go to a fresh temporary folder, removed after
#   RUNS=9 BENCH_DIR=/dev/shm/x JOBS=8 bench/run.sh   (a folder given is kept)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
jobs=${JOBS:-$(nproc)}

bash cmake/install-dependencies.sh --all
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKORVANI_TESTS=OFF -DKORVANI_BENCH=ON >/dev/null
cmake --build build-bench -j"$jobs" >/dev/null

if [[ -n "${BENCH_DIR:-}" ]]; then
  work=$BENCH_DIR
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
echo "benchmark files in $work"

interleaved=(--benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true
             --benchmark_format=json)
build-bench/bench/number_format_bench "${interleaved[@]}" >"$work/format.json"
KORVANI_BENCH_DIR="$work" build-bench/bench/save_bench "${interleaved[@]}" --benchmark_min_time=0.01 \
  >"$work/save.json"
build-bench/bench/make_big_ac "$work/big.ac" 1000000
build-bench/bench/make_big_ac "$work/many.ac" 200000 200000

python3 bench/report.py "$work" "$runs" build-bench/ac2milkshape
