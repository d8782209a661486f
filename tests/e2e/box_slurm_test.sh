#!/usr/bin/env bash
# The Slurm tool on a cluster in a box (box/): four compute nodes of 2, 3, 3 and 4 CPUs, each a
# host of its own with its own address, hostname, munged and slurmd, and a controller they reach
# over the box's network. A whole base submitted from the login host and waited for: the plan is
# cut for the 12 CPUs of all the nodes, with shards no shorter than Slurm's start asks for, and
# the tasks run on every node; a node killed mid-run, its slurmd and its tasks with it, loses the
# shards it ran, which the wait names lost as the merge does and submits again by itself; the run
# ends whole, and the merge gives the program's lines byte for byte, every count once. Prints its
# wall time against the ideal (the CPU time of the tasks over the 12 CPUs) and the plan replayed
# on 12 cores. Skipped, saying why, where the box cannot be made.
# Usage: box_slurm_test.sh PROGRAM RUN TOOL BASE
run=$(realpath "$2")
tool=$(realpath "$3")
base=$4
here=$(dirname "$(realpath "$0")")
source "$here/harness.sh"
source "$here/box/box.sh"
source "$here/box/slurm.sh"
export NARCISSISTIC_RUN=$run

not_here() {
    printf 'SKIPPED: the Slurm tool on a cluster in a box (%s)\n' "$1"
    exit 77
}
box_usable || not_here "$box_reason"
box_slurm_usable || not_here "$box_reason"

started=$SECONDS
if ! box_make || ! box_slurm_start 2 3 3 4; then
    fail "a cluster of four nodes starts in a box" "$box_reason"
    finish
    exit
fi
printf 'cluster in a box up in %d s, on %s.0/24\n' $((SECONDS - started)) "$box_net"

program_lines "$base" 1 99 >expected.txt &
expecting=$!

# cpu_ticks NODE: the CPU time, in clock ticks, of every process that has ended on the node, its
# tasks among them: the first process of a host reaps each slurmstepd, which reaps its task.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/${box_init[$1]}/stat") || return 1
    read -ra stat <<<"${stat##*) }"
    printf '%d' $((stat[13] + stat[14]))
}
# running: squeue's "NODE JOBID INDEX" of every task running.
running() { box_slurm squeue --noheader --array --states=RUNNING --format='%N %F %K'; }
# shards_done: how many shards the work directory holds.
shards_done() { find work/shards -type f 2>/dev/null | wc -l; }
# shard_of JOBID INDEX: the shard of the task, "DIGITS SHARD SHARDS", from the array's list.
shard_of() {
    local k
    k=$(awk -v job="$1" '$1 == job { print $2 }' work/jobs)
    sed -n "$(($2 + 1))p" "work/arrays/$k"
}
# find_victim: sets victim to a node that runs two tasks or more whose shards are not done and
# expected to take half a second or more, so that they are still running when it is killed, and
# killed to the shards of all its tasks.
find_victim() {
    local node job index digits shard shards seconds
    declare -A long=() all=()
    [ -f work/jobs ] || return 1
    while read -r node job index; do
        read -r digits shard shards < <(shard_of "$job" "$index")
        all[$node]+="$digits $shard $shards"$'\n'
        seconds=$(awk -v digits="$digits" '$1 == digits { print $3 }' work/plan)
        [ ! -e "work/shards/$digits.$shard" ] && awk "BEGIN { exit !($seconds >= 0.5) }" &&
            long[$node]=$((${long[$node]:-0} + 1))
    done < <(running)
    for node in "${!long[@]}"; do
        if ((long[$node] >= 2)); then
            victim=$node
            mapfile -t killed <<<"${all[$node]%$'\n'}"
            return 0
        fi
    done
    return 1
}

# --- the base submitted and waited for; a node killed as soon as it runs two long tasks
submitted_at=$EPOCHREALTIME
box_slurm "$tool" submit -w -d "$scratch/work" "$base" 1 99 >submit.txt 2>submit-errors.txt &
submit=$!
submit_ended() { ! kill -0 "$submit" 2>/dev/null; }
victim='' killed=() victim_ticks=0
if within 3000 eval 'find_victim || submit_ended' && [ -n "$victim" ]; then
    victim_ticks=$(cpu_ticks "$victim")
    box_kill "$victim"
    printf 'killed %s with %d tasks running, %d shards done, %.1f s into the run\n' "$victim" \
        "${#killed[@]}" "$(shards_done)" "$(bc <<<"$EPOCHREALTIME - $submitted_at")"
