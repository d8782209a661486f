#!/usr/bin/env bash
# The parallel search tool against one run of the program: the same bytes to standard output or
# appended to a file, for any number of shards and any file name; interrupted, killed or failing
# and then resumed; and never harming what it was not given: files of the user's, lines that
# others appended, a work directory in use, a full disk.
# Usage: parallel_search_test.sh PROGRAM WORKER TOOL
worker=$(realpath "$2")
tool=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
# GNU parallel keeps its caches here rather than in the home directory, and runs at most four
# jobs at a time unless a case says otherwise.
export PARALLEL_HOME=$scratch/parallel_home PARALLEL=-j4
export NARCISSISTIC_SHARD=$worker

# one_run BASE FIRST LAST: what one run of the program writes, without its prompts.
one_run() { printf '%s\n%s\n%s\n\n' "$@" | "$program" | sed '1s/^.*<Enter> for console : //'; }
# The runs that most cases compare with.
one_run 10 1 60 >base10.txt
one_run 11 1 30 >base11.txt
one_run 10 1 30 >base10_30.txt

# A stand-in for the worker: it logs each shard it is run for to STAND_IN_LOG, sleeps long on the
# count STAND_IN_SLOW (under a name of the scratch directory, so that a sleep left behind shows),
# on the count or shard (COUNT.SHARD) STAND_IN_FAIL writes a header and a line cut off, then
# dies, and with STAND_IN_RUNNING, a folder, adds to STAND_IN_RUNNING.most how many shards run
# when it has started, each for a while.
ln -s "$(command -v sleep)" "$scratch/stand_in_sleep"
cat >stand_in <<'EOF'
#!/usr/bin/env bash
# Shards are "--sealed BASE COUNT SHARD SHARDS", or the same without --sealed.
arguments=("$@")
[ "$1" != --sealed ] || arguments=("${@:2}")
if ((${#arguments[@]} == 4)) && [[ ${arguments[0]} =~ ^[0-9]+$ ]]; then
    count=${arguments[1]} shard=${arguments[2]}
    echo "$count.$shard" >>"$STAND_IN_LOG"
    if [ "$count" = "${STAND_IN_FAIL:-}" ] || [ "$count.$shard" = "${STAND_IN_FAIL:-}" ]; then
        printf 'number of digits : %2d\n1A2' "$count"
        kill -KILL $$
    fi
    [ "$count" != "${STAND_IN_SLOW:-}" ] || "$STAND_IN_SLEEP" 60
    if [ -n "${STAND_IN_RUNNING:-}" ]; then
        : >"$STAND_IN_RUNNING/$$"
        ls "$STAND_IN_RUNNING" | wc -l >>"$STAND_IN_RUNNING.most"
        sleep 0.3
        rm "$STAND_IN_RUNNING/$$"
    fi
fi
exec "$REAL_WORKER" "$@"
EOF
chmod +x stand_in
export REAL_WORKER=$worker STAND_IN_LOG=$scratch/shards.log STAND_IN_SLEEP=$scratch/stand_in_sleep

# ends_soon PID: waits up to ten seconds for the process to end; fails when it does not.
has_ended() { ! kill -0 "$1" 2>/dev/null; }
ends_soon() { within 100 has_ended "$1"; }

# nothing_left WORKDIR: no process the tool started is left: none holds the work directory's
# lock and no stand-in sleeps on.
all_gone() { flock -n "$1" true && ! pgrep -f "$STAND_IN_SLEEP" >/dev/null; }
nothing_left() { within 50 all_gone "$1"; }

# wait_for_line FILE LINE: waits up to ten seconds for LINE to be in FILE.
holds_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }
wait_for_line() { within 100 holds_line "$1" "$2"; }

# summed_up: errors.txt holds one line alone, the one that sums up a run that wrote every count.
summed_up() {
    [ "$(wc -l <errors.txt)" -eq 1 ] &&
        grep -Eq "^${tool##*/}: base [0-9]+: ([0-9]+) of \1 counts written, [0-9]+ numbers?, ([0-9]+) of \2 shards done, [0-9]+:[0-9]{2}\$" errors.txt
}

# not_written FILE FIRST LAST: the counts from FIRST to LAST that have no header in FILE.
not_written() { seq "$2" "$3" | grep -vxFf <(sed -n 's/^number of digits : *//p' "$1") | paste -sd ' '; }

# --- the same lines as one run, for any number of shards
while read -r base first last shards; do
    one_run "$base" "$first" "$last" >expected.txt
    options=()
    [ "$shards" = default ] || options=(-s "$shards")
    "$tool" "${options[@]}" "$base" "$first" "$last" >out.txt 2>errors.txt
    check "base $base, $first to $last, $shards shards, to standard output" $? 0 out.txt expected.txt
    summed_up || fail "one line on standard error sums the run up when it is no terminal" "$(cat errors.txt)"
done <<'EOF'
10 1 61 default
2 1 99 7
11 40 40 64
16 1 12 2
EOF

echo 'a line already there' | tee appended.txt >expected.txt
cat base11.txt >>expected.txt
"$tool" -j 3 -s 3 11 1 30 appended.txt >out.txt 2>errors.txt
check "base 11, 1 to 30, appended to a file" $? 0 appended.txt expected.txt
[ -s out.txt ] && fail "nothing on standard output when a file is named"

"$tool" 10 61 99 unreached.txt >out.txt 2>errors.txt
check "nothing from 61 digits on in base 10" $? 0 out.txt /dev/null
[ -e unreached.txt ] && fail "no file is made when nothing is written"

# By default a costly count is cut so that no shard is expected to take over 1 % of the run. The
# plan is read from the work directory of a run whose worker searches nothing and ends at once.
cat >empty_worker <<'EOF'
#!/usr/bin/env bash
[ "$1" = --sealed ] || exec "$REAL_WORKER" "$@"
EOF
chmod +x empty_worker
NARCISSISTIC_SHARD=$scratch/empty_worker "$tool" -d plan 15 1 99 >/dev/null 2>&1
if awk 'NR > 1 { total += $2 * $3; if ($3 > most) most = $3; if ($1 == 70) shards = $2 }
        END { exit !(total > 0 && most <= total / 100 && shards > 1) }' plan/plan; then
    pass
else
    fail "base 15 whole: every shard expected at most 1 % of the run" "$(sort -k3n plan/plan | tail -n 1)"
fi
# The plan is cut for the jobs at a time over every login, N for N/LOGIN and JOBS for each other
# one, or for the cores that -c names: one costly count alone is cut into 300 shards for up to 6
# cores, and into 50 for each core beyond.
while read -r shards options; do
    NARCISSISTIC_SHARD=$scratch/empty_worker "$tool" $options -d "plan-$shards" 17 80 80 >/dev/null 2>&1
    if [ "$(tail -n +2 "plan-$shards/plan" | cut -d ' ' -f 1,2)" = "80 $shards" ]; then
        pass
    else
        fail "'$options' cuts the count into $shards shards" "$(cat "plan-$shards/plan")"
    fi
done <<'EOF'
350 -S 4/:,: -j 3
400 -j 2 -c 8
EOF

# A login given as N/LOGIN runs N jobs at a time, whatever -j, or GNU parallel's -j in PARALLEL,
# says for the others.
one_run 10 1 5 >expected.txt
while read -r most options; do
    rm -rf running running.most
    mkdir running
    # shellcheck disable=SC2086
    NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_RUNNING=$scratch/running "$tool" $options -s 4 10 1 5 >out.txt 2>errors.txt
    check "'$options' writes the lines of one run" $? 0 out.txt expected.txt
    [ "$(sort -n running.most | tail -n 1)" -le "$most" ] ||
        fail "'$options' runs at most $most jobs at a time" "$(sort -n running.most | uniq -c | paste -sd ' ')"
done <<'EOF'
2 -S 2/:
2 -j 3 -S 2/:
EOF

# --- file names as the program takes them, and /dev/stdout and /dev/null
one_run 10 1 10 >expected.txt
"$tool" 10 1 10 /dev/stdout >out.txt 2>errors.txt
check "/dev/stdout as FILE, standard output a file" $? 0 out.txt expected.txt
"$tool" 10 1 10 /dev/stdout 2>errors.txt | cat >out.txt
check "/dev/stdout as FILE, standard output a pipe" "${PIPESTATUS[0]}" 0 out.txt expected.txt
mkdir temporary
TMPDIR=$scratch/temporary "$tool" 10 1 10 /dev/null >out.txt 2>errors.txt
check "/dev/null as FILE" $? 0 out.txt /dev/null
[ -z "$(ls -A temporary)" ] || fail "/dev/null as FILE leaves no temporary directory" "$(ls -A temporary)"
for name in $'ends in a line end\n' ' with blanks ' '-starts-with-a-dash' $'tab\there'; do
    mkdir names
    (cd names && "$tool" 10 1 10 "$name" >../out.txt 2>../errors.txt)
    check "FILE named '$name'" $? 0 "names/$name" expected.txt
    made=(names/*)
    [ ${#made[@]} -eq 1 ] || fail "FILE named '$name' is the only file made" "${made[*]}"
    rm -rf names
done

# --- killed with SIGKILL while count 25 still runs, after the counts before it were written: no
# job goes on and nothing more is written; a new run on the same work directory writes the rest,
# redoing only the shards that had not finished, and the file is that of one run.
run_until_count_24() {
    NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_SLOW=25 "$tool" "$@" 2>errors.txt &
    tool_pid=$!
    wait_for_line "${!#}" 'number of digits : 24' || fail "the counts before a slow one are written while it runs"
}
echo 'a line already there' | tee killed.txt >expected.txt
cat base11.txt >>expected.txt
: >"$STAND_IN_LOG"
run_until_count_24 -s 2 -d killed 11 1 30 killed.txt
kill -KILL "$tool_pid"
wait "$tool_pid" 2>/dev/null
if nothing_left killed; then pass; else fail "SIGKILL to the tool ends every job"; fi
cp killed.txt after_kill.txt
sleep 1
cmp -s killed.txt after_kill.txt || fail "nothing is written after the tool is killed"
: >"$STAND_IN_LOG"
NARCISSISTIC_SHARD=$scratch/stand_in "$tool" -s 2 -d killed 11 1 30 killed.txt >out.txt 2>errors.txt
check "killed and resumed, the file is that of one run" $? 0 killed.txt expected.txt
if [ "$(sort -n "$STAND_IN_LOG" | head -n 1 | cut -d. -f1)" -ge 25 ]; then
    pass
else
    fail "the resume redoes only unfinished shards" "$(paste -sd' ' "$STAND_IN_LOG")"
fi

# --- collect killed: the run ends with status 1 and names what ended, before it says how to go on.
run_until_count_24 -d collect-killed 11 1 30 collect-killed.txt
pkill -KILL -f -- "collect $scratch/collect-killed "
if ends_soon "$tool_pid"; then
    wait "$tool_pid"
    status=$?
    if [ "$status" -eq 1 ] && grep -q 'narcissistic-run collect, which stores the shards and writes the lines, was ended by signal 9 (KILL)' errors.txt; then
        pass
    else
        fail "collect killed: status 1, and its end named" "status $status" "$(cat errors.txt)"
    fi
else
    fail "collect killed: the tool ends"
    kill -KILL "$tool_pid"
fi
pkill -KILL -f "$STAND_IN_SLEEP"
nothing_left collect-killed

# --- GNU parallel killed with SIGKILL: the run ends with status 1 and names the counts not done,
# and bash says nothing of the job it lost; the resume writes the rest. Its jobs go on alone, and
# the stand-in's sleep is ended here.
# The waits below watch out.txt, which must not hold an earlier case's lines when the tool starts.
rm -f out.txt
NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_SLOW=25 "$tool" -d parallel-killed 11 1 30 >out.txt 2>errors.txt &
tool_pid=$!
wait_for_line out.txt 'number of digits : 24'
pkill -KILL -f -- "--joblog \+$scratch/parallel-killed/"
if ends_soon "$tool_pid"; then
    wait "$tool_pid"
    status=$?
    if [ "$status" -eq 1 ] && grep -q 'not done: 25 ' errors.txt && ! grep -q -e Killed -e 'line [0-9]' errors.txt; then
        pass
    else
        fail "GNU parallel killed: status 1, the counts not done, no word of bash's" "status $status" "$(cat errors.txt)"
    fi
else
    fail "GNU parallel killed: the tool ends"
    kill -KILL "$tool_pid"
fi
# No job left behind holds the run's lock: a new run can take the directory up at once.
if flock -n parallel-killed true; then pass; else fail "GNU parallel killed: its jobs left behind do not hold the lock"; fi
pkill -KILL -f "$STAND_IN_SLEEP"
nothing_left parallel-killed
"$tool" -d parallel-killed 11 1 30 >>out.txt 2>errors.txt
check "GNU parallel killed, then the resume writes the rest" $? 0 out.txt base11.txt
# The worker's own jobs end with GNU parallel.
"$tool" -s 2 -j 2 -d parallel-killed-real 14 44 44 >out.txt 2>errors.txt &
tool_pid=$!
searching() { [ "$(pgrep -fc -- "--sealed 14 44 ")" -eq 2 ]; }
within 300 searching || fail "the worker's jobs start"
pkill -KILL -f -- "--joblog \+$scratch/parallel-killed-real/"
# Each of them searches for about 6 s of CPU, far longer than they are given to end.
searched_out() { ! pgrep -f -- "--sealed 14 44 " >/dev/null; }
if ends_soon "$tool_pid" && within 20 searched_out; then
    pass
else
    fail "GNU parallel killed: the worker's jobs end with it" "$(pgrep -fa -- "--sealed 14 44 ")"
    pkill -KILL -f -- "--sealed 14 44 "
fi
wait "$tool_pid"

# --- TERM, INT or HUP to the tool alone: every job ends at once, the status is 1, and the work
# directory resumes. A background job of a script ignores SIGINT unless it is given back its
# default.
for signal in TERM INT HUP; do
    cp base11.txt expected.txt
    rm -f out.txt
    NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_SLOW=25 env --default-signal=INT \
        "$tool" -d "signal-$signal" 11 1 30 >out.txt 2>errors.txt &
    tool_pid=$!
    wait_for_line out.txt 'number of digits : 24'
    kill -s "$signal" "$tool_pid"
    if ends_soon "$tool_pid"; then
        wait "$tool_pid"
        status=$?
        if [ "$status" -eq 1 ] && nothing_left "signal-$signal" && grep -q "to resume" errors.txt; then
            pass
        else
            fail "SIG$signal to the tool ends every job with status 1" "status $status" "$(cat errors.txt)"
        fi
    else
        fail "SIG$signal to the tool ends the run at once"
        kill -KILL "$tool_pid"
    fi
    "$tool" -d "signal-$signal" 11 1 30 >>out.txt 2>errors.txt
    check "after SIG$signal the resume writes the rest" $? 0 out.txt expected.txt
done

# --- two tools on one work directory: the second is refused and the first is not disturbed
echo 'a line already there' | tee shared.txt >expected.txt
cat base11.txt >>expected.txt
run_until_count_24 -d shared 11 1 30 shared.txt
"$tool" -d shared 11 1 30 shared.txt >out.txt 2>second_errors.txt
status=$?
if [ "$status" -eq 1 ] && grep -q 'in use' second_errors.txt; then pass; else fail "a work directory in use is refused" "status $status"; fi
# Nor does any step of narcissistic-run that changes the directory go on beside the run.
cp shared/merged record_before.txt
for step in "reset shared" "merge shared shared.txt" "collect shared shared.txt" "init shared 11 1 30"; do
    # shellcheck disable=SC2086
    "$NARCISSISTIC_RUN" $step </dev/null >out.txt 2>second_errors.txt
    status=$?
    if [ "$status" -eq 1 ] && grep -q "'shared': it is in use by another run" second_errors.txt && cmp -s shared/merged record_before.txt; then
        pass
    else
        fail "narcissistic-run $step is refused during a run" "status $status" "$(cat second_errors.txt)"
    fi
done
kill -TERM "$tool_pid"
wait "$tool_pid"
"$tool" -d shared 11 1 30 shared.txt >out.txt 2>errors.txt
check "the first tool on a shared work directory is not disturbed" $? 0 shared.txt expected.txt

# --- lines that another program appended to FILE are never cut, and the run stops on them
"$tool" -d finished 12 1 30 finished.txt >/dev/null 2>&1
cat base10.txt >>finished.txt
cp finished.txt expected.txt
"$tool" -d finished 12 1 30 finished.txt >out.txt 2>errors.txt
check "a finished run started again leaves lines appended since alone" $? 0 finished.txt expected.txt

run_until_count_24 -d appended 11 1 30 resumed.txt
kill -TERM "$tool_pid"
wait "$tool_pid"
cat base10.txt >>resumed.txt
cp resumed.txt expected.txt
"$tool" -d appended 11 1 30 resumed.txt >out.txt 2>errors.txt
check "a resume leaves lines appended since alone" $? 1 resumed.txt expected.txt
grep -q "resumed.txt' has changed since" errors.txt || fail "the resume says why it stops" "$(cat errors.txt)"

# --- a job that fails, its last line cut off: the counts before it are written, none after, the
# next job's lines are not spoilt by the cut line, every count not written is named, those done
# but not merged too, and a resume completes the run, searching the failed count alone
sed '/^number of digits : 20$/,$d' base11.txt >expected.txt
NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_FAIL=20 "$tool" -j 1 -s 2 -d failed 11 1 30 >out.txt 2>errors.txt
check "a failed job writes the counts before it" $? 1 out.txt expected.txt
grep -qx "narcissistic-run: digit counts not done: $(not_written out.txt 1 30)" errors.txt ||
    fail "the counts not written are named, each of them" "$(cat errors.txt)"
grep -qx "${tool##*/}: to resume, start it again with the same arguments and -d $scratch/failed" errors.txt ||
    fail "the failed run says how to resume it" "$(cat errors.txt)"
: >"$STAND_IN_LOG"
NARCISSISTIC_SHARD=$scratch/stand_in "$tool" -s 2 -d failed 11 1 30 >>out.txt 2>errors.txt
cp base11.txt expected.txt
check "the resume after a failed job writes the rest" $? 0 out.txt expected.txt
[ "$(sort "$STAND_IN_LOG" | paste -sd ' ')" = '20.1 20.2' ] ||
    fail "the resume searches the failed count alone" "$(paste -sd ' ' "$STAND_IN_LOG")"

# --- a work directory that is not the tool's is refused and left as it was
mkdir users
echo x >users/program.c
echo y >users/report.new
(cd users && "$tool" -j 4 -d . 10 1 10 >../out.txt 2>../errors.txt)
status=$?
if [ "$status" -eq 2 ] && [ "$(cat users/program.c users/report.new)" = $'x\ny' ] && [ "$(ls -A users | wc -l)" -eq 2 ]; then
    pass
else
    fail "a directory of the user's is refused and left alone" "status $status; it holds $(ls -A users)"
fi
"$tool" -d own 10 1 10 >/dev/null 2>&1
echo x >own/notes.txt
"$tool" -d own 10 1 10 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 2 ] && [ "$(cat own/notes.txt)" = x ] && grep -q notes.txt errors.txt; then
    pass
else
    fail "a work directory that holds a file of the user's is refused" "status $status"
fi

# --- a full disk or a file size limit: FILE keeps only whole counts, the message says so, and
# a resume with room again completes it. FILE is prefilled so that the limit falls in the middle
# of the base 10 results.
sed '/^number of digits : 41$/,$d' base10.txt >whole.txt
# prefill FILE LIMIT: writes one line to FILE that leaves room for half the base 10 results below
# LIMIT bytes.
prefill() {
    local room=$(($(wc -c <whole.txt) / 2))
    { head -c $(($2 - room - 1)) /dev/zero | tr '\0' x; echo; } >"$1"
    cp "$1" prefilled.txt
}
# check_limited NAME FILE STATUS: after the prefilled line, FILE holds the first counts of the
# base 10 results, each whole, and the message says so.
check_limited() {
    local size
    tail -c +$(($(wc -c <prefilled.txt) + 1)) "$2" >written.txt
    size=$(wc -c <written.txt)
    if [ "$3" -eq 1 ] && cmp -s <(head -c "$(wc -c <prefilled.txt)" "$2") prefilled.txt &&
        [ "$size" -gt 0 ] && [ "$size" -lt "$(wc -c <whole.txt)" ] && cmp -s written.txt <(head -c "$size" whole.txt) &&
        tail -c +$((size + 1)) whole.txt | head -n 1 | grep -q '^number of digits' && grep -q 'it ends, whole,' errors.txt; then
        pass
    else
        fail "$1" "status $3; the file does not end in a whole count, or the message does not say so" "$(cat errors.txt)"
    fi
}
# GNU parallel itself needs room for files of some kilobytes.
prefill limited.txt 65536
(ulimit -c 0 -f 64 && exec "$tool" -d limited 10 1 40 limited.txt) 2>errors.txt
check_limited "a file size limit" limited.txt $?
cat prefilled.txt whole.txt >expected.txt
"$tool" -d limited 10 1 40 limited.txt 2>errors.txt
check "a file size limit, then a resume without it" $? 0 limited.txt expected.txt

if [ "$(id -u)" -ne 0 ]; then
    skip "a full file system" "mounting a file system needs root"
else
    mkdir disk
    if ! mount -t tmpfs -o size=4k tmpfs disk; then
        skip "a full file system" "cannot mount a tmpfs here"
    else
        prefill disk/out.txt 4096
        "$tool" -d full 10 1 40 disk/out.txt 2>errors.txt
        check_limited "a full file system" disk/out.txt $?
        mount -o remount,size=64k disk
        cat prefilled.txt whole.txt >expected.txt
        "$tool" -d full 10 1 40 disk/out.txt 2>errors.txt
        check "a full file system, then a resume with room again" $? 0 disk/out.txt expected.txt
        # The work directory on the full disk, FILE elsewhere; then with room again.
        mount -o remount,size=64k disk
        rm -f disk/out.txt
        one_run 12 1 99 >expected.txt
        "$tool" -d disk/work 12 1 99 work_full.txt >/dev/null 2>errors.txt
        status=$?
        [ "$status" -eq 1 ] || fail "a full work directory stops the tool with status 1" "status $status"
        mount -o remount,size=8m disk
        "$tool" -d disk/work 12 1 99 work_full.txt 2>errors.txt
        check "a full work directory, then a resume with room again" $? 0 work_full.txt expected.txt
        # Full from the start: nothing is made there that a resume would refuse.
        mount -o remount,size=64k disk
        head -c 1M /dev/zero >disk/filler 2>/dev/null
        "$tool" -d disk/work_from_start 10 1 30 from_start.txt >/dev/null 2>errors.txt
        rm disk/filler
        "$tool" -d disk/work_from_start 10 1 30 from_start.txt 2>errors.txt
        check "a work directory full from the start, then a resume with room again" $? 0 from_start.txt base10_30.txt
        umount disk
    fi
fi

# --- a FIFO as FILE never holds the tool up: its reader takes what comes while it reads, and once
# it has gone the tool stops with a message and status 1, leaving no temporary directory.
mkfifo fifo
mkdir temporary_fifo
timeout 20 cat fifo >from_fifo.txt &
TMPDIR=$scratch/temporary_fifo timeout 60 "$tool" -j 2 10 1 60 "$scratch/fifo" >out.txt 2>errors.txt
status=$?
wait
if [ "$status" -eq 1 ] && grep -q "fifo'.*nothing reads" errors.txt && [ -s from_fifo.txt ] &&
    [ -z "$(ls -A temporary_fifo)" ] &&
    cmp -s from_fifo.txt <(head -c "$(wc -c <from_fifo.txt)" base10.txt); then
    pass
else
    fail "a FIFO as FILE: no hang, a message and status 1" "status $status" "$(cat errors.txt)"
fi

# --- a job that fails in the middle of a count: the count is not written, and a resume redoes
# that shard alone and writes it once.
sed '/^number of digits : 20$/,$d' base11.txt >expected.txt
: >"$STAND_IN_LOG"
NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_FAIL=20.2 "$tool" -s 3 -d middle 11 1 30 >out.txt 2>errors.txt
check "a failed middle shard writes the counts before its count" $? 1 out.txt expected.txt
grep -qx "narcissistic-run: digit counts not done: $(not_written out.txt 1 30)" errors.txt ||
    fail "the count of the failed middle shard is named, and those after it" "$(cat errors.txt)"
: >"$STAND_IN_LOG"
NARCISSISTIC_SHARD=$scratch/stand_in "$tool" -s 3 -d middle 11 1 30 >>out.txt 2>errors.txt
check "the resume after a failed middle shard" $? 0 out.txt base11.txt
[ "$(cat "$STAND_IN_LOG")" = 20.2 ] || fail "the resume redoes the failed shard alone" "$(paste -sd' ' "$STAND_IN_LOG")"

# --- files planted in the work directory are never used: a shard's name, as a file of other
# lines or as a link to one, is searched again; a link as the job log is refused and its target
# left alone.
printf 'number of digits : 25\n12345\n' >outside.txt
cp outside.txt outside_before.txt
for planted in file link; do
    NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_FAIL=25 "$tool" -d "planted-$planted" 11 1 30 >out.txt 2>/dev/null
    if [ "$planted" = file ]; then cp outside.txt "planted-$planted/shards/25.1"; else ln -s "$scratch/outside.txt" "planted-$planted/shards/25.1"; fi
    "$tool" -d "planted-$planted" 11 1 30 >>out.txt 2>errors.txt
    check "a planted $planted in shards/ is searched again" $? 0 out.txt base11.txt
done
cmp -s outside.txt outside_before.txt || fail "the target of a planted link is left alone"
NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_FAIL=25 "$tool" -d planted-joblog 11 1 30 >/dev/null 2>&1
rm planted-joblog/joblog
ln -s "$scratch/outside.txt" planted-joblog/joblog
"$tool" -d planted-joblog 11 1 30 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 2 ] && cmp -s outside.txt outside_before.txt && grep -q "joblog" errors.txt; then
    pass
