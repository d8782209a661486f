#!/usr/bin/env bash
# Runs of a few seconds on a pseudo-terminal: the status line must appear while a run goes on,
# step aside for every line of output, keep to one row of the terminal however narrow, and leave
# nothing on the screen when the run ends, stops or is interrupted; the lines on the screen must
# be those of the same run without a terminal. Then runs in tmux, which rewraps rows when it
# narrows, typed at an interactive shell as a person would.
# Usage: terminal_test.sh PROGRAM
source "$(dirname "$0")/harness.sh"

# Base 16 from 24 to 26 digits takes about two seconds: 24 digits hold no number, and the
# numbers of 25 and 26 come with pauses, so that the status line is drawn between lines of output.
dialogue='16\n24\n26\n\n'
printf "$dialogue" | "$program" >plain.txt 2>plain_errors.txt

# on_terminal OUTPUT COMMAND: runs the shell command COMMAND under script, which gives it a
# terminal for standard output and error (of size 0, which the program takes for 80 columns),
# and writes what the terminal received to OUTPUT. The answers come by pipe.
on_terminal() { script -qec "$2" /dev/null >"$1" </dev/null; }

# screen FILE [COLUMNS]: what the screen shows at the end of FILE's bytes, with each middle dot
# shown as '|'. Each carriage return goes back to the start of the row, each ESC [ K or ESC [ J
# erases to its end (the cursor never leaves the last row here), a character beyond COLUMNS goes on at the start of the next row, and the terminal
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
                else if (substr($0, i, 3) == "\033[K" || substr($0, i, 3) == "\033[J") { row = substr(row, 1, column); i += 3 }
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
draws() { LC_ALL=C sed 's/\xC2\xB7/|/g' "$1" | tr '\r' '\n' | LC_ALL=C grep -a '^base .*|' | LC_ALL=C sed 's/\x1b\[[JK].*//'; }

# widest FILE: the columns of the widest status line drawn in FILE.
widest() { draws "$1" | LC_ALL=C awk '{ if (length > most) most = length } END { print most + 0 }'; }

on_terminal terminal.txt "printf '$dialogue' | '$program'"
screen terminal.txt >screen.txt
if grep -q 'base 16 · 2[4-6] digits · [0-9]*% · .* (this count ' terminal.txt; then pass; else fail "the status line appears"; fi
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

# A file run with piped answers leaves the row of the last prompt open: the line is drawn on the
# row after it, which is all it takes off again.
on_terminal file_run.txt "printf '16\n24\n24\nout.txt\n' | '$program'"
prompts=$(head -n 1 plain.txt | sed 's/number of digits : 24$//')
if grep -q '·' file_run.txt && cmp -s <(screen file_run.txt) <(printf '%s\n' "$prompts"); then
    pass
else
    fail "a file run keeps the row of the prompts" "screen:" "$(screen file_run.txt)"
fi

# Narrowed in the middle of a run, once the line has been drawn: the lines drawn from then on fit
# the new width. Up to 28 digits the run takes about three seconds, so that it goes on for well
# over a second after the narrowing, past the quiet time after which the line comes back.
longer_dialogue='16\n24\n28\n\n'
printf "$longer_dialogue" | "$program" >longer_plain.txt
cat >narrow_once_drawn.sh <<'EOF_SCRIPT'
for _ in $(seq 200); do
    grep -q '·' resized.txt && break
    sleep 0.1
done
stty cols 30 </dev/tty
EOF_SCRIPT
on_terminal resized.txt "stty cols 100; bash narrow_once_drawn.sh & printf '$longer_dialogue' | '$program'; wait"
last_width=$(draws resized.txt | tail -n 1 | LC_ALL=C awk '{ print length }')
if [ "$(widest resized.txt)" -gt 29 ] && [ "${last_width:-99}" -le 29 ] &&
    cmp -s <(screen resized.txt 100) <(fold -w 100 longer_plain.txt); then
    pass
else
    fail "a terminal narrowed in the middle of a run" "widest $(widest resized.txt), last ${last_width:-none}"
fi

# Interrupted in the middle of a long digit count, the line goes too. No core is dumped on SIGQUIT.
# timeout keeps the run in the terminal's foreground, where alone the line is drawn.
for signal in TERM INT QUIT; do
    on_terminal interrupted.txt "ulimit -c 0; printf '13\n50\n50\n\n' | timeout --foreground -s $signal 1.5 '$program'"
    if grep -q '·' interrupted.txt && ! screen interrupted.txt | grep -q '|'; then
        pass
    else
        fail "SIG$signal takes the status line off the screen"
    fi
done

# Stopped with SIGTSTP and continued: the line is off the screen while the run stands still, back
# after it is brought back to the foreground, and its clock leaves out the three seconds stopped.
# Job control runs it in a process group of its own, the terminal's foreground, which SIGTSTP can
# stop; the shell goes on once it has stopped.
cat >stop_and_continue.sh <<'EOF_SCRIPT'
set -m
printf '13\n50\n50\n\n' >input.txt
(sleep 1.5 && kill -TSTP "$(cat pid.txt)") &
sh -c 'echo $$ >pid.txt && exec "$0" <input.txt' "$1"
pid=$(cat pid.txt)
sleep 0.5
# The third field of the process's stat is its state: T when stopped.
read -r _ _ state _ </proc/$pid/stat && echo "$state" >state.txt
cp "$2" stopped.txt
sleep 2.5
(sleep 1.5 && kill -TERM $pid) &
fg >/dev/null
EOF_SCRIPT
# The shell's notes of the stop and the end go to the terminal too: the shell gives the job the
# terminal of its standard error.
on_terminal stop.txt "bash stop_and_continue.sh '$program' stop.txt"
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


