#!/bin/bash
# The Windows module's tables: exactly the three entry points by name with ordinals 1 to 3;
# imports only from ac3d.exe, KERNEL32.dll and msvcrt.dll, and from ac3d.exe only host
# operations, by name; no DllMain but the runtime's own and no static constructors.
# Usage: check_pe_module.sh OBJDUMP MODULE AC_HOST_H
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
. "$here/pe_tables.sh"
OBJDUMP=$1 module=$2 header=$3
require_program "$OBJDUMP" "Install binutils-mingw-w64-i686."
require_file "$module" "Build the Windows tree: tests/platform/run_windows_tests.sh --build"

exports=$(pe_exports "$module" | LC_ALL=C sort -n)
expected=$(printf '%s\n' "1 AC3DPluginInit" "2 AC3DPluginExit" "3 AC3DPluginAbout")
[ "$exports" = "$expected" ] || fail "$module exports (ordinal name):
$exports
instead of exactly:
$expected"

dlls=$(pe_imported_dlls "$module")
[ "$dlls" = "$(printf '%s\n' ac3d.exe kernel32.dll msvcrt.dll)" ] ||
    fail "$module imports from these DLLs, not just ac3d.exe, KERNEL32.dll and msvcrt.dll:
$dlls"

operations=$("$here/host_operations.sh" "$header")
from_host=$(pe_imports "$module" | awk 'tolower($1) == "ac3d.exe" { print $2 }' | LC_ALL=C sort)
strangers=$(LC_ALL=C comm -23 <(printf '%s\n' "$from_host") <(printf '%s\n' "$operations"))
[ -z "$strangers" ] || fail "$module imports from ac3d.exe what is not a host operation by name:
$strangers"

# The runtime links its own DllMain (dllmain.c) only when the module has none.
dll_mains=$(pe_symbol_sources "$module" '^_DllMain@12$')
[ "$dll_mains" = "dllmain.c _DllMain@12" ] || fail "$module has a DllMain of its own:
$dll_mains"
constructors=$(pe_symbol_sources "$module" 'GLOBAL__sub_I')
[ -z "$constructors" ] || fail "$module has static constructors:
$constructors"
echo "$module exports the three entry points and imports $(printf '%s\n' "$from_host" | wc -l) host operations from ac3d.exe"
