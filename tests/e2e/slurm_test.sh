#!/usr/bin/env bash
# The Slurm tool against a one-node Slurm of its own on 127.0.0.1: munged, slurmctld and slurmd
# with their own key, socket, ports, state and spool in the scratch directory, run in a PID
# namespace of their own, so that they and every job step end with the test, however it ends.
# Merged shards give the bytes of one run of the program; a shard that failed is named and the
# same submit completes it; a task killed leaves no shard; links planted in the work directory
# are never written through; the merge tells queued shards from lost ones; SBATCH_ARGS that
# would undo the tool's own options are refused in any spelling; a second submit while one
# submits is refused; a base too big for one array is cut into several. Skipped, with status 77,
# saying why, when it cannot run here.
# Usage: slurm_test.sh PROGRAM RUN TOOL
run=$(realpath "$2")
tool=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
export NARCISSISTIC_RUN=$run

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

# node_is_idle: whether the controller answers and has the node ready for jobs. sinfo goes on
# trying a controller that does not answer for many seconds: it is cut short.
node_is_idle() { [ "$(timeout 10 sinfo --noheader --format=%T 2>/dev/null)" = idle ]; }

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

# port_pair_free PORT: whether nothing listens on PORT or PORT + 1, where ss can tell.
port_pair_free() {
    command -v ss >/dev/null || return 0
    [ -z "$(ss -Htln "( sport = :$1 or sport = :$(($1 + 1)) )" 2>/dev/null)" ]
}

# up_within SECONDS: waits, by the clock, at most SECONDS for the node to take jobs; gives up at
# once when a daemon could not bind its port or the daemons have ended, and adds why to tried.
up_within() {
    local deadline=$((SECONDS + $1))
    while ((SECONDS < deadline)); do
        node_is_idle && return 0
        if grep -qs 'Address already in use' "$slurm/daemons.log" "$slurm/slurmctld.log" "$slurm/slurmd.log"; then
            tried+=' (a port in use)'
            return 1
        fi
        if ! kill -0 "$cluster_pid" 2>/dev/null; then
            tried+=' (the daemons ended)'
            return 1
        fi
        sleep 0.2
    done
    tried+=" (not up in $1 s)"
    return 1
}

# start_slurm: starts the daemons on free ports with a MaxArraySize of 100, and waits, by the
# clock, up to a minute for the node to take jobs, trying three pairs of ports, the next at once
# when a port is taken; fails within about four minutes, showing the daemons' logs, when they do
# not start.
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
for ((deadline = SECONDS + 10; SECONDS < deadline; )); do
    [ -S "$slurm/munge.socket" ] && break
    sleep 0.1
done
slurmctld -D -i -f "$slurm/slurm.conf" &
slurmd -D -f "$slurm/slurm.conf" &
wait
EOF
    export SLURM_CONF=$slurm/slurm.conf
    local tries picks port tried=''
    for ((tries = 0; tries < 3; ++tries)); do
        rm -rf "$slurm/state" "$slurm/spool" "$slurm/munge.socket" "$slurm/slurmctld.log" "$slurm/slurmd.log"
        mkdir -m 700 "$slurm/state" "$slurm/spool"
        for ((picks = 0; picks < 20; ++picks)); do
            port=$((20000 + RANDOM % 40000))
            port_pair_free "$port" && break
        done
        write_config "$port"
        tried+=" $port"
        # The kernel ends every process of the namespace with its first; that one dies with
        # unshare, and unshare with this script, even when it is killed.
        setpriv --pdeathsig KILL unshare --pid --fork --mount-proc --uts --kill-child \
            bash "$slurm/daemons" "$slurm" >"$slurm/daemons.log" 2>&1 &
        cluster_pid=$!
        up_within 60 && return 0
        kill -KILL "$cluster_pid"
        wait "$cluster_pid" 2>/dev/null
        cluster_pid=''
    done
    fail "a one-node Slurm starts on one of three pairs of ports; tried:$tried" \
        "$(tail -n 5 "$slurm/daemons.log" "$slurm/slurmctld.log" "$slurm/slurmd.log" 2>&1)"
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


# job_of DIR: the job id of the last array submitted from DIR.
job_of() { tail -n 1 "$1/jobs" | cut -d' ' -f1; }
gone() { [ -z "$(squeue --noheader)" ]; }
log_files() { find "$1/logs" -type f; }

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
done <<'LIST'
11 40 40 16
11 1 69 default
LIST
[ "$(ls "work 11.40/shards" | wc -l)" -eq 16 ] || fail "16 shards of one count" "$(ls "work 11.40/shards")"
[ -z "$(log_files "work 11.40")" ] || fail "no logs kept of tasks that ended well" "$(log_files "work 11.40")"
grep -q '^base 11: 0 of 69 counts written, 69 of 69 shards done, [0-9]*:[0-9][0-9]$' errors.txt || fail "the wait ends with the status line" "$(cat errors.txt)"
# On a terminal the wait draws its progress line, and takes it off again before the last line.
script -qec "'$tool' submit -s 4 -w -d 'work on a terminal' 11 41 42" /dev/null >terminal.txt </dev/null
if grep -aq $'\rbase 11: 0 of 2 counts written, [0-9]* of 8 shards done, [0-9]*:[0-9][0-9]' terminal.txt &&
    tail -n 1 terminal.txt | grep -aq $'\r\033\[Jbase 11: 0 of 2 counts written, 8 of 8 shards done'; then
    pass
