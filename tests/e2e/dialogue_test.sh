#!/usr/bin/env bash
# Whole dialogues piped into the built program: standard output compared byte for byte, the exit
# status checked, output files compared after the run. Each case runs in a fresh directory.
# Usage: dialogue_test.sh PROGRAM
source "$(dirname "$0")/harness.sh"

# Piped answers are not echoed, so the prompts run together on one line.
base_prompt='enter the number base (2 to 36) : '
first_prompt='enter the number of digits to start with (1 to 99) : '
last_prompt() { printf 'enter the number of digits to end with (%s to 99) : ' "$1"; }
name_prompt='enter output file name or <Enter> for console : '
all_prompts() { printf '%s%s%s%s' "$base_prompt" "$first_prompt" "$(last_prompt "$1")" "$name_prompt"; }

fresh_dir() { cd "$(mktemp -d "$scratch/case.XXXX")" || exit 2; }

# run_case NAME INPUT EXPECTED_STDOUT [EXPECTED_STATUS]: runs in the current directory; standard
# error, not a terminal here, must stay empty. A run that hangs fails with status 124.
run_case() {
    local name=$1 input=$2 expected=$3 want_status=${4:-0} status
    printf '%s' "$input" | timeout 10 "$program" >stdout.txt 2>stderr.txt
    status=$?
    if [ "$status" -ne "$want_status" ]; then
        fail "$name" "status $status, expected $want_status"
    elif [ -s stderr.txt ]; then
        fail "$name" "standard error, not a terminal, is not empty"
    elif ! cmp -s stdout.txt <(printf '%s' "$expected"); then
        fail "$name" "standard output differs:" "$(diff <(printf '%s' "$expected") stdout.txt | head -n 10)"
    else
        pass
    fi
}

# expect NAME INPUT EXPECTED_STDOUT [EXPECTED_STATUS]: a case of its own in a fresh directory.
expect() { fresh_dir; run_case "$@"; }

# expect_file NAME FILE EXPECTED_CONTENT: checks a file the last case left.
expect_file() {
    if cmp -s "$2" <(printf '%s' "$3"); then pass; else fail "$1" "file '$2' differs or is missing"; fi
}

results_10_3=$'number of digits :  3\n153\n370\n371\n407\n'

# --- answers out of range, not numbers, or missing: the run ends silently with status 0
expect "base 1" $'1\n3\n3\n\n' "$base_prompt"
expect "base 37" $'37\n3\n3\n\n' "$base_prompt"
expect "base a word" $'ten\n3\n3\n\n' "$base_prompt"
expect "base 65546 is not wrapped to 10" $'65546\n3\n3\n\n' "$base_prompt"
expect "base with a sign" $'-10\n3\n3\n\n' "$base_prompt"
expect "no input at all" '' "$base_prompt"
expect "10x reads x as the first count" $'10x\n3\n3\n\n' "$base_prompt$first_prompt"
expect "first count 0" $'10\n0\n3\n\n' "$base_prompt$first_prompt"
expect "first count 100" $'10\n100\n3\n\n' "$base_prompt$first_prompt"
expect "first count overflowing" $'10\n32771\n3\n\n' "$base_prompt$first_prompt"
expect "input ends at the first count" $'10\n' "$base_prompt$first_prompt"
expect "last below first" $'10\n5\n4\n\n' "$base_prompt$first_prompt$(last_prompt 5)"
expect "last count 100" $'10\n3\n100\n\n' "$base_prompt$first_prompt$(last_prompt 3)"
expect "input ends at the last count" $'10\n3\n' "$base_prompt$first_prompt$(last_prompt 3)"

