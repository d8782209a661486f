#!/usr/bin/env bash
# The Slurm tool against a one-node Slurm of its own on 127.0.0.1: munged, slurmctld and slurmd
# with their own key, socket, ports, state and spool in the scratch directory, run in a PID
# namespace of their own, so that they and every job step end with the test, however it ends.
# Merged shards give the bytes of one run of the program; a shard that failed is named and the
# same submit completes it; a base too big for one array is cut into several. Skipped, with
# status 77, saying why, when it cannot run here.
# Usage: slurm_test.sh PROGRAM WORKER MERGE TOOL
worker=$(realpath "$2")
merger=$(realpath "$3")
tool=$(realpath "$4")
source "$(dirname "$0")/harness.sh"
export NARCISSISTIC_SHARD=$worker NARCISSISTIC_MERGE=$merger

# not_here REASON: ends the test as skipped.
not_here() {
    printf 'SKIPPED: the tool under Slurm (%s)\n' "$1"
    exit 77
}
[ "$(id -u)" -eq 0 ] || not_here "the daemons of a Slurm of its own want root"
for command in munged slurmctld slurmd sbatch squeue scontrol scancel unshare setpriv; do
    command -v "$command" >/dev/null ||
        not_here "no $command installed (Debian: munge, slurmctld, slurmd, slurm-client, util-linux)"
done
unshare --pid --fork --mount-proc --uts true 2>/dev/null || not_here "unshare cannot make a PID namespace here"

slurm=$scratch/slurm
cluster_pid=''
cleanup() {
    if [ -n "$cluster_pid" ]; then
        # unshare ignores TERM while it waits for the namespace's first process.
        kill -KILL "$cluster_pid" 2>/dev/null
        wait "$cluster_pid" 2>/dev/null
    fi
    chmod -R u+w "$scratch"
    rm -rf "$scratch"
}
trap cleanup EXIT

# node_is_idle: whether the controller answers and has the node ready for jobs.
node_is_idle() { [ "$(sinfo --noheader --format=%T 2>/dev/null)" = idle ]; }

