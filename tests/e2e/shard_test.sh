#!/usr/bin/env bash
# The shard worker against the program: the outputs of shards 1 to SHARDS, one after the other,
# are byte for byte what the program writes for that digit count alone, for every SHARDS; --last
# is where the program stops; bad arguments and a failing standard output; no status line's code
# in the worker.
# Usage: shard_test.sh PROGRAM WORKER
worker=$(realpath "$2")
source "$(dirname "$0")/harness.sh"

# alone BASE COUNT: what the program writes for that digit count alone, without its prompts.
alone() { printf '%s\n%s\n%s\n\n' "$1" "$2" "$2" | "$program" | sed '1s/^.*<Enter> for console : //'; }

# shards_in_turn BASE COUNT SHARDS: the outputs of shards 1 to SHARDS, one after the other; fails
# when a shard does.
shards_in_turn() {
    local shard
    for ((shard = 1; shard <= $3; ++shard)); do "$worker" "$1" "$2" "$shard" "$3" || return; done
}

# --- the concatenation property. The counts: numbers found, a header alone, and 64 shards where a
# count has fewer prefixes than that (base 2 has 3 multisets of 2 digits, base 3 has 36 of 7).
while read -r base count shard_counts; do
    alone "$base" "$count" >expected.txt
    for shards in $shard_counts; do
        shards_in_turn "$base" "$count" "$shards" >shards.txt 2>errors.txt
        check "base $base, $count digits, $shards shards" $? 0 shards.txt expected.txt
    done
done <<'EOF'
2 1 1 2 7
2 2 1 2 64
3 7 1 2 7 64
10 3 1 2 7 64
10 39 1 2 7 64
10 60 1 7
12 30 1 7
16 12 1 2 7 64
25 8 1 2 7
36 7 1 2 7 64
EOF

# --- --sealed: the same lines, then the seal, which names the shard, counts them and hashes their
# bytes and then its own words (FNV-1a of 64 bits, here computed by a loop that shares nothing with
# the worker).
fnv1a64() {
    local hash=14695981039346656037 byte
    while read -r byte; do hash=$(((hash ^ byte) * 1099511628211)); done < <(od -An -v -tu1 -w1 "$1")
    printf '%016x' "$hash"
}
while read -r base count shard shards; do
    "$worker" "$base" "$count" "$shard" "$shards" >expected.txt
    "$worker" --sealed "$base" "$count" "$shard" "$shards" >sealed.txt 2>errors.txt
    status=$?
    words="base $base digits $count shard $shard of $shards lines $(wc -l <expected.txt)"
    seal="#sealed format 3 $words fnv1a64 $(fnv1a64 <(cat expected.txt && printf '%s' "$words"))"
    if [ "$status" -eq 0 ] && cmp -s <(head -n -1 sealed.txt) expected.txt && [ "$(tail -n 1 sealed.txt)" = "$seal" ]; then
        pass
    else
        fail "--sealed $base $count $shard $shards: the lines, then their seal" "status $status" "$(tail -n 1 sealed.txt)" "$seal"
    fi
done <<'EOF'
10 3 1 2
10 39 2 2
10 60 1 1
EOF

# --- -h and --help print the usage on standard output, --version the name and version
for option in -h --help; do
    "$worker" "$option" >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 0 ] && grep -q '^usage: narcissistic-shard' out.txt && [ ! -s errors.txt ]; then
        pass
    else
        fail "$option prints the usage" "status $status"
    fi
done
version=$(sed -n 's/.*narcissistic_version = "\(.*\)";/\1/p' "$(dirname "$0")/../../common/version.hpp")
if [ "$("$worker" --version)" = "narcissistic-shard $version" ]; then pass; else fail "--version prints the name and version"; fi

# --- past the program's 99 digits, where only the worker goes: shards in turn against one shard.
while read -r base count shard_counts; do
    "$worker" "$base" "$count" 1 1 >expected.txt
    for shards in $shard_counts; do
        shards_in_turn "$base" "$count" "$shards" >shards.txt 2>errors.txt
        check "base $base, $count digits, $shards shards" $? 0 shards.txt expected.txt
    done
done <<'EOF'
16 106 2 7
17 120 3 64
EOF

# --- --last: the last count a base can reach, where the program writes its last header when it
# is within the program's 99 digits; the worker searches that count and refuses the next.
for base in 2 3 7 10 11 14; do
    last=$("$worker" --last "$base")
    headers=$(printf '%s\n%s\n99\n\n' "$base" "$last" | "$program" | grep -c 'number of digits')
    if [ "$headers" = 1 ]; then pass; else fail "--last $base is where the program stops" "it printed '$last'"; fi
