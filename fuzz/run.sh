#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET...]: builds the fuzz targets with clang into build-fuzz and runs
# each (all by default: ac_reader conversion host_scene fixed6) for SECONDS, all at once. The
# processes are shared out among the targets: KORVANI_FUZZ_JOBS in all (default: the number of
# cores), so each target runs in libFuzzer's fork mode with its share, or in a single process when
# its share is one. New inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/artifacts/TARGET, logs to build-fuzz/logs. KORVANI_FUZZ_FLAGS adds libFuzzer flags
# (after the defaults, so it can override them). Prints executions and findings per target; exits
# non-zero when any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANI_FUZZ_BUILD:-$root/build-fuzz}"
export KORVANI_FUZZ_BUILD="$build"

if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [ac_reader|conversion|host_scene|fixed6 ...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(ac_reader conversion host_scene fixed6)

bash "$root/fuzz/build.sh"

jobs=${KORVANI_FUZZ_JOBS:-$(nproc)}
share=$(( jobs / ${#targets[@]} ))
(( share >= 1 )) || share=1

flags_for() {
  case $1 in
    ac_reader|conversion) echo "-dict=$root/fuzz/ac.dict -max_len=16384" ;;
    host_scene) echo "-max_len=4096" ;;
    fixed6) echo "-max_len=16" ;;
  esac
}

mkdir -p "$build/logs"
declare -A pids
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  seeds=("$root/fuzz/corpus/$t" "$root/tests/regressions/$t")
  mode=()
  (( share > 1 )) && mode=(-fork="$share")
  # shellcheck disable=SC2046  # the flags are words
  "$build/fuzz/${t}_fuzz" "${mode[@]}" $(flags_for "$t") -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${KORVANI_FUZZ_FLAGS:-} \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

status=0
for t in "${targets[@]}"; do
  rc=0
  wait "${pids[$t]}" || rc=$?
  log="$build/logs/$t.log"
  # Fork mode reports totals on its "#N:" status lines, a single process in its final stats.
  runs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' |
    tail -1 || true)
  [[ -n "$runs" ]] || runs=$(grep -oE '^#[0-9]+' "$log" | tr -d '#' | tail -1 || true)
  findings=$(find "$build/artifacts/$t" -type f | wc -l)
  echo "$t: ${runs:-0} executions in ${seconds}s, exit $rc," \
    "$findings finding(s) in $build/artifacts/$t"
  if (( rc != 0 || findings > 0 )); then
    status=1
    grep -m5 -E 'ERROR|check failed|SUMMARY' "$log" | sed 's/^/  /' || true
  fi
done
exit $status
