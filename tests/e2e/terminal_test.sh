#!/usr/bin/env bash
# Runs of a few seconds on a pseudo-terminal: the status line must appear while a run goes on,
# step aside for every line of output, keep to one row of the terminal however narrow, and leave
# nothing on the screen when the run ends, stops or is interrupted; the lines on the screen must
# be those of the same run without a terminal.
# Usage: terminal_test.sh PROGRAM
source "$(dirname "$0")/harness.sh"

dialogue='11\n1\n42\n\n'
printf "$dialogue" | "$program" >plain.txt 2>plain_errors.txt

# on_terminal OUTPUT COMMAND: runs the shell command COMMAND under script, which gives it a
# terminal for standard output and error (of size 0, which the program takes for 80 columns),
# and writes what the terminal received to OUTPUT. The answers come by pipe.
on_terminal() { script -qec "$2" /dev/null >"$1" </dev/null; }

# screen FILE [COLUMNS]: what the screen shows at the end of FILE's bytes, with each middle dot
# shown as '|'. Each carriage return goes back to the start of the row, each ESC [ K erases to
# its end, a character beyond COLUMNS goes on at the start of the next row, and the terminal
# ends each line with a carriage return of its own; the row the cursor is left on counts when it
# holds anything.
screen() {
    LC_ALL=C sed 's/\xC2\xB7/|/g' "$1" | LC_ALL=C awk -v width="${2:-0}" '
        function next_row() { rows[count++] = row; row = ""; column = 0 }
        {
            sub(/\r$/, "")
            for (i = 1; i <= length($0);) {
                c = substr($0, i, 1)
                if (c == "\r") { column = 0; i++ }
                else if (substr($0, i, 3) == "\033[K") { row = substr(row, 1, column); i += 3 }
                else {
                    if (width > 0 && column == width) next_row()
                    row = substr(row, 1, column) c substr(row, column + 2); column++; i++
                }
            }
            next_row()
        }
        END {
            if (count > 0 && rows[count - 1] == "") count--
            for (r = 0; r < count; r++) print rows[r]
        }'
}

# draws FILE: the status lines drawn, one a line, each middle dot as '|'.
draws() { LC_ALL=C sed 's/\xC2\xB7/|/g' "$1" | tr '\r' '\n' | LC_ALL=C grep -a '^base .*|' | LC_ALL=C sed 's/\x1b\[K.*//'; }

# widest FILE: the columns of the widest status line drawn in FILE.
widest() { draws "$1" | LC_ALL=C awk '{ if (length > most) most = length } END { print most + 0 }'; }

on_terminal terminal.txt "printf '$dialogue' | '$program'"
screen terminal.txt >screen.txt
if grep -q 'base 11 · 4[0-9] digits · [0-9]*% · .* (this count ' terminal.txt; then pass; else fail "the status line appears"; fi
if ! grep -q '|' screen.txt; then pass; else fail "no status text is left on the screen"; fi
if cmp -s screen.txt plain.txt; then pass; else fail "the screen holds exactly the lines of a run without a terminal"; fi
if [ ! -s plain_errors.txt ]; then pass; else fail "nothing goes to standard error when it is no terminal"; fi

# A terminal narrower than the whole line: the line loses its last parts, leaving the last
# column free, and leaves no row behind. The prompts wrap as they would anyway.
on_terminal narrow.txt "stty cols 45; printf '$dialogue' | '$program'"
if [ "$(draws narrow.txt | wc -l)" -gt 0 ] && [ "$(widest narrow.txt)" -le 44 ] &&
    cmp -s <(screen narrow.txt 45) <(fold -w 45 plain.txt); then
    pass
else
    fail "a narrow terminal" "widest status line $(widest narrow.txt); screen:" "$(screen narrow.txt 45 | grep '|' | head -n 3)"
fi

on_terminal too_narrow.txt "stty cols 20; printf '$dialogue' | '$program'"
if ! grep -q '·' too_narrow.txt && cmp -s <(screen too_narrow.txt 20) <(fold -w 20 plain.txt); then
    pass
else
    fail "a terminal too narrow for the status line"
fi

# Narrowed in the middle of a run: the lines drawn from then on fit the new width. The run, all
# of base 11, goes on for seconds after the narrowing; the first line is drawn at once.
long_dialogue='11\n1\n69\n\n'
printf "$long_dialogue" | "$program" >long_plain.txt
on_terminal resized.txt "stty cols 100; (sleep 0.5; stty cols 30 </dev/tty) & printf '$long_dialogue' | '$program'; wait"
last_width=$(draws resized.txt | tail -n 1 | LC_ALL=C awk '{ print length }')
if [ "$(widest resized.txt)" -gt 29 ] && [ "${last_width:-99}" -le 29 ] &&
    cmp -s <(screen resized.txt 100) <(fold -w 100 long_plain.txt); then
    pass
else
    fail "a terminal narrowed in the middle of a run" "widest $(widest resized.txt), last ${last_width:-none}"
fi

# Interrupted in the middle of a long digit count, the line goes too. No core is dumped on SIGQUIT.
for signal in TERM INT QUIT; do
    on_terminal interrupted.txt "ulimit -c 0; printf '13\n50\n50\n\n' | timeout -s $signal 1.5 '$program'"
    if grep -q '·' interrupted.txt && ! screen interrupted.txt | grep -q '|'; then
        pass
    else
        fail "SIG$signal takes the status line off the screen"
    fi
done

# Stopped with SIGTSTP and continued: the line is off the screen while the run stands still, back
# after SIGCONT, and its clock leaves out the three seconds stopped. Job control puts the run in
# a process group of its own, which SIGTSTP can stop.
cat >stop_and_continue.sh <<'EOF_SCRIPT'
set -m
printf '13\n50\n50\n\n' | "$1" 2>/dev/tty &
pid=$!
sleep 1.5
kill -TSTP $pid
sleep 0.5
# The third field of the process's stat is its state: T when stopped.
read -r _ _ state _ </proc/$pid/stat && echo "$state" >state.txt
cp "$2" stopped.txt
sleep 2.5
kill -CONT $pid
sleep 1.5
kill -TERM $pid
wait $pid
EOF_SCRIPT
on_terminal stop.txt "bash stop_and_continue.sh '$program' stop.txt 2>shell_errors.txt"
# run_seconds: the run time of each status line drawn on standard input.
run_seconds() { awk -F'|' '{ split($4, t, /[: (]+/); print t[2] * 60 + t[3] }'; }
before=$(draws stopped.txt | tail -n 1 | run_seconds)
after=$(tail -c +$(($(wc -c <stopped.txt) + 1)) stop.txt >continued.txt && draws continued.txt | head -n 1 | run_seconds)
if [[ "$(cat state.txt)" == T* ]] && ! screen stopped.txt | grep -q '|'; then
    pass
else
    fail "SIGTSTP takes the status line off the screen" "state $(cat state.txt)"
fi
if [ -n "$before" ] && [ -n "$after" ] && [ $((after - before)) -le 1 ] && ! screen stop.txt | grep -q '|'; then
    pass
else
    fail "SIGCONT brings the status line back without the time stopped" "run time ${before:-none} before, ${after:-none} after"
fi

finish