done
while read -r base last; do
    printed=$("$worker" --last "$base")
    "$worker" "$base" "$last" 1 1 >out.txt 2>errors.txt
    status=$?
    printf 'number of digits : %d\n' "$last" >expected.txt
    if [ "$printed" = "$last" ] && [ "$status" = 0 ] && cmp -s out.txt expected.txt; then
        pass
    else
        fail "--last $base is $last, which the worker searches" "it printed '$printed', status $status"
    fi
    "$worker" "$base" $((last + 1)) 1 1 >out.txt 2>errors.txt
    status=$?
    if [ "$status" = 2 ] && [ ! -s out.txt ] && grep -q "DIGITS .* from 1 to $last, not '$((last + 1))'" errors.txt; then
        pass
    else
        fail "base $base refuses $((last + 1)) digits, naming $last" "status $status" "$(cat errors.txt)"
    fi
done <<'EOF'
10 60
15 106
16 116
36 333
EOF

# --- bad arguments: status 2, a message naming the argument, nothing on standard output
while IFS='|' read -r arguments named; do
    # shellcheck disable=SC2086
    "$worker" $arguments >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 2 ] && [ ! -s out.txt ] && grep -q -- "$named" errors.txt; then
        pass
    else
        fail "refused: '$arguments'" "status $status" "$(cat errors.txt)"
    fi
done <<'EOF'
|usage
10 3 1|wants BASE DIGITS SHARD SHARDS, not 3
10 3 1 1 1|wants BASE DIGITS SHARD SHARDS, not 5
--last|usage
1 3 1 1|BASE .* not '1'
37 3 1 1|BASE .* not '37'
+10 3 1 1|BASE .* not '+10'
0x10 3 1 1|BASE .* not '0x10'
10 0 1 1|DIGITS .* not '0'
10 100 1 1|DIGITS .* not '100'
10 3 0 1|SHARD .* not '0'
10 3 3 2|SHARD .* from 1 to 2, not '3'
10 3 1 0|SHARDS .* not '0'
10 3 1 4097|SHARDS .* not '4097'
10 3 1 99999999999999999999|SHARDS .* not '99999999999999999999'
10 3 1 7x|SHARDS .* not '7x'
--last 37|BASE .* not '37'
--plan|usage
--plan 10 1|usage
--plan 1 1 5|BASE .* not '1'
--plan 10 0 5|FIRST .* not '0'
--plan 10 61 70|FIRST .* from 1 to 60, not '61'
--plan 10 5 4|LAST .* from 5 to .*, not '4'
--plan -s 0 10 1 5|SHARDS .* not '0'
--plan -s 4097 10 1 5|SHARDS .* not '4097'
--plan -m x 10 1 5|MIN_SECONDS .* not 'x'
--plan -c 0 10 1 5|CORES .* not '0'
--plan -q 1 10 1 5|unknown option '-q'
--plan 17 80 80 -m 4|'-m' comes after the operands
10 3 1 1 --sealed|'--sealed' comes after the operands
--first 10|usage
--sealed 10 3 1|usage
--sealed|usage
EOF

# --- --plan: a line "DIGITS SHARDS SECONDS" per count, up to the base's last count.
plan=$("$worker" --plan 16 100 999 2>errors.txt)
if [ "$(cut -d ' ' -f 1 <<<"$plan" | tr '\n' ' ')" = "$(seq -s ' ' 100 116) " ] &&
    ! grep -Evq '^[0-9]+ [0-9]+ [0-9]+\.[0-9]{3}$' <<<"$plan"; then
    pass
else
    fail "--plan 16 100 999 lists the counts 100 to 116" "$plan" "$(cat errors.txt)"
fi
shards=$("$worker" --plan -m 5 -s 9 20 30 35 | cut -d ' ' -f 2 | tr '\n' ' ')
if [ "$shards" = "9 9 9 9 9 9 " ]; then pass; else fail "--plan -s 9 cuts every count into 9 shards" "$shards"; fi
# One count alone is cut into 300 shards, a third of 1 % each, also for 2 cores, but for 20 cores
# into 1000, each 2 % of its wall time there.
shards=$(for cores in "" "-c 2" "-c 20"; do "$worker" --plan $cores 17 80 80 | cut -d ' ' -f 2; done | tr '\n' ' ')
if [ "$shards" = "300 300 1000 " ]; then pass; else fail "--plan -c 20 cuts a count into 1000 shards" "$shards"; fi

# --- a standard output that fails: a message and status 1
for arguments in "10 3 1 1" "--last 10" "--plan 10 1 60"; do
    # shellcheck disable=SC2086
    "$worker" $arguments >/dev/full 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && grep -q 'cannot write to standard output' errors.txt; then
        pass
    else
        fail "$arguments to a full device" "status $status" "$(cat errors.txt)"
    fi
done

# --- the worker draws no status line, so none of its code, nor its signal handlers, is linked in.
if ! command -v nm >/dev/null; then
    skip "no status line's symbol in the worker" "no nm"
elif ! nm -C "$worker" >symbols.txt 2>errors.txt || ! grep -q ' main$' symbols.txt; then
    skip "no status line's symbol in the worker" "its symbols cannot be read"
elif grep -e StatusLine -e erase_and_ symbols.txt >status_symbols.txt; then
    fail "no status line's symbol in the worker" "$(head -n 5 status_symbols.txt)"
else
    pass
fi

finish
