#!/bin/bash
# The Windows host program's tables: it exports every host operation by name and nothing else,
# and needs no DLL besides KERNEL32.dll and msvcrt.dll (the compiler runtime is linked in).
# Usage: check_pe_host.sh OBJDUMP PROGRAM AC_HOST_H
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
. "$here/pe_tables.sh"
OBJDUMP=$1 program=$2 header=$3
require_program "$OBJDUMP" "Install binutils-mingw-w64-i686."
require_file "$program" "Build the Windows tree: tests/platform/run_windows_tests.sh --build"

operations=$("$here/host_operations.sh" "$header")
exported=$(pe_exports "$program" | awk '{ print $2 }' | LC_ALL=C sort)
if [ "$exported" != "$operations" ]; then
    diff <(printf '%s\n' "$operations") <(printf '%s\n' "$exported") >&2 || true
    fail "$program does not export exactly the host operations (< header, > program)"
fi
dlls=$(pe_imported_dlls "$program")
[ "$dlls" = "$(printf '%s\n' kernel32.dll msvcrt.dll)" ] ||
    fail "$program imports from these DLLs, not just KERNEL32.dll and msvcrt.dll:
$dlls"
echo "$program exports the $(printf '%s\n' "$exported" | wc -l) host operations"