# --- whole runs on the console
expect "base 10, 3 digits" $'10\n3\n3\n\n' "$(all_prompts 3)$results_10_3"
expect "leading zeros and a plus sign" $'+010\n003\n3\n\n' "$(all_prompts 3)$results_10_3"
expect "input ends at the name" $'10\n3\n3\n' "$(all_prompts 3)$results_10_3"
expect "input ends right after the last number" $'10\n3\n3' "$(all_prompts 3)$results_10_3"
expect "base 2 stops at 3 digits" $'2\n1\n99\n\n' "$(all_prompts 1)"$'number of digits :  1\n1\nnumber of digits :  2\n'
expect "a header with no number after it" $'10\n2\n3\n\n' "$(all_prompts 2)number of digits :  2
$results_10_3"
expect "base 10 has nothing from 61 digits on" $'10\n61\n99\n\n' "$(all_prompts 61)"
expect "one-digit count right-aligned" $'3\n7\n7\n\n' "$(all_prompts 7)number of digits :  7
"
expect "two-digit count" $'8\n42\n42\n\n' "$(all_prompts 42)number of digits : 42
"
expect "upper-case digits" $'16\n4\n4\n\n' "$(all_prompts 4)number of digits :  4
B8D2
"

# --- the output file
expect "a new file" $'10\n3\n3\nout.txt\n' "$(all_prompts 3)"
expect_file "a new file" out.txt "$results_10_3"

expect "the rest of the last number's line is dropped" $'10 3 3 ignored\nout.txt\n' "$(all_prompts 3)"
expect_file "the rest of the last number's line is dropped" out.txt "$results_10_3"

fresh_dir
printf 'earlier\n' >old.txt
run_case "appending to a file" $'10\n3\n3\nold.txt\n' "$(all_prompts 3)"
expect_file "appending to a file" old.txt "earlier
$results_10_3"
run_case "a second run appends again" $'10\n3\n3\nold.txt\n' "$(all_prompts 3)"
expect_file "a second run appends again" old.txt "earlier
$results_10_3$results_10_3"

fresh_dir
printf 'no line end' >open.txt
run_case "a last line without its line end" $'10\n3\n3\nopen.txt\n' "$(all_prompts 3)"
expect_file "a last line without its line end" open.txt "no line end$results_10_3"

# With no name line, the name is what followed the last number on its line.
expect "input ends after text behind the last number" $'10 3 3 rest' "$(all_prompts 3)"
expect_file "input ends after text behind the last number" " rest" "$results_10_3"

long_name=$(printf 'n%.0s' {1..200}).txt
expect "a long name is used whole" $'10\n3\n3\n'"$long_name"$'\n' "$(all_prompts 3)"
expect_file "a long name is used whole" "$long_name" "$results_10_3"

expect "a name with blanks" $'10\n3\n3\n my file \n' "$(all_prompts 3)"
expect_file "a name with blanks" " my file " "$results_10_3"

expect "a missing directory sends lines to the console" $'10\n3\n3\nmissing/out.txt\n' "$(all_prompts 3)$results_10_3"
fresh_dir
mkdir folder
run_case "a directory sends lines to the console" $'10\n3\n3\nfolder\n' "$(all_prompts 3)$results_10_3"

