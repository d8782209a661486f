#!/usr/bin/env bash
# The replay of a run on paper: shards in the order of the plan or of the job log's sequence
# numbers, each to the core that comes free first.
# Usage: replay_plan_test.sh REPLAY
source "$(dirname "$0")/harness.sh"
replay=$program

# expect NAME CORES FILE WANT: the replay of FILE on CORES cores prints WANT.
expect() {
    local got
    got=$("$replay" "$2" "$3" 2>&1)
    [ "$got" = "$4" ] && pass || fail "$1" "got:  $got" "want: $4"
}

# Three shards of 2 s, then one of 5 s: on two cores the 5 s shard starts at 2 s on the second
# core, so the run ends at 7 s, not at the 5.5 s of an even spread.
printf 'base 10\n1 3 2.000\n2 1 5.000\n' >plan
expect "a work directory's plan" 2 plan "4 shards on 2 cores: wall 7.0 s, ideal 5.5 s, ratio 1.273 (longest shard 5.0 s)"
expect "one core runs them one after the other" 1 plan "4 shards on 1 core: wall 11.0 s, ideal 11.0 s, ratio 1.000 (longest shard 5.0 s)"
expect "more cores than shards" 8 plan "4 shards on 8 cores: wall 5.0 s, ideal 1.4 s, ratio 3.636 (longest shard 5.0 s)"

# The same jobs in a job log, written in the order they ended, its times padded as GNU parallel
# pads them: they start in the order of Seq.
printf 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n' >joblog
printf '%s\t:\t0\t    %s\t0\t0\t0\t0\tjob\n' 1 2.000 3 2.000 2 2.000 4 5.000 >>joblog
expect "a job log in the order of its sequence" 2 joblog "4 shards on 2 cores: wall 7.0 s, ideal 5.5 s, ratio 1.273 (longest shard 5.0 s)"
# The long job first: it runs beside the three short ones.
printf 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n' >joblog
printf '%s\t:\t0\t    %s\t0\t0\t0\t0\tjob\n' 2 2.000 1 5.000 3 2.000 4 2.000 >>joblog
expect "the long job started first" 2 joblog "4 shards on 2 cores: wall 6.0 s, ideal 5.5 s, ratio 1.091 (longest shard 5.0 s)"

for arguments in "0 plan" "x plan" "2 missing" "2"; do
    "$replay" $arguments >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] && pass || fail "'$arguments' is refused with status 2" "status $status"
done

finish
