# Sourced by the end-to-end scripts: the program under test from the first argument, a scratch
# directory removed at exit, and the count of passed and failed cases.
set -u
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
passed=0
failed=0
skipped=0

pass() { passed=$((passed + 1)); }

# fail NAME [DETAIL...]
fail() {
    failed=$((failed + 1))
    printf 'FAILED: %s\n' "$1"
    shift
    [ $# -eq 0 ] || printf '  %s\n' "$@"
}

# skip NAME REASON: a case that cannot run here.
skip() {
    skipped=$((skipped + 1))
    printf 'SKIPPED: %s (%s)\n' "$1" "$2"
}

# Ends the script with the summary line, failing when any case failed.
finish() {
    if [ "$skipped" -eq 0 ]; then
        printf '%d passed, %d failed\n' "$passed" "$failed"
    else
        printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
    fi
    [ "$failed" -eq 0 ]
}