# --- hostile input: never a crash or a hang, and a rejected answer still ends the run silently
megabyte_of() { head -c 1048576 /dev/zero | tr '\0' "$1"; }
expect "only white space" $'  \n\t\n  \r\n ' "$base_prompt"
expect "a megabyte of digits overflows" "$(megabyte_of 1)"$'\n' "$base_prompt"
expect "a megabyte of leading zeros" "$(megabyte_of 0)"$'10\n3\n3\n\n' "$(all_prompts 3)$results_10_3"
expect "a megabyte after the last number is dropped" $'10 3 3 '"$(megabyte_of x)"$'\nout.txt\n' "$(all_prompts 3)"
expect_file "a megabyte after the last number is dropped" out.txt "$results_10_3"
expect "a megabyte of name cannot be opened" $'10\n3\n3\n'"$(megabyte_of n)"$'\n' "$(all_prompts 3)$results_10_3"
# A name just past the system's limit: "./" many times, then a short name, so that a cut of it
# anywhere past the "./"s would name a file that can be made. None is made: the lines go to the
# console.
path_max=$(getconf PATH_MAX . 2>/dev/null || echo 4096)
steps=$(((path_max - 100) / 2))
past_limit=$(printf './%.0s' $(seq "$steps"))$(printf 'n%.0s' $(seq $((path_max + 8 - 2 * steps))))
expect "a name past the system's limit is not cut to a shorter one" $'10\n3\n3\n'"$past_limit"$'\n' "$(all_prompts 3)$results_10_3"
[ -z "$(ls -A | grep -v -x -e stdout.txt -e stderr.txt)" ] || fail "a name past the system's limit makes no file" "$(ls -A)"
fresh_dir
printf '1\000%s\n3\n3\n\n' 0 >input.txt
"$program" <input.txt >stdout.txt
status=$?
if [ $status -eq 0 ] && cmp -s stdout.txt <(printf '%s' "$base_prompt"); then pass; else fail "a NUL after the base" "status $status"; fi
expect "a byte above 127 before the base" $'\xff10\n3\n3\n\n' "$base_prompt"
expect "a byte above 127 after the base" $'10\xc3\xa9\n3\n3\n\n' "$base_prompt$first_prompt"
expect "two signs" $'+-10\n3\n3\n\n' "$base_prompt"
expect "minus zero" $'-0\n3\n3\n\n' "$base_prompt"
for value in 32767 32768 -32768 -32769; do
    expect "base $value" "$value"$'\n3\n3\n\n' "$base_prompt"
done
expect "last count 65539 is not wrapped to 3" $'10\n3\n65539\n\n' "$base_prompt$first_prompt$(last_prompt 3)"
expect "input ends in the middle of the first count" $'10\n1' "$base_prompt$first_prompt$(last_prompt 1)"
fresh_dir
printf '10\n3\n3\nab\000cd\n' >input.txt
"$program" <input.txt >stdout.txt
status=$?
if [ $status -eq 0 ] && cmp -s stdout.txt <(printf '%s' "$(all_prompts 3)$results_10_3") && [ -z "$(ls -A | grep -v -e input.txt -e stdout.txt)" ]; then
    pass
else
    fail "a NUL in the name opens no file of a shorter name" "status $status, files: $(ls -A)"
fi
expect "a name with bytes above 127" $'10\n3\n3\ncaf\xc3\xa9.txt\n' "$(all_prompts 3)"
expect_file "a name with bytes above 127" $'caf\xc3\xa9.txt' "$results_10_3"
expect "a name ending in a carriage return" $'10\n3\n3\nout.txt\r\n' "$(all_prompts 3)"
expect_file "a name ending in a carriage return" $'out.txt\r' "$results_10_3"

# --- runs broken off or output files failing in the middle of a long search: nothing is lost
# Base 16 from 1 to 23 digits takes about a second and a half and finds numbers all along; the
# cases below break it off or change its file after 0.4 s.
long_run=$'16\n1\n23\n'
prompts_size=$(all_prompts 1 | wc -c)
printf '%s\n' "$long_run" | "$program" | tail -c +$((prompts_size + 1)) >"$scratch/results_16.txt"

# results_of CONSOLE: the lines the program wrote to the console after its prompts.
results_of() { tail -c +$((prompts_size + 1)) "$1"; }

# is_prefix FILE: FILE holds whole lines, the first lines of the base 16 results.
is_prefix() { [ ! -s "$1" ] || { [ "$(tail -c 1 "$1")" = '' ] && cmp -s "$1" <(head -c "$(wc -c <"$1")" "$scratch/results_16.txt"); }; }

# is_suffix FILE: FILE holds whole lines, the last lines of the base 16 results. (A command
# substitution drops a final newline, so a lone newline compares as ''.)
is_suffix() { [ -s "$1" ] && cmp -s "$1" <(tail -c "$(wc -c <"$1")" "$scratch/results_16.txt") && { [ "$(wc -c <"$1")" -eq "$(wc -c <"$scratch/results_16.txt")" ] || [ "$(tail -c "$(( $(wc -c <"$1") + 1 ))" "$scratch/results_16.txt" | head -c 1)" = '' ]; }; }

