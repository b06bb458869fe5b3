#!/bin/bash
# The Wine prefix that one test run shares: "setup" makes a fresh one and keeps its server
# running for the tests that follow; "cleanup" stops the server.
# Usage: wine_prefix.sh setup|cleanup PREFIX
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
action=$1
WINE_PREFIX_DIR=$2
. "$here/wine_env.sh"
wineserver=${WINESERVER:-wineserver}

case "$action" in
setup)
    require_program "$wineserver" "Install wine to run the Windows tests."
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # A persistent server saves each later test the start-up. Wine's own background programs
    # start with the prefix and live as long as the server: they must not hold CTest's output
    # pipes open, so nothing here writes to them.
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "${WINEBOOT:-wineboot}" -i </dev/null >"$WINEPREFIX.log" 2>&1 ||
        fail "wineboot -i could not make $WINEPREFIX (see $WINEPREFIX.log)"
    echo "made the Wine prefix $WINEPREFIX"
    ;;
cleanup)
    command -v "$wineserver" >/dev/null 2>&1 && "$wineserver" -k 2>/dev/null || true
    echo "stopped the Wine server of $WINEPREFIX"
    ;;
*)
    fail "usage: wine_prefix.sh setup|cleanup PREFIX"
    ;;
esac
