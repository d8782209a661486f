#!/usr/bin/env bash
# A handful of whole dialogues under valgrind's memory checker: any invalid read or write, use of
# an uninitialised value or leak fails the case.
# Usage: valgrind_test.sh PROGRAM
source "$(dirname "$0")/harness.sh"

check() {
    local name=$1 input=$2
    if printf '%s' "$input" | valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        "$program" >/dev/null 2>valgrind.txt; then
        pass
    else
        fail "$name" "$(cat valgrind.txt)"
    fi
}

check "a whole run to the console" $'10\n1\n7\n\n'
check "a whole run to a file" $'36\n1\n3\nout.txt\n'
check "base 2" $'2\n1\n99\n\n'
check "an answer with a letter after it" $'10x\n'
check "a name that cannot be opened" $'10\n3\n3\nmissing/out.txt\n'
check "the rest of a line after the last number" $'16 4 4 and more\n\n'

finish
