# shellcheck shell=bash
# What both launchers share, sourced by each after it has set its name: how they refuse arguments
# and end with a message. Each defines its own usage_text and say. The numbers they are given go to
# narcissistic-run as given, which checks them.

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
