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

# check NAME STATUS WANT_STATUS FILE EXPECTED_FILE: passes when the status is the one wanted and
# FILE holds the bytes of EXPECTED_FILE; on a wrong status it shows errors.txt.
check() {
    if [ "$2" -ne "$3" ]; then
        fail "$1" "status $2, expected $3" "$(cat errors.txt 2>/dev/null)"
    elif ! cmp -s "$4" "$5"; then
        fail "$1" "output differs:" "$(diff "$5" "$4" | head -n 10)"
    else
        pass
    fi
}

# within TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds, for at most
# TENTHS tries; fails when it never does.
within() {
    local tries=$1
    shift
    for (( ; tries > 0; --tries)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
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

# traced STRACE_ARGUMENTS...: strace with its arguments, for two minutes at most. A program built
# with the sanitizers runs there without LeakSanitizer, which cannot work under ptrace and would
# fail the program at its end.
traced() { ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 timeout 120 strace "$@"; }

# program_lines BASE FIRST LAST: what one run of the program writes for BASE, FIRST and LAST, with
# no prompts, from runs of one count each, four at a time: those are its lines, count after count.
program_lines() {
    local parts digits
    parts=$(mktemp -d "$scratch/lines.XXXXXX")
    seq "$2" "$3" | xargs -P 4 -I '{}' sh -c \
        'printf "%s\n%s\n%s\n\n" "$1" "$2" "$2" | "$0" | sed "1s/^.*<Enter> for console : //" >"$3/$2"' \
        "$program" "$1" '{}' "$parts"
    for ((digits = $2; digits <= $3; ++digits)); do cat "$parts/$digits"; done
    rm -rf "$parts"
}