# grouped FILE: every number in FILE stands under the header of its own digit count, so that FILE
# read alone tells the count of each.
grouped() { awk '/^number of digits : / { count = $NF; next } length($0) != count + 0 { exit 1 }' "$1"; }

# split_in_groups FILE CONSOLE CLEAN: FILE and CONSOLE, each read alone, show every number under
# its own header and keep the order of CLEAN, the lines of a run that wrote them all to one place;
# together they hold each number of CLEAN exactly once and each header at least once, and both
# end in a whole line.
split_in_groups() {
    [ -s "$1" ] && [ -s "$2" ] && [ "$(tail -c 1 "$1")" = '' ] && [ "$(tail -c 1 "$2")" = '' ] &&
        grouped "$1" && grouped "$2" &&
        { sed 's/^/r/' "$3"; sed 's/^/f/' "$1"; sed 's/^/c/' "$2"; } | awk '
            /^r/ { clean[++lines] = substr($0, 2); next }
            {
                part = substr($0, 1, 1)
                line = substr($0, 2)
                at = next_at[part] + 0
                while (at < lines && clean[at + 1] != line) at++
                if (at == lines) { wrong = 1; next }
                next_at[part] = ++at
                seen[at]++
            }
            END {
                for (i = 1; i <= lines; i++) {
                    if (clean[i] ~ /^number of digits/) { if (seen[i] < 1) wrong = 1 }
                    else if (seen[i] != 1) wrong = 1
                }
                exit wrong
            }'
}

# A background job of a script ignores SIGINT unless it is given back its default.
for signal in TERM INT; do
    fresh_dir
    printf '%s\n' "$long_run" >input.txt
    env --default-signal=INT "$program" <input.txt >console.txt &
    pid=$!
    sleep 0.4
    kill -s $signal $pid
    wait $pid
    results_of console.txt >lines.txt
    if [ -s lines.txt ] && is_prefix lines.txt; then pass; else fail "SIG$signal with the console in a file" "lines lost or cut"; fi

    fresh_dir
    printf '%s\n' "$long_run" | { env --default-signal=INT "$program" & echo $! >pid.txt; wait; } | cat >console.txt &
    piped=$!
    sleep 0.4
    kill -s $signal "$(cat pid.txt)"
    wait $piped
    results_of console.txt >lines.txt
    if [ -s lines.txt ] && is_prefix lines.txt; then pass; else fail "SIG$signal with the console in a pipe" "lines lost or cut"; fi

    fresh_dir
    printf '%sout.txt\n' "$long_run" | env --default-signal=INT "$program" >/dev/null &
    pid=$!
    sleep 0.4
    kill -s $signal $pid
    wait $pid
    if [ -s out.txt ] && is_prefix out.txt; then pass; else fail "SIG$signal with an output file" "lines lost or cut"; fi
done

# Permissions bind root only through another user.
as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
chmod a+rx "$scratch"

fresh_dir
chmod a+rwx .
mkdir locked
chmod a-w locked
printf '%slocked/out.txt\n' "$long_run" | as_user "$program" >console.txt
results_of console.txt >lines.txt
if cmp -s lines.txt "$scratch/results_16.txt" && [ ! -e locked/out.txt ]; then
    pass
else
    fail "a directory without write permission sends lines to the console"
fi

fresh_dir
chmod a+rwx .
printf '%sout.txt\n' "$long_run" | as_user "$program" >console.txt &
pid=$!
sleep 0.4
chmod a-w out.txt
wait $pid
results_of console.txt >lines.txt
if split_in_groups out.txt lines.txt "$scratch/results_16.txt"; then
    pass
else
    fail "a file made read-only in the middle of a run" "the file and the console do not each hold whole groups of the lines"
fi

