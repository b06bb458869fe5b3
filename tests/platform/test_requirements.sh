# Sourced by the table and Wine tests. A missing tool or build fails the test under CI (the
# environment variable CI is set) and skips it elsewhere; CTest reads exit code 77 as a skip.
missing_requirement() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $1 (CI is set, so this is not skipped)" >&2
        exit 1
    fi
    echo "SKIP: $1" >&2
    exit 77
}

require_file() {
    [ -f "$1" ] || missing_requirement "$1 does not exist. $2"
}

require_program() {
    [ -n "$1" ] && command -v "$1" >/dev/null 2>&1 || missing_requirement "${1:-a tool} was not found. $2"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
