#!/bin/bash
# Runs the Linux program and the Windows program (under Wine) on the same input and requires
# the same results: the same output file bytes, the same exit status and the same text on
# standard output (line ends aside, since the Windows console writes CRLF).
#   exporter, command: converts every examples/*.ac, through the file exporter or through the
#                      registered command (--command, silent flag 0 and 1)
#   info:              --about and --registrations
# Usage: compare_with_windows.sh exporter|command|info LINUX_PROGRAM WINDOWS_PROGRAM EXAMPLES
#                                WORK_FOLDER WINE_PREFIX
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
mode=$1 linux_program=$2 windows_program=$3 examples=$4 work=$5
WINE_PREFIX_DIR=$6
require_file "$linux_program" "Build the target ac2milkshape first."
require_file "$windows_program" "Build the Windows tree: tests/platform/run_windows_tests.sh --build"
. "$here/wine_env.sh"
[ -d "$WINEPREFIX" ] || missing_requirement "the Wine prefix $WINEPREFIX is missing; run the test through CTest, which makes it first"

rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
failures=0

# Runs both programs with the same arguments, each in its own folder; then compares.
# The file named by $1 (may be empty) is compared byte for byte.
run_both() {
    local output=$1
    shift
    local label="$*"
    local linux_status=0 windows_status=0
    (cd "$work/linux" && "$linux_program" "$@" </dev/null >stdout.txt 2>stderr.txt) || linux_status=$?
    (cd "$work/windows" && "$WINE" "$windows_program" "$@" </dev/null >stdout.txt 2>stderr.txt) ||
        windows_status=$?
    if [ "$linux_status" != 0 ] || [ "$windows_status" != 0 ]; then
        echo "FAIL [$label]: exit status $linux_status on Linux, $windows_status on Windows" >&2
        sed 's/^/  linux: /' "$work/linux/stderr.txt" >&2
        sed 's/^/  windows: /' "$work/windows/stderr.txt" >&2
        failures=$((failures + 1))
        return
    fi
    if ! diff <(tr -d '\r' <"$work/linux/stdout.txt") <(tr -d '\r' <"$work/windows/stdout.txt") \
        >"$work/stdout.diff"; then
        echo "FAIL [$label]: the programs printed different text (< Linux, > Windows):" >&2
        cat "$work/stdout.diff" >&2
        failures=$((failures + 1))
    fi
    if [ -n "$output" ]; then
        if [ ! -f "$work/linux/$output" ] || [ ! -f "$work/windows/$output" ]; then
            echo "FAIL [$label]: $output was not written by both programs" >&2
            failures=$((failures + 1))
        elif ! cmp "$work/linux/$output" "$work/windows/$output" >&2; then
            echo "FAIL [$label]: $output differs between Linux and Windows" >&2
            failures=$((failures + 1))
        else
            echo "same $(wc -c <"$work/linux/$output") bytes: $label"
        fi
    fi
}

case "$mode" in
exporter | command)
    shopt -s nullglob
    scenes=("$examples"/*.ac)
    [ ${#scenes[@]} -gt 0 ] || fail "no example scenes (*.ac) in $examples"
    for scene in "${scenes[@]}"; do
        name=$(basename "$scene" .ac)
        cp "$scene" "$work/linux/$name.ac"
        cp "$scene" "$work/windows/$name.ac"
        if [ "$mode" = exporter ]; then
            run_both "$name.txt" "$name.ac" "$name.txt"
        else
            run_both "$name.txt" --command "$name.ac" "$name.txt"
            run_both "$name-silent.txt" --command --silent "$name.ac" "$name-silent.txt"
        fi
    done
    ;;
info)
    run_both "" --about
    run_both "" --registrations
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

[ "$failures" = 0 ] || fail "$failures comparison(s) differ. If the Windows tree was built from older sources, rebuild both: tests/platform/run_windows_tests.sh --build"
echo "Linux and Windows agree ($mode)"
