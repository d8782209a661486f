#!/usr/bin/env bash
# A run of a few seconds on a pseudo-terminal: its status line must appear while it runs, step
# aside for every line of output, and leave nothing on the screen when the run ends; the lines
# on the screen must be those of the same run without a terminal.
# Usage: terminal_test.sh PROGRAM
source "$(dirname "$0")/harness.sh"

dialogue='11\n1\n42\n\n'
printf "$dialogue" | "$program" >plain.txt 2>plain_errors.txt
# script gives the program a terminal for standard output and error; the answers come by pipe.
script -qec "printf '$dialogue' | '$program'" /dev/null >terminal.txt </dev/null

# screen FILE: what the screen shows at the end of FILE's bytes. Each carriage return goes back to
# the start of the line, each ESC [ K erases to its end, and the terminal ends each line with a
# carriage return of its own; the line the cursor is left on counts when it holds anything.
screen() {
    LC_ALL=C awk '{
        line = $0; sub(/\r$/, "", line)
        screen = ""; column = 0
        for (i = 1; i <= length(line);) {
            c = substr(line, i, 1)
            if (c == "\r") { column = 0; i++ }
            else if (substr(line, i, 3) == "\033[K") { screen = substr(screen, 1, column); i += 3 }
            else { screen = substr(screen, 1, column) c substr(screen, column + 2); column++; i++ }
        }
        if (NR > 1) print previous
        previous = screen
    }
    END { if (previous != "") print previous }' "$1"
}
screen terminal.txt >screen.txt

if grep -q 'base 11 · 4[0-9] digits · [0-9]*% · ' terminal.txt; then pass; else fail "the status line appears"; fi
if ! grep -q '·' screen.txt; then pass; else fail "no status text is left on the screen"; fi
if cmp -s screen.txt plain.txt; then pass; else fail "the screen holds exactly the lines of a run without a terminal"; fi
if [ ! -s plain_errors.txt ]; then pass; else fail "nothing goes to standard error when it is no terminal"; fi

# Interrupted in the middle of a long digit count, the line goes too.
for signal in TERM INT; do
    script -qec "printf '12\n50\n50\n\n' | timeout -s $signal 1.5 '$program'" /dev/null >interrupted.txt </dev/null
    if grep -q '·' interrupted.txt && ! screen interrupted.txt | grep -q '·'; then
        pass
    else
        fail "SIG$signal takes the status line off the screen"
    fi
done

finish
