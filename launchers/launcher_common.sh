# shellcheck shell=bash
# What both launchers share, sourced by each after it has set its name and the folder it is in:
# how they find their companion programs, say what they have to say, refuse arguments and end
# with a message. Each defines its own usage_text. The numbers they are given go to
# narcissistic-run as given, which checks them.

# say MESSAGE...: the messages, each on a line of its own after the tool's name.
say() {
    local message
    # shellcheck disable=SC2154
    for message; do printf '%s: %s\n' "$name" "$message" >&2; done
}

# companion VARIABLE PROGRAM: prints the path of a companion program, made absolute, since jobs
# run it elsewhere: the one the environment variable names, else the one installed beside the
# tool, else the one on PATH; fails when there is none that runs.
companion() {
    local found=${!1:-}
    if [ -z "$found" ]; then
        # shellcheck disable=SC2154
        if [ -f "$here/$2" ] && [ -x "$here/$2" ]; then found=$here/$2; else found=$(command -v -- "$2") || return 1; fi
    fi
    [[ $found == /* ]] || found=$PWD/$found
    [ -f "$found" ] && [ -x "$found" ] && printf '%s' "$found"
}

# usage PROBLEM: names what is wrong with the arguments and ends the run with status 2.
usage() {
    printf '%s: %s\n' "$name" "$1" >&2
    usage_text >&2
    exit 2
}

die() {
    say "$1"
    exit "${2:-1}"
}
