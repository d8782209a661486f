#!/usr/bin/env bash
# The b-file writer on the program's own output for the published complete lists of bases 2 to
# 10, against b-files built here with bc; large numbers against bc; every way the program and the
# parallel search tool write their lines; and the lines and arguments it refuses.
# Usage: bfile_test.sh BFILE PROGRAM WORKER TOOL
narcissistic=$(realpath "$2")
worker=$(realpath "$3")
tool=$(realpath "$4")
data=$(realpath "$(dirname "$0")/../data")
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

# --- numbers far past 64 bits, in bases with letters, against bc
console 36 1 10 | "$bfile" 36 >out.txt 2>errors.txt
console 36 1 10 | grep -v -e '^enter' -e '^number' | sed 's/./&;/g' |
    awk -F';' '{ e = 0; for (i = 1; i < NF; ++i) e = "(" e ")*36+" index("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", $i) - 1; print e }' |
    bc | sort -n | awk '{ print NR, $0 }' >expected.txt
check "base 36 to 10 digits" $? 0 out.txt expected.txt

z99=$(printf 'Z%.0s' {1..99})
ones99=$(printf '1%.0s' {1..99})
one_then_zeros=1$(printf '0%.0s' {1..98})
while IFS='|' read -r base numeral value; do
    printf '%s\n' "$numeral" | "$bfile" "$base" >out.txt 2>errors.txt
    check "base $base, ${numeral:0:12}... (${#numeral} digits)" $? 0 out.txt <(printf '1 %s\n' "$(bc <<<"$value")")
done <<EOF_CASES
36|$z99|36^99-1
36|$one_then_zeros|36^98
10|$one_then_zeros|10^98
2|$ones99|2^99-1
EOF_CASES

# In base 10 each number is its own decimal: zeros across the nine-digit limbs, and the order.
printf '%s\n' 1000000000000000000 999999999 1000000001 100000000200000000030 1000000000 >numbers.txt
sort -n numbers.txt | awk '{ print NR, $0 }' >expected.txt
"$bfile" 10 <numbers.txt >out.txt 2>errors.txt
check "base 10 numbers across limbs, in order" $? 0 out.txt expected.txt

# --- lines that are no number of the base: status 1, the line named, nothing on standard output
too_long=$(printf '1%.0s' {1..100})
while IFS='|' read -r name base input line_number; do
    printf '%b' "$input" | "$bfile" "$base" >out.txt 2>errors.txt
    status=$?
    bad_line=$(printf '%b' "$input" | sed -n "${line_number}p")
    if [ "$status" -ne 1 ] || [ -s out.txt ]; then
        fail "refused: $name" "status $status, standard output: $(head -c 200 out.txt)"
    elif ! grep -qF "line $line_number " errors.txt || ! grep -qF -- "$bad_line" errors.txt; then
        fail "refused: $name" "the message does not name line $line_number, '$bad_line'" "$(cat errors.txt)"
    else
        pass
    fi
done <<EOF_CASES
a digit past the base|10|153\n1A3\n370\n|2
the base itself as a digit|2|1\n10\n2\n|3
lower case|16|B8D2\nb8d2\n|2
a letter past Z|36|ZZ\nZ_\n|2
a blank after the number|10|153 \n|1
a blank before the number|10|number of digits :  3\n 153\n|2
a sign|10|+153\n|1
a carriage return|10|153\r\n370\r\n|1
a leading zero|10|0153\n|1
zero|10|0\n|1
100 digits|10|$too_long\n|1
a comment|10|# base 10\n153\n|1
a header of three digits|10|number of digits : 100\n|1
a prompt not at the start of its line|10| enter the number base (2 to 36) : 10\n|1
a bad line after good ones|10|$(console 10 1 39 | sed 's/$/\\n/' | tr -d '\n')x\n|$(($(console 10 1 39 | wc -l) + 1))
EOF_CASES

# --- bad arguments: a usage message that names the argument, status 2
for arguments in "" "1" "37" "ten" "+10" "-1" "0x10" "10.0" "99999" "10 10" "10 x"; do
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

console 10 1 5 | "$bfile" 10 >/dev/full 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ -s errors.txt ]; then pass; else fail "a full standard output fails" "status $status"; fi

finish