# write_config PORT: the configuration of a node whose controller listens on PORT, and its node on
# PORT + 1.
write_config() {
    local port=$1
    # The node has more CPUs than this machine may have, so that the short tasks of the cases
    # run many at a time wherever the test runs.
    cat >"$slurm/slurm.conf" <<EOF
ClusterName=narcissistic
SlurmctldHost=narcissistic-test(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$slurm/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
PlugStackConfig=$slurm/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MaxArraySize=100
NodeName=narcissistic-test NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}

# start_slurm: starts the daemons on free ports with a MaxArraySize of 100, and waits up to ten
# seconds for the node to take jobs, trying three pairs of ports; fails, showing the daemons'
# logs, when they do not start.
start_slurm() {
    mkdir -p -m 700 "$slurm"
    head -c 1024 /dev/urandom >"$slurm/munge.key" && chmod 400 "$slurm/munge.key"
    : >"$slurm/plugstack.conf"
    cat >"$slurm/daemons" <<'EOF'
#!/usr/bin/env bash
# The first process of the namespace: the daemons, in the foreground, as its children.
slurm=$1
hostname narcissistic-test
munged --foreground --force --socket="$slurm/munge.socket" --key-file="$slurm/munge.key" \
    --pid-file="$slurm/munged.pid" --log-file="$slurm/munged.log" --seed-file="$slurm/munged.seed" &
for ((tries = 0; tries < 50; ++tries)); do
    [ -S "$slurm/munge.socket" ] && break
    sleep 0.1
done
slurmctld -D -i -f "$slurm/slurm.conf" &
slurmd -D -f "$slurm/slurm.conf" &
wait
EOF
    export SLURM_CONF=$slurm/slurm.conf
    local tries
    for ((tries = 0; tries < 3; ++tries)); do
        rm -rf "$slurm/state" "$slurm/spool" "$slurm/munge.socket"
        mkdir -m 700 "$slurm/state" "$slurm/spool"
        write_config $((20000 + RANDOM % 40000))
        # The kernel ends every process of the namespace with its first; that one dies with
        # unshare, and unshare with this script, even when it is killed.
        setpriv --pdeathsig KILL unshare --pid --fork --mount-proc --uts --kill-child \
            bash "$slurm/daemons" "$slurm" >"$slurm/daemons.log" 2>&1 &
        cluster_pid=$!
        within 100 node_is_idle && return 0
        kill -KILL "$cluster_pid"
        wait "$cluster_pid"
        cluster_pid=''
    done
    fail "a one-node Slurm starts" "$(tail -n 5 "$slurm/daemons.log" "$slurm/slurmctld.log" "$slurm/slurmd.log" 2>&1)"
    return 1
}

# one_run BASE FIRST LAST: what one run of the program writes, without its prompts.
one_run() { printf '%s\n%s\n%s\n\n' "$@" | "$program" | sed '1s/^.*<Enter> for console : //'; }

started=$SECONDS
if ! start_slurm; then
    finish
    exit
fi
printf 'Slurm up in %d s\n' $((SECONDS - started))

# --- one count in 16 shards, and a whole small base, give the bytes of one run
while read -r base first last shards; do
    options=()
    [ "$shards" = default ] || options=(-s "$shards")
    work="work $base.$first"
    "$tool" submit "${options[@]}" -w -d "$work" "$base" "$first" "$last" >out.txt 2>errors.txt
    status=$?
    one_run "$base" "$first" "$last" >expected.txt
    "$tool" merge -d "$work" "merged $base.$first.txt" 2>>errors.txt
    check "base $base, $first to $last, $shards shards, submitted, waited for and merged" \
        $((status + $?)) 0 "merged $base.$first.txt" expected.txt
done <<'EOF'
11 40 40 16
11 1 69 default
EOF
[ "$(ls "work 11.40/shards" | wc -l)" -eq 16 ] || fail "16 shards of one count" "$(ls "work 11.40/shards")"
[ -z "$(ls "work 11.40/logs")" ] || fail "no logs kept of tasks that ended well" "$(ls "work 11.40/logs")"

# --- a shard that fails once is named by the merge, which appends only the counts before it;
# the same submit then runs just that shard, and the merge completes the file
cat >failing_worker <<'EOF'
#!/usr/bin/env bash
if [ "$3 $4" = "30 2" ] && [ ! -e "$FAILED_ONCE" ]; then
    : >"$FAILED_ONCE"
    echo "shard 30.2 fails this time" >&2
    exit 1
fi
exec "$REAL_WORKER" "$@"
EOF
chmod +x failing_worker
export REAL_WORKER=$worker FAILED_ONCE=$scratch/failed_once
one_run 11 28 32 >expected.txt
one_run 11 28 29 >expected_before.txt
NARCISSISTIC_SHARD=$scratch/failing_worker "$tool" submit -s 3 -w -d again 11 28 32 >out.txt 2>errors.txt
[ $? -eq 1 ] || fail "a submit that waits ends with status 1 when a shard failed" "$(cat errors.txt)"
"$tool" merge -d again partial.txt 2>errors.txt
check "a merge with a shard missing appends only the counts before it" $? 1 partial.txt expected_before.txt
grep -q '30 digits: 1 of 3 shards missing: 2' errors.txt || fail "the merge names the missing shard" "$(cat errors.txt)"
grep -qF "submit -s 3 -d again 11 28 32" errors.txt || fail "the merge says how to submit again" "$(cat errors.txt)"
grep -q 'fails this time' again/logs/* && grep -q 'shard 2 of 3 of 30 digits failed with status 1' again/logs/* ||
    fail "the failed task's log is kept, naming the shard" "$(cat again/logs/*)"
NARCISSISTIC_SHARD=$scratch/failing_worker "$tool" submit -s 3 -w -d again 11 28 32 >out.txt 2>errors.txt
[ $? -eq 0 ] && grep -q ': 1 shard, digit counts 30 to 30$' out.txt ||
    fail "the same submit runs only the failed shard" "$(cat out.txt errors.txt)"
"$tool" merge -d again partial.txt 2>errors.txt
check "the next merge completes the file" $? 0 partial.txt expected.txt
"$tool" merge -d again partial.txt 2>errors.txt
check "a merge again adds nothing" $? 0 partial.txt expected.txt

# --- the options the tool sets itself are refused among SBATCH_ARGS, before anything is made
for argument in --array=1-2 -a1 --arr=3 --output=x -o --error=e -e --chdir=/tmp -D --wait -W; do
    "$tool" submit -d own 11 1 5 -- --hold "$argument" >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 2 ] && grep -qF -- "'$argument'" errors.txt && [ ! -e own ]; then
        pass
    else
        fail "'$argument' among SBATCH_ARGS is refused" "status $status" "$(head -n 2 errors.txt)"
    fi
done

# --- base 15 whole takes several arrays of at most MaxArraySize tasks; held, it is submitted
# once, and then cancelled
"$tool" submit -d base15 15 1 106 -- --hold >out.txt 2>errors.txt
status=$?
shards=$(tail -n +2 base15/plan | awk '{ shards += $2 } END { print shards }')
arrays=$(grep -c '^submitted job array' out.txt)
sizes=$(squeue --noheader --array --format='%F' | sort | uniq -c | awk '{ print $1 }' | sort -n | tail -n 1)
if [ "$status" -ne 0 ] || [ "$arrays" -ne $(((shards + 99) / 100)) ] || [ "$sizes" -gt 100 ] ||
    [ "$(squeue --noheader --array | wc -l)" -ne "$shards" ]; then
    fail "base 15 whole in arrays of at most 100" "status $status, $arrays arrays, at most $sizes tasks" \
        "$(cat errors.txt)"
else
    pass
fi
# The plan is cut for the partition's 16 CPUs.
if "$worker" --plan -c 16 15 1 106 | cmp -s - <(tail -n +2 base15/plan); then
    pass
else
    fail "the plan is cut for the CPUs of the partition" "$(head -n 3 base15/plan)"
fi
"$tool" submit -d base15 15 1 106 -- --hold >out.txt 2>errors.txt
check "held shards are not submitted twice" $? 0 out.txt \
    <(echo 'nothing to submit: every shard is done, queued or running')
"$tool" merge -d base15 base15.txt 2>errors.txt
[ $? -eq 1 ] && grep -q "all $shards shards missing are queued or running" errors.txt ||
    fail "the merge tells that the missing shards are queued" "$(tail -n 2 errors.txt)"
scancel $(cut -d' ' -f1 base15/jobs)
gone() { [ -z "$(squeue --noheader)" ]; }
within 50 gone || fail "the held arrays are cancelled" "$(squeue | head -n 3)"

printf 'Slurm cases took %d s\n' $((SECONDS - started))
finish
