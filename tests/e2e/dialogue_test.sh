#!/usr/bin/env bash
# Whole dialogues piped into the built program: standard output compared byte for byte, the exit
# status checked, output files compared after the run. Each case runs in a fresh directory.
# Usage: dialogue_test.sh PROGRAM
set -u
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
passed=0
failed=0

# Piped answers are not echoed, so the prompts run together on one line.
base_prompt='enter the number base (2 to 36) : '
first_prompt='enter the number of digits to start with (1 to 99) : '
last_prompt() { printf 'enter the number of digits to end with (%s to 99) : ' "$1"; }
name_prompt='enter output file name or <Enter> for console : '
all_prompts() { printf '%s%s%s%s' "$base_prompt" "$first_prompt" "$(last_prompt "$1")" "$name_prompt"; }

fresh_dir() { cd "$(mktemp -d "$scratch/case.XXXX")" || exit 2; }

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); printf 'FAILED: %s\n' "$1"; shift; printf '  %s\n' "$@"; }

# run_case NAME INPUT EXPECTED_STDOUT [EXPECTED_STATUS]: runs in the current directory.
run_case() {
    local name=$1 input=$2 expected=$3 want_status=${4:-0} status
    printf '%s' "$input" | "$program" >stdout.txt
    status=$?
    if [ "$status" -ne "$want_status" ]; then
        fail "$name" "status $status, expected $want_status"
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

long_name=$(printf 'n%.0s' {1..200}).txt
expect "a long name is used whole" $'10\n3\n3\n'"$long_name"$'\n' "$(all_prompts 3)"
expect_file "a long name is used whole" "$long_name" "$results_10_3"

expect "a name with blanks" $'10\n3\n3\n my file \n' "$(all_prompts 3)"
expect_file "a name with blanks" " my file " "$results_10_3"

expect "a missing directory sends lines to the console" $'10\n3\n3\nmissing/out.txt\n' "$(all_prompts 3)$results_10_3"
fresh_dir
mkdir folder
run_case "a directory sends lines to the console" $'10\n3\n3\nfolder\n' "$(all_prompts 3)$results_10_3"

# --- standard output that cannot be written: lost lines are not reported as success
fresh_dir
printf '10\n3\n3\n\n' | "$program" >/dev/full
status=$?
if [ "$status" -eq 1 ]; then pass; else fail "standard output on /dev/full" "status $status, expected 1"; fi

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

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
