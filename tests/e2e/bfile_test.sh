#!/usr/bin/env bash
# The b-file writer on the program's own output for the published complete lists of bases 2 to
# 10, against b-files built here with bc; large numbers against bc; every way the program and the
# parallel search tool write their lines; the lines it refuses, numbers that are not narcissistic
# and lines of any length among them; and its arguments.
# Usage: bfile_test.sh BFILE PROGRAM WORKER TOOL
narcissistic=$(realpath "$2")
worker=$(realpath "$3")
tool=$(realpath "$4")
data=$(realpath "$(dirname "$0")/../data")
version_header=$(realpath "$(dirname "$0")/../../common/version.hpp")
source "$(dirname "$0")/harness.sh"
bfile=$program
export PARALLEL_HOME=$scratch/parallel_home BC_LINE_LENGTH=0

# console BASE FIRST LAST: what the program writes to the console, prompts and all.
console() { printf '%s\n%s\n%s\n\n' "$@" | "$narcissistic"; }

# bfile_of_list BASE FILE: the b-file of a published list, one base-BASE number a line after its
# comment lines, converted by bc and sorted by sort.
bfile_of_list() {
    grep -v '^#' "$2" | sed "s/^/ibase=$1; /" | bc | sort -n | awk '{ print NR, $0 }'
}

