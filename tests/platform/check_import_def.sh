#!/bin/bash
# The export list of "ac3d.exe" names every host operation of the header, each once, and
# nothing else.
# Usage: check_import_def.sh AC3D_IMPORTS_DEF AC_HOST_H
set -eu
here=$(dirname "$0")
. "$here/test_requirements.sh"

operations=$("$here/host_operations.sh" "$2")
[ "$(printf '%s\n' "$operations" | wc -l)" -ge 10 ] || fail "found too few operations in $2"
listed=$(awk '
    { sub(/;.*/, "") }
    toupper($1) == "EXPORTS" { in_exports = 1; next }
    in_exports && NF { print $1 }' "$1" | LC_ALL=C sort)
duplicates=$(printf '%s\n' "$listed" | uniq -d)
[ -z "$duplicates" ] || fail "$1 lists more than once: $duplicates"
if [ "$listed" != "$operations" ]; then
    printf 'header (<) and %s (>) differ:\n' "$1" >&2
    diff <(printf '%s\n' "$operations") <(printf '%s\n' "$listed") >&2 || true
    fail "$1 does not list exactly the operations of $2"
fi
echo "$1 lists the $(printf '%s\n' "$operations" | wc -l) host operations"