else
    fail "the wait draws a progress line on a terminal" "$(tail -c 300 terminal.txt | cat -v)"
fi

# --- a task's shard is only ever renamed into place: the task run by hand, traced
"$run" init -s 2 traced 11 30 30
printf '30 1 2\n' >traced/arrays/1
if (cd traced && SLURM_ARRAY_TASK_ID=0 traced -f -qq -o ../trace.txt -e trace=%file "$run" task . 1) 2>errors.txt; then
    named=$(grep -F '"30.1"' trace.txt)
    if [ -n "$named" ] && ! grep -qvE '^[0-9 ]*renameat2?\([^,]*, "\.30\.1\.[^"]*", [^,]*, "30\.1"' <<<"$named"; then
        pass
    else
        fail "the task only renames its shard into place" "$named"
    fi
else
    skip "the task only renames its shard into place" "strace cannot trace here: $(head -n 1 errors.txt)"
fi

# --- a shard that fails once is named by the merge, which appends only the counts before it;
# the same submit then runs just that shard, the merge completes the file and removes the log
one_run 11 28 32 >expected.txt
one_run 11 28 29 >expected_before.txt
"$tool" submit -s 3 -d again 11 28 32 -- --hold >out.txt 2>errors.txt
status=$?
printf 'submitted job array %s: 15 shards, digit counts 28 to 32\n' "$(job_of again)" >submitted.txt
check "the submit names its array's job, shards and first and last counts" $status 0 out.txt submitted.txt
# A folder in the way of its name: the task cannot store the shard.
mkdir again/shards/30.2
scontrol release "$(job_of again)"
"$tool" submit -s 3 -w -r 1 -d again 11 28 32 >out.txt 2>errors.txt
[ $? -eq 1 ] && grep -qx 'nothing to submit: every shard is done, queued or running' out.txt &&
    grep -qx "${tool##*/}: submits again the 1 shard lost (1 of at most 1 times)" errors.txt &&
    grep -qx "${tool##*/}: 1 of the shards lost, not submitted again: the 1 times that -r allows are used" errors.txt &&
    [ "$(grep -c ': 1 shard, digit counts 30 to 30$' out.txt)" -eq 1 ] ||
    fail "a submit that waits submits a shard that failed again once with -r 1, and then ends with status 1" \
        "$(cat out.txt errors.txt)"
"$tool" merge -d again partial.txt 2>errors.txt
check "a merge with a shard missing appends only the counts before it" $? 1 partial.txt expected_before.txt
grep -q '30 digits: 1 of 3 shards lost: 2$' errors.txt || fail "the merge names the lost shard" "$(cat errors.txt)"
grep -q 'cannot store shard 2 of 3 of 30 digits' $(log_files again) ||
    fail "the failed task's log is kept, naming the shard" "$(log_files again)"
rmdir again/shards/30.2
"$tool" submit -s 3 -w -d again 11 28 32 >out.txt 2>errors.txt
[ $? -eq 0 ] && grep -q ': 1 shard, digit counts 30 to 30$' out.txt ||
    fail "the same submit runs only the failed shard" "$(cat out.txt errors.txt)"
"$tool" merge -d again partial.txt 2>errors.txt
check "the next merge completes the file" $? 0 partial.txt expected.txt
[ -z "$(log_files again)" ] || fail "the merge removes the failed task's log" "$(log_files again)"
"$tool" merge -d again partial.txt 2>errors.txt
check "a merge again adds nothing" $? 0 partial.txt expected.txt

# --- links planted under the names of the next array's list and logs, and at jobs, are never
# written through
printf 'victim\n' >victim
"$run" init -s 2 links 11 20 21
ln -s "$scratch/victim" links/arrays/1
mkdir links/logs/1
ln -s "$scratch/victim" links/logs/1/0.log
ln -s "$scratch/victim" links/logs/1/1.log
"$tool" submit -s 2 -w -d links 11 20 21 >out.txt 2>errors.txt
status=$?
one_run 11 20 21 >expected.txt
"$tool" merge -d links links.txt 2>>errors.txt
check "a run with links planted in its work directory" $((status + $?)) 0 links.txt expected.txt
rm links/jobs
ln -s "$scratch/victim" links/jobs
"$tool" submit -s 2 -d links 11 20 21 >out.txt 2>errors.txt
[ $? -eq 2 ] && grep -q "holds 'jobs' as a link" errors.txt ||
    fail "a work directory with a link at jobs is refused" "$(cat errors.txt)"
