#!/bin/sh
# Prints the host operations that host/ac_host.h declares, one name a line, sorted.
# Usage: host_operations.sh AC_HOST_H
set -eu
sed -n 's/^AC_HOST_IMPORT[^(]*[^A-Za-z0-9_(]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$1" | LC_ALL=C sort
