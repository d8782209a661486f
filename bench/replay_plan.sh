#!/usr/bin/env bash
# Replays a run on paper: hands its shards, in the order the launchers start them, each to the
# first of CORES cores to come free, and prints the wall time that gives, the ideal (all the CPU
# time spread evenly over the cores) and their ratio. The shards come from a plan, the worker's
# --plan lines (a work directory's plan, with its "base" line, too), each shard taking its
# expected seconds; or from GNU parallel's job log of one run, each job taking its measured time,
# in the order of its sequence numbers.
# Usage: replay_plan.sh CORES FILE
set -euo pipefail

if (($# != 2)) || ! [[ $1 =~ ^[1-9][0-9]*$ ]] || [ ! -f "$2" ]; then
    printf 'usage: %s CORES FILE   (FILE: a plan, or a job log of GNU parallel)\n' "${0##*/}" >&2
    exit 2
fi

# A job log's lines are "Seq Host Starttime JobRuntime ..." under a header that starts with Seq;
# a plan's are "DIGITS SHARDS SECONDS". Either way one duration a line, in the order of the start.
durations() {
    if [[ $(head -n 1 -- "$1") == Seq* ]]; then
        awk -F '\t' '$1 != "Seq" { print $1, $4 + 0 }' "$1" | sort -n -k 1,1 | cut -d ' ' -f 2
    else
        awk '$1 != "base" { for (i = 0; i < $2; ++i) print $3 }' "$1"
    fi
}

# The cores' next free times in a binary heap, the earliest on top.
durations "$2" | awk -v cores="$1" '
    function sift_down(i,    child, t) {
        while ((child = 2 * i) <= cores) {
            if (child < cores && free[child + 1] < free[child]) ++child
            if (free[i] <= free[child]) return
            t = free[i]; free[i] = free[child]; free[child] = t
            i = child
        }
    }
    BEGIN { for (i = 1; i <= cores; ++i) free[i] = 0 }
    {
        free[1] += $1
        if (free[1] > wall) wall = free[1]
        if ($1 > longest) longest = $1
        total += $1
        ++jobs
        sift_down(1)
    }
    END {
        if (jobs == 0) { print "no shards" > "/dev/stderr"; exit 1 }
        ideal = total / cores
        printf "%d shards on %d core%s: wall %.1f s, ideal %.1f s, ratio %.3f (longest shard %.1f s)\n",
            jobs, cores, cores == 1 ? "" : "s", wall, ideal, wall / ideal, longest
    }'