# --- the published complete lists: the whole base searched, on the console
for data_file in "$data"/base-*.txt; do
    base=$((10#$(basename "$data_file" .txt | cut -d- -f2)))
    bfile_of_list "$base" "$data_file" >expected.txt
    console "$base" 1 99 | "$bfile" "$base" >out.txt 2>errors.txt
    check "base $base whole, from the console" $? 0 out.txt expected.txt
done

# --- the other ways the lines come: all give the b-file of base 10
bfile_of_list 10 "$data/base-10.txt" >expected.txt
printf '10\n1\n60\nfile.txt\n' | "$narcissistic" >/dev/null
"$bfile" 10 <file.txt >out.txt 2>errors.txt
check "base 10 from an output file" $? 0 out.txt expected.txt

NARCISSISTIC_SHARD=$worker "$tool" -j 4 10 1 60 | "$bfile" 10 >out.txt 2>errors.txt
check "base 10 from the parallel search tool" $? 0 out.txt expected.txt

{ console 10 1 40; console 10 30 60; cat file.txt; } | "$bfile" 10 >out.txt 2>errors.txt
check "runs that overlap list each number once" $? 0 out.txt expected.txt

# Copied from a terminal, each prompt line ends in the answer typed.
"$bfile" 10 >out.txt 2>errors.txt <<'EOF_SESSION'
enter the number base (2 to 36) : 10
enter the number of digits to start with (1 to 99) : 3
enter the number of digits to end with (3 to 99) : 3
enter output file name or <Enter> for console :
number of digits :  3
153
370
371
407
EOF_SESSION
check "a session copied from a terminal" $? 0 out.txt <(printf '1 153\n2 370\n3 371\n4 407\n')

printf '153\n' | "$bfile" 00010 >out.txt 2>errors.txt
check "a base with leading zeros is decimal" $? 0 out.txt <(printf '1 153\n')

printf '' | "$bfile" 10 >out.txt 2>errors.txt
check "no input, an empty b-file" $? 0 out.txt /dev/null

printf 'number of digits :  3\n407\n153' | "$bfile" 10 >out.txt 2>errors.txt
check "a last line without its line end" $? 0 out.txt <(printf '1 153\n2 407\n')

# The parallel search tool goes on past 99 digits, to the last digit count a base can have.
printf 'number of digits : 99\nnumber of digits : 100\nnumber of digits : 116\n' | "$bfile" 16 >out.txt 2>errors.txt
check "headers to the base's last digit count, past 99" $? 0 out.txt /dev/null

# --- numbers far past 64 bits, in bases with letters, against bc
console 36 1 10 | "$bfile" 36 >out.txt 2>errors.txt
console 36 1 10 | grep -v -e '^enter' -e '^number' | sed 's/./&;/g' |
    awk -F';' '{ e = 0; for (i = 1; i < NF; ++i) e = "(" e ")*36+" index("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", $i) - 1; print e }' |
    bc | sort -n | awk '{ print NR, $0 }' >expected.txt
check "base 36 to 10 digits" $? 0 out.txt expected.txt

# --- lines refused: status 1, nothing on standard output, and one line on standard error naming
# the line by its number and its text, a long one by its first 60 characters and "...", every
# byte that is no printable character as \xHH

# escaped TEXT: TEXT as the message shows it.
escaped() {
    local LC_ALL=C i byte
    for ((i = 0; i < ${#1}; i++)); do
        byte=${1:i:1}
        if [[ $byte == [[:print:]] && $byte != "\\" ]]; then printf '%s' "$byte"; else printf '\\x%02x' "'$byte"; fi
    done
}

# refused NAME BASE LINE_NUMBER: runs the b-file writer on in.txt and checks that it refuses line
# LINE_NUMBER.
refused() {
    "$bfile" "$2" <in.txt >out.txt 2>errors.txt
    local status=$? bad_line shown
    bad_line=$(sed -n "$3p" in.txt)
    shown=$(escaped "${bad_line:0:60}")
    [ ${#bad_line} -le 60 ] || shown+=...
    if [ "$status" -ne 1 ] || [ -s out.txt ]; then
        fail "refused: $1" "status $status, standard output: $(head -c 200 out.txt)"
    elif [ "$(wc -l <errors.txt)" -ne 1 ] || ! grep -qF "line $3 " errors.txt || ! grep -qF -- "'$shown'" errors.txt
    then
        fail "refused: $1" "the message does not name line $3, '$shown'" "$(cat errors.txt)"
    else
        pass
    fi
}

# Lines that are no number of the base, or that are longer than any number of the base can be
# (60 digits in base 10, 333 in base 36).
too_long=$(printf '1%.0s' {1..100})
while IFS='|' read -r name base input line_number; do
    printf '%b' "$input" >in.txt
    refused "$name" "$base" "$line_number"
done <<EOF_CASES
a digit past the base|10|153\n1A3\n370\n|2
the base itself as a digit|2|1\n2\n|2
lower case|16|B8D2\nb8d2\n|2
a letter past Z|36|Z\nZ_\n|2
a blank after the number|10|153 \n|1
a blank before the number|10|number of digits :  3\n 153\n|2
a sign|10|+153\n|1
a carriage return|10|153\r\n370\r\n|1
bytes of a binary file|10|153\n\033[2J\001\\\\x\177\n|2
a leading zero|10|0153\n|1
zero|10|0\n|1
100 digits|10|$too_long\n|1
61 digits|10|${too_long:0:61}\n|1
99 digits of base 2|2|${too_long:0:99}\n|1
334 digits|36|$(printf 'Z%.0s' {1..334})\n|1
a line longer than any read whole|10|153\n$(printf '1%.0s' {1..5000})\n370\n|2
a long line that is no number|10|$(printf 'x%.0s' {1..5000})\n|1
a comment|10|# base 10\n153\n|1
a header of three digits|10|number of digits : 100\n|1
a header past the base's last digit count|16|number of digits : 117\n|1
a prompt not at the start of its line|10| enter the number base (2 to 36) : 10\n|1
a bad line after good ones|10|$(console 10 1 39 | sed 's/$/\\n/' | tr -d '\n')x\n|$(($(console 10 1 39 | wc -l) + 1))
EOF_CASES

# Numbers of the base that are not the sum of their n digits each to the power n, past 99 digits
# too: none is known there, so these only show that such a number is read and checked.
while IFS='|' read -r name base input line_number; do
    printf '%b' "$input" >in.txt
    refused "not narcissistic: $name" "$base" "$line_number"
done <<EOF_CASES
next to one|10|153\n154\n|2
two digits of base 2|2|1\n10\n|2
the digits of one in another order, the same sum|16|B8D2\n2D8B\n|2
next to one of 39 digits|10|115132219018763992565095597973971522401\n115132219018763992565095597973971522402\n|2
99 digits|36|$(printf 'Z%.0s' {1..99})\n|1
150 digits|36|$(printf 'Z%.0s' {1..150})\n|1
the last digit count of base 16|16|1$(printf '0%.0s' {1..115})\n|1
333 digits|36|$(printf 'Z%.0s' {1..333})\n|1
EOF_CASES

# A NUL byte, which no shell variable holds, is shown as \x00 too.
printf '153\n37\00000\n' | "$bfile" 10 >out.txt 2>errors.txt
if [ $? -eq 1 ] && grep -qxF "narcissistic-bfile: line 2 is not a number of base 10: '37\x0000'" errors.txt; then
    pass
else
    fail "refused: a NUL byte is shown escaped" "$(od -c errors.txt | head -n 5)"
fi

# The numbers of one base read as those of another: the first with two digits is refused.
while read -r list_base digits base; do
    console "$list_base" 1 "$digits" >in.txt
    refused "base $list_base's numbers read as base $base's" "$base" "$(grep -n -m 1 '^[0-9A-Z][0-9A-Z]' in.txt | cut -d: -f1)"
done <<EOF_CASES
13 10 14
10 8 11
9 8 10
16 8 17
35 6 36
3 7 4
EOF_CASES

# A line of a gigabyte is refused as soon as it is read past the longest number, with a short
# message; a prompt line as long, with a long answer in it, is skipped. Neither is held whole.
if [ -x /usr/bin/time ]; then
    head -c 1000000000 /dev/zero | tr '\0' 1 | /usr/bin/time -f %M -o rss.txt "$bfile" 10 >out.txt 2>errors.txt
    status=$?
    # The most memory the process held, in KiB, on the last line after any note of the status.
    rss=$(tail -n 1 rss.txt)
    if [ "$status" -ne 1 ] || [ -s out.txt ] || [ "$(wc -c <errors.txt)" -gt 200 ] || [ "$rss" -gt 100000 ]; then
        fail "refused: a line of a gigabyte" "status $status, $rss KiB" "$(head -c 300 errors.txt)"
    else
        pass
    fi
    { printf 'enter output file name or <Enter> for console : '; head -c 300000000 /dev/zero | tr '\0' x;
      printf '\nnumber of digits :  3\n153\n'; } | /usr/bin/time -f %M -o rss.txt "$bfile" 10 >out.txt 2>errors.txt
    check "a prompt line of 300 MB" $? 0 out.txt <(printf '1 153\n')
    rss=$(tail -n 1 rss.txt)
    [ "$rss" -le 100000 ] || fail "a prompt line of 300 MB is not held" "$rss KiB"
else
    skip "lines of hundreds of megabytes" "no /usr/bin/time to measure the memory"
fi

# --- bad arguments: a usage message that names the argument, status 2
for arguments in "" "1" "37" "ten" "+10" "-1" "0x10" "10.0" "99999" "10 10" "10 x" "-h" "--help 10" "10 --version"; do
    # shellcheck disable=SC2086
    printf '153\n' | "$bfile" $arguments >out.txt 2>errors.txt
    status=$?
    named=${arguments##* }
    if [ "$status" -ne 2 ] || [ -s out.txt ] || ! grep -q '^usage: ' errors.txt; then
        fail "refused: arguments '$arguments'" "status $status" "$(cat errors.txt)"
    elif [ -n "$named" ] && ! grep -qF -- "'$named'" errors.txt; then
        fail "refused: arguments '$arguments'" "the message does not name '$named'" "$(cat errors.txt)"
    else
        pass
    fi
done
"$bfile" '' </dev/null >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 2 ] && grep -q '^usage: ' errors.txt; then pass; else fail "refused: an empty argument" "status $status"; fi

# --- --help and --version: on standard output, status 0
"$bfile" --help >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && [ ! -s errors.txt ] && grep -q "^usage: narcissistic-bfile BASE$" out.txt; then
    pass
else
    fail "--help" "status $status" "$(cat out.txt errors.txt)"
fi
version=$(sed -n 's/.*narcissistic_version = "\(.*\)";/\1/p' "$version_header")
"$bfile" --version >out.txt 2>errors.txt
check "--version" $? 0 out.txt <(printf 'narcissistic-bfile %s\n' "$version")

console 10 1 5 | "$bfile" 10 >/dev/full 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ -s errors.txt ]; then pass; else fail "a full standard output fails" "status $status"; fi

finish