[ "$(cat victim)" = victim ] || fail "no link planted in the work directory is written through" "$(cat victim)"

# --- a task killed with -9 leaves no shard and nothing running; the merge names it lost
"$tool" submit -s 1 -d killed 14 50 50 >out.txt 2>errors.txt
job=$(job_of killed)
running() { [ "$(squeue --noheader --jobs="$job" --format=%T)" = RUNNING ] && pid=$(pgrep -f -- "$run task \. 1$"); }
if within 600 running; then
    scancel --signal=KILL --full "$job"
    ended() { ! kill -0 "$pid" 2>/dev/null && [ -z "$(squeue --noheader --jobs="$job" 2>/dev/null)" ]; }
    within 300 ended || fail "the task killed has ended" "$(ps -p "$pid" -o args=)"
    [ -z "$(ls killed/shards)" ] || fail "a task killed leaves no shard" "$(ls -a killed/shards)"
    "$tool" merge -d killed killed.txt 2>errors.txt
    [ $? -eq 1 ] && grep -q '50 digits: 1 of 1 shards lost: 1$' errors.txt ||
        fail "the merge names the shard of the task killed lost" "$(cat errors.txt)"
else
    fail "the task to kill runs" "$(squeue)"
    scancel "$job"
fi

# --- the merge names the shards that Slurm still holds apart from those lost, and names them
# all missing when squeue cannot be asked
"$tool" submit -s 8 -d lost 11 35 35 -- --hold >out.txt 2>errors.txt
job=$(job_of lost)
scancel "${job}_0" "${job}_1" "${job}_2"
five_held() { [ "$(squeue --noheader --array --jobs="$job" | wc -l)" -eq 5 ]; }
within 50 five_held || fail "three of the held tasks are cancelled" "$(squeue --array)"
"$tool" merge -d lost lost.txt 2>errors.txt
[ $? -eq 1 ] && grep -q '35 digits: 5 of 8 shards queued or running: 4-8$' errors.txt &&
    grep -q '35 digits: 3 of 8 shards lost: 1-3$' errors.txt && grep -q '3 shards are lost' errors.txt ||
    fail "the merge names 3 shards lost apart from 5 queued" "$(cat errors.txt)"
mkdir no-squeue
printf '#!/bin/sh\nexit 1\n' >no-squeue/squeue
chmod +x no-squeue/squeue
PATH=$scratch/no-squeue:$PATH "$tool" merge -d lost lost.txt 2>errors.txt
[ $? -eq 1 ] && grep -q 'cannot ask squeue' errors.txt && grep -q '35 digits: 8 of 8 shards missing: 1-8$' errors.txt ||
    fail "without squeue the merge names every shard missing, and says why" "$(cat errors.txt)"
scancel "$job"

no_job_of_base_7() { [ -z "$(squeue --noheader --name=narcissistic-7)" ]; }
# --- numbers out of range are refused by narcissistic-run in the tool's name, before anything is
# made or submitted
while IFS='|' read -r arguments named; do
    # shellcheck disable=SC2086
    "$tool" submit -d numbers $arguments >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 2 ] && grep -q "^${tool##*/}: $named" errors.txt && [ ! -e numbers ] && no_job_of_base_7; then
        pass
    else
        fail "submit $arguments is refused" "status $status" "$(cat errors.txt)"
    fi
done <<'LIST'
7 0 5|FIRST must be a decimal number from 1
-s 0 7 1 5|-s SHARDS must be a decimal number from 1 to 4096, not '0'
-c x 7 1 5|-c CORES must be
-w -r 100 7 1 5|-r TIMES must be a decimal number from 0 to 99, not '100'
1 1 5|BASE must be
LIST
# A range past the base's last count is nothing to submit, and makes nothing.
"$tool" submit -w -d past 7 60 70 >out.txt 2>errors.txt
check "a range past the last count of the base submits nothing, well" $? 0 out.txt \
    <(echo 'nothing to submit: base 7 has no digit count from 60 on')
[ ! -e past ] || fail "a range past the last count makes no work directory"

