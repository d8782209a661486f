# shellcheck shell=bash
# What both launchers share, sourced by each after it has set its name: the limits of the
# programs they run, and how they refuse arguments and end with a message. Each defines its own
# usage_text and say.

# The bases, the most digits the program asks for, and the most shards of a count: those of
# common/limits.hpp.
# shellcheck disable=SC2034
min_base=2 max_base=36 max_asked_digit_count=99 max_shards=4096

# usage PROBLEM: names what is wrong with the arguments and ends the run with status 2.
usage() {
    # shellcheck disable=SC2154
    printf '%s: %s\n' "$name" "$1" >&2
    usage_text >&2
    exit 2
}

die() {
    say "$1"
    exit "${2:-1}"
}

# number TEXT LOWEST HIGHEST: prints TEXT as a decimal number, or fails when it is none or out of
# range. Leading zeros are read as decimal, never as octal.
number() {
    [[ $1 =~ ^0*([0-9]{1,5})$ ]] || return 1
    local value=$((10#${BASH_REMATCH[1]}))
    ((value >= $2 && value <= $3)) && printf '%d' "$value"
}