else
    fail "a link planted as the job log is refused and its target left alone" "status $status"
fi

# --- INT to a tool started in the background of a script, without its default given back
bash -c "NARCISSISTIC_SHARD=$scratch/stand_in STAND_IN_SLOW=25 '$tool' -d script-int 11 1 30 >script_int.txt 2>errors.txt &
    echo \$! >tool.pid; wait" &
script_pid=$!
wait_for_line script_int.txt 'number of digits : 24'
kill -INT "$(cat tool.pid)"
if within 100 has_ended "$script_pid" && nothing_left script-int && grep -q 'interrupted' errors.txt; then
    pass
else
    fail "INT ends a tool started with & from a script" "$(cat errors.txt)"
    kill -KILL "$(cat tool.pid)" 2>/dev/null
fi

# --- an output that fails: a closed pipe ends the tool as a filter, a FILE that cannot be made
# is named at once; neither leaves a temporary directory.
mkdir temporary_output
TMPDIR=$scratch/temporary_output timeout 60 "$tool" 12 1 99 2>errors.txt | head -n 2 >out.txt
status=${PIPESTATUS[0]}
if [ "$status" -ne 124 ] && [ "$(wc -l <out.txt)" -eq 2 ] && [ -z "$(ls -A temporary_output)" ] && [ ! -s errors.txt ]; then
    pass