else
    fail "a node runs two long tasks at once" "$(box_slurm squeue 2>&1 | head -n 5)"
fi
within 6000 submit_ended || { fail "the wait ends within ten minutes" "$(tail -n 3 submit-errors.txt)"; kill "$submit"; }
wait "$submit"
status=$?
ended_at=$EPOCHREALTIME
wait "$expecting"

box_slurm "$tool" merge -d "$scratch/work" merged.txt 2>merge-errors.txt
check "base $base whole on four nodes, one killed mid-run, waited for and merged" $((status + $?)) 0 merged.txt expected.txt
duplicates=$(grep '^number of digits' merged.txt | sort | uniq -d)
[ -z "$duplicates" ] || fail "FILE holds each count once" "$duplicates"

# The plan is cut for the 12 CPUs of the four nodes, with shards of at least Slurm's floor.
"$run" init -c 12 -m 30 plan "$base" 1 99
cmp -s plan/plan work/plan || fail "the plan is cut for the 12 CPUs of the nodes, with the floor of Slurm" \
    "$(diff plan/plan work/plan | head -n 5)"

# Slurm's record of the tasks: the nodes that ran them, and those that failed with the node.
records=$box/slurm/jobcomp.log
nodes=$(grep -o 'JobState=COMPLETED .* NodeList=[^ ]*' "$records" | sed 's/.*NodeList=//' | sort | uniq -c |
    awk '{ printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1 }')
[ "$(grep -o 'JobState=COMPLETED .* NodeList=[^ ]*' "$records" | sed 's/.*NodeList=//' | sort -u | wc -l)" -ge 3 ] ||
    fail "the tasks run on three nodes or more" "$nodes"
failed_tasks=$(grep -E "JobState=NODE_FAIL .* NodeList=${victim:-none} " "$records" |
    sed -E 's/.* ArrayJobId=([0-9]+) ArrayTaskId=([0-9]+) .*/\1 \2/' | while read -r job index; do shard_of "$job" "$index"; done | sort)
[ -n "$failed_tasks" ] ||
    fail "Slurm ends tasks with the node killed" "running there: $(printf '%s, ' "${killed[@]}")" "$(tail -n 3 "$records")"
# The wait names each shard lost as the merge does, and submits them again, once. A task that had
# stored its shard when its node died is one Slurm counts failed, but its shard is not lost: the
# shards named are those of the failed tasks, all or some.
named=$(sed -nE 's/^narcissistic-run: ([0-9]+) digits: [0-9]+ of ([0-9]+) shards lost: (.*)$/\1 \2 \3/p' submit-errors.txt |
    while read -r digits shards list; do
        for shard in $list; do
            if [[ $shard == *-* ]]; then seq -f "$digits %g $shards" "${shard%-*}" "${shard#*-}"; else echo "$digits $shard $shards"; fi
        done
    done | sort)
lost=$(grep -c . <<<"$named")
if [ -n "$named" ] && [ -z "$(comm -23 <(echo "$named") <(echo "$failed_tasks"))" ] &&
    grep -q "submits again the $lost shards\? lost (1 of at most 2 times)" submit-errors.txt &&
    [ "$(grep -c '^submitted job array' submit.txt)" -eq 2 ]; then
    pass
else
    fail "the wait names the shards lost and submits them again by itself" "named: $(paste -sd, <<<"$named")" \
        "$(cat submit.txt submit-errors.txt)"
fi

# The wall time against the ideal: the tasks' CPU time (those that ran to their end, and those
# of the node killed before it) over the 12 CPUs; the plan replayed on 12 cores beside it.
ticks=$victim_ticks
for node in node1 node2 node3 node4; do [ "$node" = "$victim" ] || ticks=$((ticks + $(cpu_ticks "$node"))); done
cpu=$(bc -l <<<"$ticks / $(getconf CLK_TCK)")
wall=$(bc -l <<<"$ended_at - $submitted_at")
printf 'tasks on %s; %s killed, %d shards lost and submitted again\n' "$nodes" "$victim" "$lost"
printf 'base %s whole: wall %.1f s, tasks %.1f s of CPU, ideal on 12 CPUs %.1f s, ratio %.2f\n' \
    "$base" "$wall" "$cpu" "$(bc -l <<<"$cpu / 12")" "$(bc -l <<<"$wall / ($cpu / 12)")"
printf 'the plan replayed: %s\n' "$(bash "$here/../../bench/replay_plan.sh" 12 work/plan)"
printf 'the box test took %d s\n' $((SECONDS - started))
finish
