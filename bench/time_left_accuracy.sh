#!/usr/bin/env bash
# How close the status line's time left comes to the truth: runs a command on a terminal of its
# own, notes when each status line it draws reached the terminal, and prints, at every tenth of
# the run, the time left the line said against the time the run in fact went on for.
# Usage: bench/time_left_accuracy.sh COMMAND...   (for instance: narcissistic-parallel -j 6 13 1 99 out.txt)
# The command's standard input is /dev/null; a dialogue goes in as its own redirection, inside
# one quoted command for the shell: bench/time_left_accuracy.sh "narcissistic <answers.txt".
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf -v command '%q ' "$@"
[ $# -gt 1 ] || command=$1
script -q --log-out "$work/out" --log-timing "$work/timing" -c "$command" >/dev/null </dev/null
# The times at which the bytes reached the terminal: "DELAY LENGTH" a write, in order, after the
# line that script puts first in its log.
skip=$(head -n 1 "$work/out" | wc -c)
awk -v skip="$skip" 'NR == FNR { at += $1; for (i = 0; i < $2; ++i) when[bytes++] = at; next }
     { offset = $1 - skip; text = $0; sub(/^[0-9]+:/, "", text); if (offset in when) print when[offset], text }' \
    "$work/timing" <(grep -abo 'about [0-9:]* left' "$work/out") |
    awk -v total="$(awk '{ at += $1 } END { print at }' "$work/timing")" '
        function seconds(clock,   parts, n, i, s) {
            n = split(clock, parts, ":"); s = 0
            for (i = 1; i <= n; ++i) s = s * 60 + parts[i]
            return s
        }
        { said = seconds($3); share = $1 / total; tenth = int(share * 10)
          if (!(tenth in seen)) { seen[tenth] = 1; truth = total - $1
              printf "%3d%% of %.1f s in: about %s left, in truth %.1f s (%.2f times)\n", share * 100, total, $3, truth, (truth > 0 ? said / truth : 0) } }'