fresh_dir
printf '%sout.txt\n' "$long_run" | "$program" >console.txt &
pid=$!
sleep 0.4
rm -f out.txt
wait $pid
if is_suffix out.txt && cmp -s console.txt <(all_prompts 1); then
    pass
else
    fail "a file removed in the middle of a run is made anew" "the new file does not end the results"
fi

# --- output faults: a line reaches the file whole or goes to the console, and the exit status
# is 1 exactly when a header or result line reached neither
while IFS='|' read -r name input console want; do
    fresh_dir
    printf '%b' "$input" | "$program" >"$console"
    status=$?
    if [ "$status" -eq "$want" ]; then pass; else fail "exit status: $name" "status $status, expected $want"; fi
done <<'EOF_CASES'
a rejected answer, the console full|1\n|/dev/full|0
results to a file, the console full|10\n3\n3\nout.txt\n|/dev/full|0
results to the console, the console full|10\n3\n3\n\n|/dev/full|1
a header alone to the console, the console full|10\n2\n2\n\n|/dev/full|1
results to a full device, the console written|10\n3\n3\n/dev/full\n|console.txt|0
results to a full device, the console full|10\n3\n3\n/dev/full\n|/dev/full|1
EOF_CASES

fresh_dir
printf '%s\n' "$long_run" | "$program" | head -c 1 >/dev/null
status=${PIPESTATUS[1]}
if [ "$status" -eq $((128 + 13)) ]; then pass; else fail "standard output closed by its reader ends the run by SIGPIPE" "status $status"; fi

# A reader of the console that goes before the prompts are written costs only the prompts: a file
# run still writes every line and ends with status 0, while a console run ends at its first
# header, killed by SIGPIPE.
printf '10\n1\n60\n%s\n' "$scratch/results_10_all.txt" | "$program" >/dev/null
while IFS='|' read -r name answers want; do
    fresh_dir
    { sleep 0.3; printf '%b' "$answers"; } | "$program" | true
    status=${PIPESTATUS[1]}
    if [ "$status" -eq "$want" ] && { [ "$want" -ne 0 ] || cmp -s out.txt "$scratch/results_10_all.txt"; }; then
        pass
    else
        fail "$name" "status $status, expected $want"
    fi
done <<'EOF_CASES'
prompts to a console whose reader has gone, results to a file|10\n1\n60\nout.txt\n|0
prompts and results to a console whose reader has gone|10\n3\n3\n\n|141
EOF_CASES

# prefill FILE ROOM: writes one line to FILE that leaves it ROOM bytes short of 4096.
prefill() { { head -c $((4096 - $2 - 1)) /dev/zero | tr '\0' x; echo; } >"$1"; }

# check_limited NAME FILE STATUS CLEAN: checks the run that ended with STATUS, appending to FILE
# as prefilled.txt left it, its console in console.txt, with no room for FILE beyond 4096 bytes;
# CLEAN holds the lines of the same run without a limit.
check_limited() {
    local name=$1 file=$2 status=$3 clean=$4
    tail -c +$(($(wc -c <prefilled.txt) + 1)) "$file" >file_part.txt
    results_of console.txt >console_part.txt
    if [ "$status" -eq 0 ] && cmp -s <(head -c "$(wc -c <prefilled.txt)" "$file") prefilled.txt &&
        split_in_groups file_part.txt console_part.txt "$clean"; then
        pass
    else
        fail "$name" "status $status; the file and the console do not each hold whole groups of the lines:" \
            "file:" "$(tail -n 4 file_part.txt)" "console:" "$(head -n 4 console_part.txt)"
    fi
}