else
    fail "a closed pipe ends the tool quietly, leaving no temporary directory" "status $status" "$(cat errors.txt)"
fi
# A first run into a pipe cut short, then a resume into a regular FILE: the counts that went into
# the pipe are not in FILE, so the resume is refused, FILE not made, and the way to start over said.
"$tool" -j 3 -d piped-first 10 1 30 2>/dev/null | head -c 300 >/dev/null
"$tool" -j 3 -d piped-first 10 1 30 piped.txt >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ ! -e piped.txt ] && grep -q "does not hold digit counts 1 to" errors.txt &&
    grep -q "first reset the record: narcissistic-run reset '$scratch/piped-first'" errors.txt; then
    pass
else
    fail "after a run into a pipe, a resume into a regular FILE is refused" "status $status" "$(cat errors.txt)"
fi
"$NARCISSISTIC_RUN" reset piped-first && "$tool" -j 3 -d piped-first 10 1 30 piped.txt 2>errors.txt
check "after a reset, the whole plan goes into FILE" $? 0 piped.txt base10_30.txt
TMPDIR=$scratch/temporary_output "$tool" 10 1 10 "$scratch/no such directory/out.txt" >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ -z "$(ls -A temporary_output)" ] && grep -q "no such directory" errors.txt &&
    ! grep -q 'line [0-9]' errors.txt; then
    pass
