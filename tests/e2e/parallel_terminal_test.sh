#!/usr/bin/env bash
# The parallel search tool at an interactive shell in tmux, typed as a person would: Ctrl-Z stops
# its jobs with it and fg sends them on; after bg its progress line is never drawn over the
# shell's rows; a terminal narrowed under it keeps no row of the line. Each run writes FILE as
# one run of the program does, and ends with the line that sums it up. Skipped when tmux is not
# installed.
# Usage: parallel_terminal_test.sh PROGRAM WORKER TOOL
worker=$(realpath "$2")
tool=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
if ! command -v tmux >/dev/null; then
    skip "the tool in tmux" "tmux is not installed"
    finish
    exit
fi
# A copy of the worker under a name of the scratch directory, so that its processes are told
# from any other run's.
cp "$worker" "$scratch/worker"
# Base 14 from 1 to 35 digits takes a few seconds on two jobs.
arguments='-j 2 14 1 35'
printf '14\n1\n35\n\n' | "$program" | sed '1s/^.*<Enter> for console : //' >expected.txt

in_tmux() { tmux -S "$scratch/$case_name.sock" -f /dev/null "$@"; }
case_name=none
trap 'in_tmux kill-server 2>/dev/null; pkill -KILL -f "$scratch/worker"; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT

# start_shell NAME: a new pane of 100 columns and 12 rows with a shell whose prompt is "PROMPT> ",
# everything written to it copied to NAME.raw. A command typed there that ends in $done_signal
# lets until_done return.
start_shell() {
    in_tmux kill-server 2>/dev/null
    case_name=$1
    done_signal="tmux -S $1.sock wait-for -S done"
    LC_ALL=C.UTF-8 in_tmux new-session -d -x 100 -y 12 -c "$scratch" \
        "env -i PATH='$PATH' HOME='$scratch' TERM=screen LC_ALL=C.UTF-8 PARALLEL_HOME='$scratch/parallel_home' \
            NARCISSISTIC_SHARD='$scratch/worker' NARCISSISTIC_RUN='${NARCISSISTIC_RUN:-}' \
            PS1='PROMPT> ' bash --norc --noprofile"
    in_tmux pipe-pane -o "cat >>'$scratch/$1.raw'"
    within_20_seconds pane_holds '^PROMPT>'
}
until_done() { timeout 120 tmux -S "$scratch/$case_name.sock" wait-for done; }
# pane: every row of the pane's history and screen, rewrapped rows joined, blank rows at the end
# dropped.
pane() { in_tmux capture-pane -p -J -S - -E - | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
type_line() { in_tmux send-keys -l "$1" && in_tmux send-keys Enter; }
within_20_seconds() { for _ in $(seq 200); do "$@" && return; sleep 0.1; done; return 1; }
pane_holds() { pane | grep -q -e "$1"; }
# The progress line starts a row with the base; the line that sums the run up, with the tool's name.
progress='^base [0-9]*: .*shards done'
summary="^${tool##*/}: base 14: 35 of 35 counts written, [0-9]* numbers, \([0-9]*\) of \\1 shards done, [0-9:]*\$"
progress_shown() { pane_holds "$progress"; }
pane_processes() { ps -o pid,pgid,stat,args -t "$(in_tmux display -p '#{pane_tty}')"; }
# jobs_stopped: GNU parallel is stopped, with any process it has forked, so that it starts no
# job, and so is every worker it runs, which a worker that goes on and ends leaves none of.
jobs_stopped() {
    local runners
    runners=$(pgrep -d, -f "parallel .*$scratch/worker ") &&
        [ "$(ps -o stat= -p "$runners" | cut -c1 | sort -u)" = T ] &&
        ! pgrep -r R,S,D -f "^$scratch/worker " >/dev/null && pgrep -r T -f "^$scratch/worker " >/dev/null
}

# tool_gone NAME: the run that writes NAME has ended.
tool_gone() { ! pgrep -f "$tool .* $1" >/dev/null; }
workers_running() { pgrep -f "^$scratch/worker " >/dev/null; }
# A worker of the counts 30 to 35, whose shards take a second or two, runs.
long_shard_running() { pgrep -f "^$scratch/worker --sealed 14 3[0-5] " >/dev/null; }

# --- Ctrl-Z stops the jobs with the tool, and fg sends them on: FILE is one run's, and no part of
# the line stays on the screen, neither above the shell's "Stopped" nor at the end.
start_shell stop
type_line "'$tool' $arguments out_stop.txt"
within_20_seconds progress_shown
within_20_seconds long_shard_running
in_tmux send-keys C-z
if within_20_seconds pane_holds '^\[1\]+ *Stopped' && within_20_seconds jobs_stopped; then
    pass
else
    fail "Ctrl-Z stops the tool and its jobs" "$(pane | tail -n 3)" "$(pane_processes)"
fi
type_line fg
within 600 tool_gone out_stop.txt
if cmp -s out_stop.txt expected.txt && ! pane_holds "$progress" && [ "$(pane | grep -c "$summary")" -eq 1 ]; then
    pass
else
    fail "fg after Ctrl-Z: the run ends as one run, leaving no progress line" "$(cmp out_stop.txt expected.txt 2>&1)" \
        "$(pane | grep -e 'shards done' -e Stopped)"
fi

# --- sent on with bg: the line is never drawn in the background, and the prompt after bg stays.
start_shell background
type_line "'$tool' $arguments out_bg.txt"
within_20_seconds progress_shown
within_20_seconds workers_running
in_tmux send-keys C-z
within_20_seconds pane_holds '^\[1\]+ *Stopped'
type_line bg
size_at_bg=$(wc -c <background.raw)
within 600 tool_gone out_bg.txt
if ! tail -c +$((size_at_bg + 1)) background.raw | grep -aq $'\rbase ' && cmp -s out_bg.txt expected.txt &&
    pane | sed -n '/^\[1\]+ .*&$/,$p' | grep -q '^PROMPT>'; then
    pass
else
    fail "a run sent to the background with bg draws nothing there" "$(pane | tail -n 5)"
fi

# --- narrowed from 100 to 40 columns in steps of 5 while the line stands: no row of it stays.
start_shell narrowed
command="'$tool' $arguments out_narrowed.txt; $done_signal"
type_line "$command"
within_20_seconds progress_shown
for columns in $(seq 95 -5 40); do
    in_tmux resize-window -x "$columns"
    sleep 0.1
done
until_done
if [ "$(pane | sed 2d)" = "PROMPT> $command"$'\n'PROMPT\> ] && pane | sed -n 2p | grep -q "$summary" &&
    cmp -s out_narrowed.txt expected.txt; then
    pass
else
    fail "a terminal narrowed under the progress line keeps no row of it" "$(pane | head -n 5)"
fi

finish
