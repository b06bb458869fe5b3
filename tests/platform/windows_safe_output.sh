#!/bin/bash
# The Windows program under Wine never loses a file: an existing output is replaced whole with
# no temporary file left, a write that fails part way (a file size limit) keeps the previous
# bytes, "-" carries the same bytes as a file, and the input under another name (absolute path,
# other letter case, hard link) is refused with exit status 2 and left as it was.
# Usage: windows_safe_output.sh WINDOWS_PROGRAM EXAMPLES WORK_FOLDER WINE_PREFIX
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
windows_program=$1 examples=$2 work=$3
WINE_PREFIX_DIR=$4
require_file "$windows_program" "Build the Windows tree: tests/platform/run_windows_tests.sh --build"
. "$here/wine_env.sh"
[ -d "$WINEPREFIX" ] || missing_requirement "the Wine prefix $WINEPREFIX is missing; run the test through CTest, which makes it first"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$examples/figure.ac" s.ac
expected="$examples/expected/figure.txt"
failures=0
check() {  # check DESCRIPTION COMMAND...: counts a failure when the command fails
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
only_files() {  # only_files NAME...: the folder holds exactly these
    [ "$(ls -A | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}
run() {  # run EXPECTED_STATUS ARGUMENT...
    local want=$1 status=0
    shift
    "$WINE" "$windows_program" "$@" </dev/null >stdout.log 2>stderr.log || status=$?
    mv stdout.log stderr.log ..
    [ "$status" = "$want" ] || { echo "exit status $status, not $want: $*" >&2; cat ../stderr.log >&2; return 1; }
}

printf 'previous contents\r\n' >out.txt
check "an existing output is replaced whole" run 0 s.ac out.txt
check "... with the expected bytes" cmp out.txt "$expected"
check "... and no temporary file" only_files s.ac out.txt

printf 'previous contents\r\n' >out.txt
cp out.txt ../previous.txt
status=0
(trap '' XFSZ; ulimit -f 16; "$WINE" "$windows_program" s.ac out.txt </dev/null >../stdout.log 2>&1) || status=$?
check "a write stopped by a file size limit fails" [ "$status" = 1 ]
check "... and keeps the previous bytes" cmp out.txt ../previous.txt
check "... and leaves no temporary file" only_files s.ac out.txt

check "- as output" run 0 s.ac -
check "... carries the file's bytes" cmp ../stdout.log "$expected"

ln s.ac hard.txt
cp s.ac ../input.ac
absolute="Z:$(printf %s "$work/s.ac" | tr / '\\')"
for output in "$absolute" S.AC hard.txt; do
    check "refused: $output as the output" run 2 s.ac "$output"
    check "refused: $output as the preview's picture" run 2 --preview "$output" s.ac
done
check "... and the input is unchanged" cmp s.ac ../input.ac
check "... and nothing was made" only_files s.ac hard.txt out.txt

[ "$failures" = 0 ] || fail "$failures check(s) failed"
echo "the Windows program keeps every file"