# --- in tmux, at an interactive shell, typed as a person would. tmux rewraps rows when it
# narrows, and the whole history is read back at the end with rewrapped rows joined again.
if ! command -v tmux >/dev/null; then
    skip "runs in tmux" "tmux is not installed"
    finish
    exit
fi
ln -s "$program" narc
# Each case has a tmux server of its own, on the socket NAME.sock.
in_tmux() { tmux -S "$scratch/$case_name.sock" -f /dev/null "$@"; }
case_name=none
trap 'in_tmux kill-server 2>/dev/null; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT

# start_shell NAME: a new pane of 100 columns and 12 rows with a shell whose prompt is "PROMPT> ",
# everything written to it copied to NAME.raw. A command typed there that ends in $done_signal
# lets until_done return.
start_shell() {
    in_tmux kill-server 2>/dev/null
    case_name=$1
    done_signal="tmux -S $1.sock wait-for -S done"
    LC_ALL=C.UTF-8 in_tmux new-session -d -x 100 -y 12 -c "$scratch" \
        "env -i PATH='$PATH' TERM=screen LC_ALL=C.UTF-8 PS1='PROMPT> ' bash --norc --noprofile"
    in_tmux pipe-pane -o "cat >>'$scratch/$1.raw'"
    within_20_seconds pane_holds '^PROMPT>'
}
until_done() { timeout 60 tmux -S "$scratch/$case_name.sock" wait-for done; }

# pane: every row of the pane's history and screen, rewrapped rows joined, blank rows at the end
# dropped.
pane() { in_tmux capture-pane -p -J -S - -E - | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# type_line TEXT: types TEXT and Enter.
type_line() { in_tmux send-keys -l "$1" && in_tmux send-keys Enter; }

# within_20_seconds COMMAND...: runs COMMAND every tenth of a second until it succeeds, for 20 s
# at most.
within_20_seconds() { for _ in $(seq 200); do "$@" && return; sleep 0.1; done; return 1; }
pane_holds() { pane | grep -q -e "$1"; }
last_row_is() { [ "$(pane | tail -n 1)" = "$1" ]; }

# expected_pane COMMAND PLAIN: the pane after COMMAND ran, writing what PLAIN holds to the screen.
expected_pane() { { echo "PROMPT> $1"; cat "$2"; echo "PROMPT>"; }; }

# status_text: the rows that hold any part of a status line.
status_text() { grep -e '·' -e '%' -e 'this count'; }


# Standard output through a pipe whose reader writes to the same terminal: the status line makes
# way for every line and waits for the reader to have passed it on.
for reader in 'tee t.out' cat; do
    start_shell "${reader%% *}"
    command="printf '$dialogue' | ./narc | $reader; $done_signal"
    type_line "$command"
    until_done
    if grep -q '·' "${reader%% *}.raw" && cmp -s <(pane) <(expected_pane "$command" plain.txt); then
        pass
    else
        fail "standard output piped through $reader to the terminal" "$(pane | status_text | head -n 3)"
    fi
done

# Stopped with Ctrl-Z and sent on in the background with bg: the line is never drawn there, and
# the shell's prompt after bg is neither drawn over nor erased. The longer run is still going when
# the keys arrive, on a busy machine too.
start_shell background
type_line "(printf '$longer_dialogue' | ./narc; $done_signal)"
within_20_seconds pane_holds '·'
in_tmux send-keys C-z
within_20_seconds pane_holds '^\[1\]+ *Stopped'
type_line bg
size_at_bg=$(wc -c <background.raw)
until_done
if ! tail -c +$((size_at_bg + 1)) background.raw | grep -q '·' && ! pane | status_text | grep -q . &&
    pane | sed -n '/^\[1\]+ .*&$/,$p' | grep -q '^PROMPT>'; then
    pass
else
    fail "a run stopped with Ctrl-Z and sent to the background with bg" "$(pane | tail -n 5)"
fi

# Narrowed from 100 to 30 columns in steps of 5, 30 ms apart, while the line stands on a screen
# that has scrolled: no part of it stays behind once the run ends, or once it is interrupted.
drag() {
    within_20_seconds pane_holds '·'
    for columns in $(seq 95 -5 30); do
        in_tmux resize-window -x "$columns"
        sleep 0.03
    done
}
start_shell drag
command="seq 20; printf '$dialogue' | ./narc; $done_signal"
type_line "$command"
drag
until_done
if cmp -s <(pane) <(expected_pane "$command" <(seq 20; cat plain.txt)); then
    pass
else
    fail "a drag from 100 to 30 columns, then the end of the run" "$(pane | status_text | head -n 3)"
fi

start_shell interrupted
type_line "printf '13\n50\n50\n\n' | ./narc"
drag
# Drawn again at the new width, then interrupted.
within_20_seconds pane_holds '·'
in_tmux send-keys C-c
if within_20_seconds last_row_is 'PROMPT>' && ! pane | status_text | grep -q .; then
    pass
else
    fail "a drag from 100 to 30 columns, then Ctrl-C" "$(pane | status_text | head -n 3)"
fi

finish