# --- the options the tool sets itself are refused among SBATCH_ARGS in any spelling, as sbatch
# reads them, before anything is made or submitted; the last partition given is the one whose
# CPUs the plan is cut for
while read -ra words; do
    # Bounded: a --wait that got through would wait for ever on the held array.
    timeout 300 "$tool" submit -d own 7 1 5 -- --hold "${words[@]}" >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 2 ] && grep -qF -- "must not hold '${words[0]}'" errors.txt && [ ! -e own ] &&
        no_job_of_base_7 && [ "$(cat victim)" = victim ]; then
        pass
    else
        fail "'${words[*]}' among SBATCH_ARGS is refused" "status $status" "$(head -n 2 errors.txt)" "$(squeue)"
        # Each spelling tried afresh.
        rm -rf own
        scancel --name=narcissistic-7
        within 50 no_job_of_base_7 || fail "the arrays let through are cancelled" "$(squeue)"
    fi
done <<LIST
--array=1-2
-Ha0-1
-vo$scratch/victim
--outp=$scratch/victim
-HD $scratch
-HW
--wrap=true
--pars
--w
LIST
"$tool" submit -d own 7 1 5 -- --partition=test -Hpnosuch >out.txt 2>errors.txt
[ $? -eq 1 ] && grep -q 'cannot read the CPUs of the partition' errors.txt && [ ! -e own ] ||
    fail "the plan is cut for the last partition given" "$(cat errors.txt)"
"$tool" submit -d own 7 1 5 -- -Hpnosuch --part test >out.txt 2>errors.txt
[ $? -eq 0 ] && grep -q '^submitted job array' out.txt || fail "the last partition given is the one submitted to" "$(cat errors.txt)"
scancel --name=narcissistic-7

# --- two submits of one directory at once: while the first is between listing its arrays and
# recording their jobs (held there by an sbatch that waits for a gate), the second ends with
# status 1, saying the directory is in use; in the end every shard is queued once and every job
# recorded
mkdir gate
cat >gate/sbatch <<EOF
#!/bin/sh
: >"$scratch/gate/entered"
# Bounded, so that a test gone wrong cannot hang here.
for tenth in \$(seq 3000); do [ -e "$scratch/gate/open" ] && break; sleep 0.1; done
exec $(printf %q "$(command -v sbatch)") "\$@"
EOF
chmod +x gate/sbatch
PATH=$scratch/gate:$PATH "$tool" submit -s 5 -d locked 13 1 3 -- --hold >first.txt 2>first-errors.txt &
first=$!
first_ended() { ! kill -0 "$first" 2>/dev/null; }
if within 3000 test -e gate/entered; then
    "$tool" submit -s 5 -d locked 13 1 3 -- --hold >out.txt 2>errors.txt
    status=$?
    [ "$status" -eq 1 ] && grep -q "in use" errors.txt ||
        fail "a second submit while the first lists and submits is refused, the directory in use" \
            "status $status" "$(cat out.txt errors.txt)"
else
    fail "the first submit reaches sbatch" "$(cat first-errors.txt)"
fi
: >gate/open
within 3000 first_ended || {
    fail "the first submit ends once sbatch goes on" "$(cat first-errors.txt)"
    kill "$first"
}
wait "$first"
status=$?
queued=$(squeue --noheader --array --name=narcissistic-13 --format=%F)
recorded=$(cut -d' ' -f1 locked/jobs 2>/dev/null)
if [ "$status" -eq 0 ] && [ "$(wc -l <<<"$queued")" -eq 15 ] &&
    [ "$(sort -u <<<"$queued")" = "$(sort -u <<<"$recorded")" ]; then
    pass
else
    fail "two submits at once queue each shard once and record every job" "status $status" \
        "$(cat first.txt first-errors.txt)" "queued: $(sort <<<"$queued" | uniq -c | tr '\n' ' ')" \
        "recorded: $recorded"
fi
scancel --name=narcissistic-13

# --- base 15 whole takes several arrays of at most MaxArraySize tasks; held, it is submitted
# once, and then cancelled
within 50 gone || fail "no job is left before base 15" "$(squeue | head -n 3)"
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
# The plan is cut for the partition's 16 CPUs, with no shard under Slurm's floor of 30 s.
"$run" init -c 16 -m 30 plan15 15 1 106
if cmp -s plan15/plan base15/plan; then
    pass
else
    fail "the plan is cut for the CPUs of the partition" "$(head -n 3 base15/plan)"
fi
"$tool" submit -d base15 15 1 106 -- --hold >out.txt 2>errors.txt
check "held shards are not submitted twice" $? 0 out.txt \
    <(echo 'nothing to submit: every shard is done, queued or running')
"$tool" merge -d base15 base15.txt 2>errors.txt
[ $? -eq 1 ] && grep -q "queued or running" errors.txt && ! grep -q 'lost' errors.txt ||
    fail "the merge tells that the missing shards are queued" "$(tail -n 2 errors.txt)"
scancel $(cut -d' ' -f1 base15/jobs)
within 50 gone || fail "the held arrays are cancelled" "$(squeue | head -n 3)"

printf 'Slurm cases took %d s\n' $((SECONDS - started))
finish