else
    fail "a FILE that cannot be made is named, leaving no temporary directory" "status $status" "$(cat errors.txt)"
fi
mkdir folder_as_file
"$tool" -d folder_as_file.work 10 1 10 folder_as_file >out.txt 2>errors.txt
[ $? -eq 1 ] && grep -q "cannot write to '$scratch/folder_as_file': Is a directory" errors.txt && [ ! -e folder_as_file.work ] ||
    fail "a FILE that is a folder is named before anything is made" "$(cat errors.txt)"

# --- progress on a terminal only: counts and shards done, the time taken and left
script -qec "'$tool' 11 1 30 progress.txt" /dev/null >terminal.txt </dev/null
if grep -aq 'counts written, [0-9]* of 30 shards done, [0-9]*:[0-9][0-9]' terminal.txt && cmp -s progress.txt base11.txt; then
    pass
else
    fail "a progress line on a terminal"
fi

# --- arguments: -h prints the usage; a bad one is named, with status 2, and nothing is run
"$tool" -h >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && grep -q '^usage: ' out.txt && [ ! -s errors.txt ]; then pass; else fail "-h prints the usage" "status $status"; fi
"$tool" --help >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && grep -q '^usage: ' out.txt && [ ! -s errors.txt ]; then pass; else fail "--help prints the usage" "status $status"; fi
if [ "$("$tool" --version)" = "${tool##*/} $("$worker" --version | cut -d ' ' -f 2)" ]; then
    pass
