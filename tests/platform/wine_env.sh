# Sourced by the Wine tests: runs Wine headless in the prefix given as $1 of the caller's
# arguments (set WINE_PREFIX_DIR before sourcing), with no Mono or Gecko installer prompt and
# no debug output.
require_program "${WINE:-wine}" "Install wine and wine32 (32-bit support) to run the Windows tests."
WINE=${WINE:-wine}
export WINEPREFIX="$WINE_PREFIX_DIR"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
