#!/bin/bash
# Installs a build into a scratch root and runs the installed program, which must find the
# module in lib/korvani-milkshape/ (there is none beside it in bin/) and print its about text.
# Usage: check_install.sh CMAKE BUILD_FOLDER ROOT PROGRAM [WINE_PREFIX]
#   With WINE_PREFIX, the build is the Windows one and the program runs under Wine.
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
cmake=$1 build=$2 root=$3 program=$4
run=()
if [ $# -ge 5 ]; then
    require_file "$build/cmake_install.cmake" "Build the Windows tree: tests/platform/run_windows_tests.sh --build"
    WINE_PREFIX_DIR=$5
    . "$here/wine_env.sh"
    [ -d "$WINEPREFIX" ] || missing_requirement "the Wine prefix $WINEPREFIX is missing; run the test through CTest, which makes it first"
    run=("$WINE")
fi

rm -rf "$root"
"$cmake" --install "$build" --prefix "$root" >/dev/null || fail "cmake --install $build failed"
[ -f "$root/bin/$program" ] || fail "the program was not installed as bin/$program"
[ -f "$root/lib/korvani-milkshape/KorvaniMilkshapeExport.p" ] ||
    fail "the module was not installed as lib/korvani-milkshape/KorvaniMilkshapeExport.p"
[ ! -e "$root/bin/KorvaniMilkshapeExport.p" ] || fail "the module was installed beside the program"

(cd "$root" && "${run[@]}" "$root/bin/$program" --about </dev/null >"$root/about.txt" 2>&1) ||
    fail "the installed program did not run: $(cat "$root/about.txt")"
about=$(tr -d '\r' <"$root/about.txt")
expected="Milkshape (With Skeletons) Export Plugin - Version 2.0"
[[ "$about" == *"$expected"* ]] || fail "the installed program printed:
$about"
echo "the installed $program loads lib/korvani-milkshape/KorvaniMilkshapeExport.p"
