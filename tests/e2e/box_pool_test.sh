#!/usr/bin/env bash
# The parallel search tool over an ssh pool in a box (box/): three hosts, each with its own
# address, hostname, sshd and home, reached from a login host, two jobs at a time each. A whole
# base through -S 2/pool1,2/pool2,2/pool3, with pool3 cut off the network (its link down) while
# it runs two long jobs: the shards it ran are searched again on the other two in the same run,
# which ends with status 0 and the program's lines byte for byte, naming the login lost; once it
# is back, the next run with the work directory removes the worker's copy it kept, and no copy is
# left on any host. Prints the wall time against the ideal (the jobs' time over the 6 slots), and
# the job log and the plan replayed on 6 slots. Skipped, saying why, where the box cannot be made.
# Usage: box_pool_test.sh PROGRAM WORKER TOOL BASE
worker=$(realpath "$2")
tool=$(realpath "$3")
base=$4
here=$(dirname "$(realpath "$0")")
source "$here/harness.sh"
source "$here/box/box.sh"
source "$here/box/pool.sh"
export NARCISSISTIC_SHARD=$worker PARALLEL_HOME=$scratch/parallel_home

not_here() {
    printf 'SKIPPED: the parallel search tool over an ssh pool in a box (%s)\n' "$1"
    exit 77
}
box_usable || not_here "$box_reason"
command -v parallel >/dev/null || not_here "GNU parallel is not installed"

started=$SECONDS
if ! box_make || ! box_pool_start 3; then
    fail "an ssh pool of three hosts starts in a box" "$box_reason"
    finish
    exit
fi
printf 'ssh pool in a box up in %d s, on %s.0/24\n' $((SECONDS - started)) "$box_net"
PARALLEL_SSH=$(box_pool_ssh)
export PARALLEL_SSH

program_lines "$base" 1 99 >expected.txt &
expecting=$!

# find_long_jobs HOST: sets cut to the shards, "DIGITS SHARD SHARDS", that the worker searches on
# the host, when two or more of them are not done and expected to take half a second or more, so
# that they are still running when the host is cut off.
find_long_jobs() {
    local pid words long=0 seconds
    cut=()
    [ -f work/plan ] || return 1
    for pid in $(box_processes "$1"); do
        mapfile -d '' -t words 2>/dev/null <"/proc/$pid/cmdline" || continue
        [ "${words[0]:-}" = ./narcissistic-shard ] && [ "${words[1]:-}" = --sealed ] || continue
        cut+=("${words[3]} ${words[4]} ${words[5]}")
        seconds=$(awk -v digits="${words[3]}" '$1 == digits { print $3 }' work/plan)
        [ ! -e "work/shards/${words[3]}.${words[4]}" ] && awk "BEGIN { exit !($seconds >= 0.5) }" && long=$((long + 1))
    done
    ((long >= 2))
}
# copies_left: the worker's copies on the hosts.
copies_left() { find "$box"/hosts/pool*/home -mindepth 1 -maxdepth 1 -name 'narcissistic-parallel-*'; }

started_at=$EPOCHREALTIME
box_login login "$tool" -S 2/pool1,2/pool2,2/pool3 -d "$scratch/work" "$base" 1 99 >out.txt 2>errors.txt &
searching=$!
searching_ended() { ! kill -0 "$searching" 2>/dev/null; }
cut=()
if within 3000 eval 'find_long_jobs pool3 || searching_ended' && ! searching_ended; then
    box_cut pool3
    printf 'cut pool3 off with %d jobs running, %.1f s into the run\n' "${#cut[@]}" "$(bc <<<"$EPOCHREALTIME - $started_at")"
else
    fail "pool3 runs two long jobs at once" "$(tail -n 3 errors.txt)"
fi
within 6000 searching_ended || { fail "the run ends within ten minutes" "$(tail -n 3 errors.txt)"; kill "$searching"; }
wait "$searching"
status=$?
ended_at=$EPOCHREALTIME
wait "$expecting"
check "base $base whole over three hosts, one cut off mid-run" "$status" 0 out.txt expected.txt
grep -q "lost the login 'pool3' during the run" errors.txt && ! grep -q "lost the login 'pool[12]'" errors.txt ||
    fail "the run names the login it lost" "$(cat errors.txt)"

# The shards running on pool3 when it was cut off were searched again on the others, in the
# same run: the job log holds the last try of each job.
joblog=work/joblog
again=''
for shard in "${cut[@]}"; do
    host=$(awk -F '\t' -v command="./narcissistic-shard --sealed $base $shard" '$9 == command && $7 == 0 { print $2 }' "$joblog")
    again+="$shard on ${host:-none}; "
    [[ $host == pool[12] ]] || fail "the shard $shard that pool3 ran is searched again on another host" "$again"
done
[ "${#cut[@]}" -eq 0 ] || printf 'the shards cut off, searched again: %s\n' "$again"
hosts=$(awk -F '\t' 'NR > 1 { print $2 }' "$joblog" | sort | uniq -c | awk '{ printf "%s%s %d", (NR > 1 ? ", " : ""), $2, $1 }')

# Back on the network, pool3 loses the copy it kept at the next run with the work directory, which
# writes nothing more: every count went to standard output in the first.
[ -n "$(copies_left)" ] || fail "pool3 keeps the worker's copy while cut off" "$(ls "$(box_pool_home pool3)")"
box_mend pool3
box_login login "$tool" -S 2/pool1,2/pool2,2/pool3 -d "$scratch/work" "$base" 1 99 >again.txt 2>errors.txt
status=$?
left=$(copies_left)
[ "$status" -eq 0 ] && [ ! -s again.txt ] && [ -z "$left" ] ||
    fail "the run again, with nothing left to search, removes the copy of the host back, and no copy is left" \
        "status $status" "$left" "$(cat errors.txt)"

# The wall time against the ideal: the jobs' time over the 6 slots; the job log and the plan
# replayed on 6 slots beside it.
jobs_time=$(awk -F '\t' 'NR > 1 { s += $4 } END { print s }' "$joblog")
wall=$(bc -l <<<"$ended_at - $started_at")
printf 'jobs on %s\n' "$hosts"
printf 'base %s whole: wall %.1f s, jobs %.1f s, ideal on 6 slots %.1f s, ratio %.2f\n' \
    "$base" "$wall" "$jobs_time" "$(bc -l <<<"$jobs_time / 6")" "$(bc -l <<<"$wall / ($jobs_time / 6)")"
printf 'the job log replayed: %s\n' "$(bash "$here/../../bench/replay_plan.sh" 6 "$joblog")"
printf 'the plan replayed: %s\n' "$(bash "$here/../../bench/replay_plan.sh" 6 work/plan)"
printf 'the box test took %d s\n' $((SECONDS - started))
finish