else
    fail "--version prints the name and version"
fi
"$tool" -d other 10 1 5 >/dev/null 2>&1
mkdir older && : >older/job.sh
: >"$STAND_IN_LOG"
while IFS='|' read -r arguments named; do
    # shellcheck disable=SC2086
    NARCISSISTIC_SHARD=$scratch/stand_in "$tool" $arguments >out.txt 2>errors.txt
    status=$?
    if [ "$status" -ne 2 ] || [ -s out.txt ] || ! grep -q -- "$named" errors.txt; then
        fail "refused: '$arguments'" "status $status" "$(cat errors.txt)"
    else
        pass
    fi
done <<'EOF'
|not 0 arguments
ten 1 5|BASE .* not 'ten'
1 1 5|BASE .* not '1'
37 1 5|BASE .* not '37'
10 0 5|FIRST .* not '0'
10 1 100|LAST .* not '100'
10 5 4|LAST .* from FIRST (5) to 99, not '4'
10 1 5x|LAST .* not '5x'
10 1 5 f g|not 5 arguments
-x 10 1 5|unknown option '-x'
--frobnicate 10 1 5|unknown option '--frobnicate'
-j 0 10 1 5|-j .* not '0'
-j two 10 1 5|-j .* not 'two'
-s 0 10 1 5|-s .* not '0'
-s 4097 10 1 5|-s .* not '4097'
-d|-d wants a value
-d other 10 1 6|belongs to another run
-d older 10 1 5|made by an older version .* with 'narcissistic-run merge DIR FILE'
EOF
if [ ! -s "$STAND_IN_LOG" ]; then pass; else fail "nothing is run for bad arguments"; fi

finish
