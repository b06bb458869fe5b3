#!/bin/bash
# The Linux module's tables: it defines exactly the three entry points for the dynamic linker,
# leaves every host operation it uses to the program, and has no static constructors.
# Usage: check_elf_module.sh NM MODULE AC_HOST_H
set -euo pipefail
here=$(dirname "$0")
. "$here/test_requirements.sh"
nm=$1 module=$2 header=$3
require_program "$nm" "Install binutils."
require_file "$module" "Build the target korvani_plugin first."

defined=$("$nm" -D --defined-only "$module" | awk 'NF == 3 { print $3 }' | LC_ALL=C sort)
expected=$(printf '%s\n' AC3DPluginAbout AC3DPluginExit AC3DPluginInit)
[ "$defined" = "$expected" ] || fail "$module defines for the dynamic linker:
$defined
instead of exactly:
$expected"

# What no library that the module needs defines comes from the program, and must be a host
# operation. (Sanitizer runtimes define libc's functions without version, so the version alone
# does not tell.) Names with "__" belong to the toolchain.
operations=$("$here/host_operations.sh" "$header")
libraries=$(ldd "$module" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
provided=$(for library in $libraries; do
    "$nm" -D --defined-only "$library" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }'
done | LC_ALL=C sort -u)
from_program=$("$nm" -D --undefined-only "$module" |
    awk '$1 == "U" && $2 !~ /@/ && $2 !~ /^__/ { print $2 }' | LC_ALL=C sort |
    LC_ALL=C comm -23 - <(printf '%s\n' "$provided"))
[ -n "$from_program" ] || fail "$module uses no host operation"
strangers=$(LC_ALL=C comm -23 <(printf '%s\n' "$from_program") <(printf '%s\n' "$operations"))
[ -z "$strangers" ] || fail "$module needs from the program what is not a host operation:
$strangers"

constructors=$("$nm" "$module" | grep -e '_GLOBAL__sub_I' || true)
[ -z "$constructors" ] || fail "$module has static constructors:
$constructors"
echo "$module exports the three entry points and uses $(printf '%s\n' "$from_program" | wc -l) host operations"