# The file runs out of room in two ways: base 16 with room for half its results, the limit falling
# inside a line; and base 10 up to 7 digits with 21 bytes of room left at the header of 7, which
# does not fit where the shorter numbers after it would.
half=$(($(wc -c <"$scratch/results_16.txt") / 2))
while [ "$(head -c $half "$scratch/results_16.txt" | tail -c 1)" = '' ]; do half=$((half + 1)); done
printf '10\n1\n7\n\n' | "$program" | tail -c +$((prompts_size + 1)) >"$scratch/results_10.txt"
before_7=$(grep -b 'number of digits :  7' "$scratch/results_10.txt" | cut -d: -f1)
while IFS='|' read -r run answers clean room; do
    fresh_dir
    prefill out.txt "$room"
    cp out.txt prefilled.txt
    printf '%bout.txt\n' "$answers" | (ulimit -f 4 && exec "$program") >console.txt
    check_limited "a file size limit, $run" out.txt $? "$clean"

    if [ "$(id -u)" -ne 0 ]; then
        skip "a full file system, $run" "mounting a file system needs root"
        continue
    fi
    fresh_dir
    mkdir disk
    if ! mount -t tmpfs -o size=4k tmpfs disk; then
        skip "a full file system, $run" "cannot mount a tmpfs here"
        continue
    fi
    prefill disk/out.txt "$room"
    cp disk/out.txt prefilled.txt
    printf '%bdisk/out.txt\n' "$answers" | "$program" >console.txt
    check_limited "a full file system, $run" disk/out.txt $? "$clean"
    # With room again, the next line starts a line of its own.
    cp disk/out.txt before.txt
    mount -o remount,size=64k disk
    printf '10\n3\n3\ndisk/out.txt\n' | "$program" >/dev/null
    expect_file "a full file system, $run, then room again" disk/out.txt "$(cat before.txt)
$results_10_3"
    umount disk
done <<EOF_RUNS
base 16|16\n1\n23\n|$scratch/results_16.txt|$half
base 10|10\n1\n7\n|$scratch/results_10.txt|$((before_7 + 21))
EOF_RUNS

fresh_dir
mkfifo out.fifo
run_case "a FIFO without a reader" $'10\n3\n3\nout.fifo\n' "$(all_prompts 3)$results_10_3"

# The reader fills the FIFO itself, so that the first line waits for room, and then goes away.
fresh_dir
mkfifo out.fifo
(exec 3<>out.fifo && head -c 65536 /dev/zero >&3 && touch full && sleep 1) &
until [ -e full ]; do sleep 0.05; done
run_case "a FIFO whose reader goes away" $'10\n3\n3\nout.fifo\n' "$(all_prompts 3)$results_10_3"
wait

# The name is not held whole: it would take 300 MB against a limit of 64 MB.
fresh_dir
if ! printf '1\n' | (ulimit -v 65536 && exec "$program") >/dev/null 2>&1; then
    skip "a 300 MB name under a memory limit" "the program cannot run under a limit of its address space"
else
    { printf '10\n3\n3\n'; head -c 300000000 /dev/zero | tr '\0' n; echo; } | (ulimit -v 65536 && exec "$program") >console.txt
    status=$?
    if [ "$status" -eq 0 ] && cmp -s console.txt <(printf '%s' "$(all_prompts 3)$results_10_3"); then
        pass
    else
        fail "a 300 MB name under a memory limit" "status $status"
    fi
fi

# --- the first prompt is there before any answer is sent
fresh_dir
coproc dialogue { "$program"; }
# bash drops the coprocess's descriptors once it ends, so keep copies.
pid=$dialogue_PID
exec {from_program}<&"${dialogue[0]}" {to_program}>&"${dialogue[1]}"
prompt=''
IFS= read -r -t 10 -N ${#base_prompt} prompt <&"$from_program"
printf '10\n3\n3\n\n' >&"$to_program"
exec {to_program}>&- {dialogue[1]}>&-
rest=$(cat <&"$from_program")
exec {from_program}<&-
wait "$pid"
if [ "$prompt" = "$base_prompt" ] && [ "$rest" = "${first_prompt}$(last_prompt 3)$name_prompt${results_10_3%$'\n'}" ]; then
    pass
else
    fail "first prompt before any input" "read '$prompt', then '$rest'"
fi

finish
