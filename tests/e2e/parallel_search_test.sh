#!/usr/bin/env bash
# The parallel search tool against one run of the program: the same bytes to standard output or
# appended to a file, after an interruption and a resume, after a failed job, and its refusals.
# Usage: parallel_search_test.sh PROGRAM TOOL
source "$(dirname "$0")/harness.sh"
tool=$(realpath "$2")
# GNU parallel keeps its caches here rather than in the home directory.
export PARALLEL_HOME=$scratch/parallel_home
export NARCISSISTIC=$program

# one_run BASE FIRST LAST [FILE]: what one run of the program writes, without its prompts.
one_run() {
    if [ $# -eq 4 ]; then
        printf '%s\n%s\n%s\n%s\n' "$@" | "$program" >/dev/null
    else
        printf '%s\n%s\n%s\n\n' "$@" | "$program" | sed '1s/^.*<Enter> for console : //'
    fi
}

# check NAME STATUS WANT_STATUS FILE EXPECTED_FILE
check() {
    if [ "$2" -ne "$3" ]; then
        fail "$1" "status $2, expected $3" "$(cat errors.txt)"
    elif ! cmp -s "$4" "$5"; then
        fail "$1" "output differs:" "$(diff "$5" "$4" | head -n 10)"
    else
        pass
    fi
}

# A stand-in for the program: it logs each count it is run for to STAND_IN_LOG, sleeps on the
# count STAND_IN_SLOW, and on the count STAND_IN_FAIL writes the prompts and a header, then dies.
cat >stand_in <<'EOF'
#!/usr/bin/env bash
read -r base && read -r count || exit 0
echo "$count" >>"$STAND_IN_LOG"
if [ "$count" = "${STAND_IN_FAIL:-}" ]; then
    printf 'enter the number base (2 to 36) : enter the number of digits to start with (1 to 99) : '
    printf 'enter the number of digits to end with (%d to 99) : ' "$count"
    printf 'enter output file name or <Enter> for console : number of digits : %2d\n' "$count"
    kill -KILL $$
fi
[ "$count" != "${STAND_IN_SLOW:-}" ] || sleep 20
printf '%s\n%s\n%s\n\n' "$base" "$count" "$count" | exec "$REAL_PROGRAM"
EOF
chmod +x stand_in
export REAL_PROGRAM=$program STAND_IN_LOG=$scratch/counts.log

# --- the same lines as one run
one_run 10 1 60 >expected.txt
"$tool" 10 1 60 >out.txt 2>errors.txt
check "base 10, 1 to 60, to standard output" $? 0 out.txt expected.txt

echo 'a line already there' | tee appended.txt >expected.txt
one_run 11 1 30 expected.txt
"$tool" -j 3 11 1 30 appended.txt >out.txt 2>errors.txt
check "base 11, 1 to 30, appended to a file" $? 0 appended.txt expected.txt
[ -s out.txt ] && fail "nothing on standard output when a file is named"

"$tool" 10 61 99 unreached.txt >out.txt 2>errors.txt
check "nothing from 61 digits on in base 10" $? 0 out.txt /dev/null
[ -e unreached.txt ] && fail "no file is made when nothing is written"

# --- interrupted and resumed: the tool is killed while count 25 still runs, after counts before it
# were appended, and the append of the next count is left cut off, as a kill can leave it.
echo 'a line already there' | tee resumed.txt >expected.txt
one_run 11 1 30 expected.txt
: >"$STAND_IN_LOG"
NARCISSISTIC=$scratch/stand_in STAND_IN_SLOW=25 setsid "$tool" -j 4 -d work 11 1 30 resumed.txt 2>errors.txt &
tool_pid=$!
for ((tries = 0; tries < 100; ++tries)); do
    grep -q 'number of digits : 24' resumed.txt && break
    sleep 0.1
done
kill -INT -- -"$tool_pid"
sleep 0.5
kill -KILL -- -"$tool_pid" 2>/dev/null
wait "$tool_pid"
printf 'number of digits : 25\n' >>resumed.txt
: >"$STAND_IN_LOG"
NARCISSISTIC=$scratch/stand_in "$tool" -d work 11 1 30 resumed.txt >out.txt 2>errors.txt
check "killed and resumed, the file is that of one run" $? 0 resumed.txt expected.txt
if [ "$(sort -n "$STAND_IN_LOG" | head -n 1)" -ge 25 ]; then pass; else fail "the resume redoes only unfinished counts" "$(paste -sd' ' "$STAND_IN_LOG")"; fi

# --- a job that fails: the counts before it are written, none after, and a resume completes it
one_run 11 1 19 >expected.txt
NARCISSISTIC=$scratch/stand_in STAND_IN_FAIL=20 "$tool" -d failed 11 1 30 >out.txt 2>errors.txt
check "a failed job writes the counts before it" $? 1 out.txt expected.txt
grep -q 'not done: 20;' errors.txt || fail "the failed count is named" "$(cat errors.txt)"
"$tool" -d failed 11 1 30 >>out.txt 2>errors.txt
one_run 11 1 30 >expected.txt
check "the resume after a failed job writes the rest" $? 0 out.txt expected.txt

# --- bad arguments: a usage message, status 2, nothing run
: >"$STAND_IN_LOG"
"$tool" -d other 10 1 5 >/dev/null 2>&1
bad_arguments=("" "ten 1 5" "1 1 5" "37 1 5" "10 0 5" "10 1 100" "10 5 4" "10 1 5x" "10 1 5 f g"
    "-x 10 1 5" "-j 0 10 1 5" "-j two 10 1 5" "-d" "-d other 10 1 6")
for arguments in "${bad_arguments[@]}"; do
    # shellcheck disable=SC2086
    NARCISSISTIC=$scratch/stand_in "$tool" $arguments >out.txt 2>errors.txt
    status=$?
    if [ "$status" -ne 2 ] || [ -s out.txt ] || [ ! -s errors.txt ]; then
        fail "refused: '$arguments'" "status $status" "$(cat errors.txt)"
    else
        pass
    fi
done
if [ ! -s "$STAND_IN_LOG" ]; then pass; else fail "nothing is run for bad arguments"; fi

finish
