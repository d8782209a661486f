#!/usr/bin/env bash
# The merge of a work directory's sealed shards against one run of the program: whole counts in
# order, from where its last merge ended, and never twice; every missing shard named; no shard
# used that is not the worker's own and whole, nothing opened through a link; FILE's rules: a
# FIFO never waited on, lines of others left alone (also when written during an append), a full
# disk in FILE or in the work directory leaving a record that a merge with room again completes,
# every temporary synced before its rename.
# Usage: merge_test.sh PROGRAM WORKER MERGE
worker=$(realpath "$2")
merge=$(realpath "$3")
version_header=$(realpath "$(dirname "$0")/../../common/version.hpp")
source "$(dirname "$0")/harness.sh"

# one_run BASE FIRST LAST: what one run of the program writes, without its prompts.
one_run() { printf '%s\n%s\n%s\n\n' "$@" | "$program" | sed '1s/^.*<Enter> for console : //'; }
one_run 10 1 12 >base10.txt

# work_dir DIR [SKIPPED...]: a work directory of base 10, counts 1 to 12, three shards each, with
# every shard finished but those named COUNT.SHARD.
work_dir() {
    local dir=$1 count shard
    shift
    mkdir -p "$dir/shards"
    { echo "base 10 made by the test"; for count in {1..12}; do echo "$count 3 0.001"; done; } >"$dir/plan"
    for count in {1..12}; do
        for shard in 1 2 3; do
            [[ " $* " == *" $count.$shard "* ]] ||
                "$worker" --sealed 10 "$count" "$shard" 3 >"$dir/shards/$count.$shard"
        done
    done
}
# before COUNT: the lines of base10.txt before the header of COUNT digits.
before() { sed "/^number of digits : *$1\$/,\$d" base10.txt; }

# --- the whole plan, then a second merge that adds nothing; FILE's names as the program takes them
work_dir whole
"$merge" whole out.txt 2>errors.txt
check "the whole plan, appended to a new file" $? 0 out.txt base10.txt
"$merge" whole out.txt 2>errors.txt
check "a second merge adds nothing" $? 0 out.txt base10.txt
echo 'a line already there' | tee appended.txt >expected.txt
cat base10.txt >>expected.txt
work_dir appended_dir
"$merge" appended_dir appended.txt 2>errors.txt
check "appended after what FILE holds" $? 0 appended.txt expected.txt
for name in /dev/stdout $'ends in a line end\n' ' with blanks ' '-starts-with-a-dash'; do
    rm -rf named
    work_dir named
    if [ "$name" = /dev/stdout ]; then
        "$merge" named /dev/stdout >out.txt 2>errors.txt
        check "/dev/stdout as FILE" $? 0 out.txt base10.txt
    else
        "$merge" named "$name" 2>errors.txt
        check "FILE named '$name'" $? 0 "./$name" base10.txt
        rm -f -- "$name"
    fi
done
rm -rf named
work_dir named
"$merge" named 2>errors.txt | cat >out.txt
check "no FILE: standard output, a pipe" "${PIPESTATUS[0]}" 0 out.txt base10.txt

# --- missing shards: the counts before the first gap, every missing shard named, and the rest
# once they are there
work_dir gaps 5.2 7.1 7.3 9.2
before 5 >expected.txt
"$merge" gaps out_gaps.txt 2>errors.txt
check "the counts before the first missing shard" $? 1 out_gaps.txt expected.txt
expected_messages="narcissistic-merge: 5 digits: 1 of 3 shards missing: 2
narcissistic-merge: 7 digits: 2 of 3 shards missing: 1 3
narcissistic-merge: 9 digits: 1 of 3 shards missing: 2
narcissistic-merge: digit counts not done: 5 6 7 8 9 10 11 12"
[ "$(cat errors.txt)" = "$expected_messages" ] || fail "every missing shard and every count not in FILE is named" "$(cat errors.txt)"
printf '5 2 3\n7 1 3\n7 3 3\n9 2 3\n' >expected.txt
"$merge" --missing gaps >out.txt 2>errors.txt
check "--missing lists the shards still to search" $? 0 out.txt expected.txt
for shard in 5.2 7.1 7.3 9.2; do "$worker" --sealed 10 "${shard%.*}" "${shard#*.}" 3 >"gaps/shards/$shard"; done
"$merge" gaps out_gaps.txt 2>errors.txt
check "the rest once the missing shards are there" $? 0 out_gaps.txt base10.txt

# --- shard files that are not the worker's own and whole are named and left out, and a link is
# never followed: each stands for shard 6.2, so FILE ends before 6 digits.
"$worker" --sealed 10 6 2 3 >real.txt
cp real.txt outside.txt
before 6 >before6.txt
while IFS='|' read -r what make; do
    rm -rf bad
    work_dir bad 6.2
    (cd bad/shards && eval "$make")
    timeout 10 "$merge" bad out_bad.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && cmp -s out_bad.txt before6.txt && grep -q "'bad/shards/6.2' is left out" errors.txt &&
        grep -q '6 digits: 1 of 3 shards missing: 2$' errors.txt && cmp -s outside.txt real.txt; then
        pass
    else
        fail "a shard file $what is left out" "status $status" "$(cat errors.txt)"
    fi
    rm -f out_bad.txt
done <<'CASES'
without a seal|"$worker" 10 6 2 3 >6.2
cut short|head -c -20 ../../real.txt >6.2
grown by a line|{ cat ../../real.txt; echo 1234; } >6.2
with a line changed|sed 's/^[0-9]*$/548833/' ../../real.txt >6.2
of another shard|"$worker" --sealed 10 6 3 3 >6.2
of another base|"$worker" --sealed 11 6 2 3 >6.2
a symbolic link to a whole shard|ln -s ../../outside.txt 6.2
a FIFO|mkfifo 6.2
a directory|mkdir 6.2
CASES
# A shard relabelled in its seal as another of its count, the seal's hash left as it was: left out
# by the merge, and by collect when it comes with the jobs' output, so that no line goes in twice.
work_dir relabelled 3.3
sed 's/ shard 2 of 3 / shard 3 of 3 /' relabelled/shards/3.2 >relabelled/shards/3.3
before 3 >before3.txt
"$merge" relabelled out_relabelled.txt 2>errors.txt
check "a shard relabelled in its seal is left out" $? 1 out_relabelled.txt before3.txt
grep -q "'relabelled/shards/3.3' is left out: its lines do not match its seal" errors.txt ||
    fail "the merge names the relabelled shard" "$(cat errors.txt)"
rm -rf relabelled
work_dir relabelled 3.3
mv relabelled/shards/3.2 shard_3.2.txt
{ cat shard_3.2.txt; sed 's/ shard 2 of 3 / shard 3 of 3 /' shard_3.2.txt; } |
    "$NARCISSISTIC_RUN" collect relabelled out_collected.txt 2>errors.txt
check "a shard relabelled in its seal is left out by collect" $? 1 out_collected.txt before3.txt
rm -rf relabelled shard_3.2.txt
# With its standard input closed, collect reads nothing: no file it opens takes the place of it.
work_dir closed_input
"$NARCISSISTIC_RUN" collect closed_input closed.txt <&- 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && cmp -s closed.txt base10.txt && grep -q "cannot read the jobs' output: Bad file descriptor" errors.txt; then
    pass
else
    fail "collect with its standard input closed reads nothing" "status $status" "$(cat errors.txt)"
fi

# A link in place of shards/ or of the plan: the directory is refused.
for planted in shards plan; do
    rm -rf bad
    work_dir bad
    mv "bad/$planted" "real_$planted"
    ln -s "../real_$planted" "bad/$planted"
    "$merge" bad out_bad.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && [ ! -s out_bad.txt ]; then pass; else fail "$planted as a symbolic link is not followed" "status $status"; fi
    rm -rf "real_$planted" out_bad.txt
done

# --- FILE a FIFO: never waited on when nothing reads it; written when something does
work_dir fifo_dir
mkfifo fifo
timeout 10 "$merge" fifo_dir fifo 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && grep -q "'fifo'.*nothing reads" errors.txt; then
    pass
else
    fail "a FIFO that nothing reads is refused at once" "status $status" "$(cat errors.txt)"
fi
cat fifo >out.txt &
reader=$!
# The reader waits in the FIFO's open before the merge starts.
reading() { [ "$(cat "/proc/$reader/wchan" 2>/dev/null)" = wait_for_partner ]; }
within 100 reading
timeout 10 "$merge" fifo_dir fifo 2>errors.txt
status=$?
wait "$reader"
check "a FIFO with a reader gets the lines" "$status" 0 out.txt base10.txt

# --- lines that another program appended are left alone, and nothing more is written
work_dir others 8.1
"$merge" others others.txt 2>/dev/null
echo 'a line of another program' >>others.txt
"$worker" --sealed 10 8 1 3 >others/shards/8.1
cp others.txt expected.txt
"$merge" others others.txt 2>errors.txt
check "lines appended by another program are left alone" $? 1 others.txt expected.txt
grep -q "'others.txt' has changed since the last merge" errors.txt || fail "the merge says why it stops" "$(cat errors.txt)"

# --- a count whose append was broken off, its record not written: the part that got in is
# taken off again, a whole one is recorded, and either way FILE ends as one run's
before 9 >upto8.txt
for got in part whole; do
    rm -rf broken broken.txt
    work_dir broken 8.1
    "$merge" broken broken.txt 2>/dev/null
    "$worker" --sealed 10 8 1 3 >broken/shards/8.1
    length=$(($(wc -c <upto8.txt) - $(wc -c <broken.txt)))
    [ "$got" = whole ] || length=$((length / 2))
    tail -c +$(($(wc -c <broken.txt) + 1)) upto8.txt | head -c "$length" >>broken.txt
    "$merge" broken broken.txt 2>errors.txt
    check "a count appended in $got without its record" $? 0 broken.txt base10.txt
done

# --- a first merge killed once its first count is in FILE, before its record follows (strace
# ends it at its first fsync of FILE): the next merge finds that
# count by its bytes and writes each count once
if ! strace -o /dev/null true 2>/dev/null; then
    skip "a merge killed after its first append" "strace cannot trace here"
else
    work_dir killed
    traced -f -o /dev/null -P "$PWD/killed.txt" -e trace=fsync -e inject=fsync:signal=KILL "$merge" killed killed.txt 2>/dev/null
    status=$?
    [ "$status" -eq 137 ] && [ -s killed.txt ] || fail "the merge is killed after its first append" "status $status"
    "$merge" killed killed.txt 2>errors.txt
    check "a merge killed after its first append, then merged again" $? 0 killed.txt base10.txt
    # The rename of the record not on disk (the work directory's own fsync fails): the merge has
    # no record to go on from, and so stops before it appends.
    work_dir unsynced
    traced -f -o /dev/null -P "$PWD/unsynced" -e trace=fsync -e inject=fsync:error=ENOSPC "$merge" unsynced unsynced.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && [ ! -s unsynced.txt ] && grep -q "cannot record the merge: cannot write 'merged' on disk: No space left" errors.txt; then
        pass
    else
        fail "a record whose rename is not on disk stops the merge" "status $status" "$(cat errors.txt)"
    fi
fi

# --- traced: every file of the work directory is replaced by a temporary synced to disk before
# the rename that gives it the file's name, so that a crash never leaves the record (or a shard,
# written the same way) empty under its name; and another program that writes to FILE while the
# merge appends to it (strace stops the merge after its first fsync of FILE, and a line goes in
# then) ends that merge with status 1, FILE left as it is
if ! strace -o /dev/null true 2>/dev/null; then
    skip "temporaries synced before their rename" "strace cannot trace here"
    skip "a line of another program during the append" "strace cannot trace here"
else
    work_dir synced
    traced -f -y -o synced_trace.txt -e trace=fsync,rename,renameat,renameat2 "$merge" synced synced.txt 2>errors.txt
    status=$?
    # fsync(7</dir/.merged.AbC123>) = 0, then renameat(3</dir>, ".merged.AbC123", 3</dir>, "merged") = 0
    if [ "$status" -eq 0 ] && awk '
        /fsync\(/ && match($0, /<[^>]*>/) { n = split(substr($0, RSTART + 1, RLENGTH - 2), path, "/"); synced[path[n]] = 1 }
        /rename/ && match($0, /"[^"]*"/) { renamed++; if (!(substr($0, RSTART + 1, RLENGTH - 2) in synced)) unsynced++ }
        END { exit !(renamed > 0 && unsynced == 0) }' synced_trace.txt; then
        pass
    else
        fail "every temporary is synced before its rename" "status $status" "$(grep -e fsync -e rename synced_trace.txt | head -n 6)"
    fi

    work_dir racing
    traced -f -o racing_trace.txt -P "$PWD/racing.txt" -e trace=fsync -e inject=fsync:signal=STOP:when=1 \
        "$merge" racing racing.txt 2>errors.txt &
    tracer=$!
    stopped() { grep -q 'stopped by SIGSTOP' racing_trace.txt 2>/dev/null; }
    if within 300 stopped; then
        echo 'a line of another program' >>racing.txt
        kill -CONT "$(awk '/stopped by SIGSTOP/ { print $1; exit }' racing_trace.txt)"
    fi
    cp racing.txt expected.txt
    wait "$tracer"
    check "a line of another program during the append ends the merge" $? 1 racing.txt expected.txt
    grep -q "'racing.txt' was written to by another program while the merge appended" errors.txt ||
        fail "the merge says that another program wrote to FILE" "$(cat errors.txt)"
fi

# --- a full disk: in FILE, it ends whole where the last merge ended and a merge with room again
# completes it; in the work directory, the count appended is found again by its bytes
if [ "$(id -u)" -ne 0 ]; then
    skip "a full file system" "mounting a file system needs root"
else
    mkdir disk
    if ! mount -t tmpfs -o size=4k tmpfs disk; then
        skip "a full file system" "cannot mount a tmpfs here"
    else
        one_run 10 1 40 >base10_40.txt
        mkdir -p full/shards
        { echo "base 10"; for count in {1..40}; do echo "$count 1 0.001"; done; } >full/plan
        for count in {1..40}; do "$worker" --sealed 10 "$count" 1 1 >"full/shards/$count.1"; done
        { head -c 3000 /dev/zero | tr '\0' x; echo; } >disk/out.txt
        cp disk/out.txt prefilled.txt
        "$merge" full disk/out.txt 2>errors.txt
        status=$?
        size=$(($(wc -c <disk/out.txt) - $(wc -c <prefilled.txt)))
        if [ "$status" -eq 1 ] && [ "$size" -gt 0 ] && cmp -s <(tail -c "$size" disk/out.txt) <(head -c "$size" base10_40.txt) &&
            tail -c +$((size + 1)) base10_40.txt | head -n 1 | grep -q '^number of digits' && grep -q 'it ends, whole,' errors.txt; then
            pass
        else
            fail "a full disk in FILE: it ends in a whole count" "status $status" "$(cat errors.txt)"
        fi
        mount -o remount,size=64k disk
        cat prefilled.txt base10_40.txt >expected.txt
        "$merge" full disk/out.txt 2>errors.txt
        check "a full disk in FILE, then a merge with room again" $? 0 disk/out.txt expected.txt

        # The work directory on the small disk, FILE elsewhere: the disk is filled after the first
        # counts are merged, so that the next append gets in and its record does not.
        rm -f disk/out.txt
        mount -o remount,size=512k disk
        work_dir disk/work 6.1
        "$merge" disk/work record.txt 2>/dev/null
        "$worker" --sealed 10 6 1 3 >disk/work/shards/6.1
        cp disk/work/merged merged_before.txt
        head -c 1M /dev/zero >disk/filler 2>/dev/null
        "$merge" disk/work record.txt 2>errors.txt
        status=$?
        if [ "$status" -eq 1 ] && grep -q 'cannot record' errors.txt && cmp -s merged_before.txt disk/work/merged; then
            pass
        else
            fail "a full work directory: the record fails, and says so" "status $status" "$(cat errors.txt)"
        fi
        rm disk/filler
        "$merge" disk/work record.txt 2>errors.txt
        check "a full work directory, then a merge with room again adds nothing twice" $? 0 record.txt base10.txt
        umount disk
    fi
fi

# --- FILE against the record: once the plan is in FILE, a FILE gone, emptied, edited in place,
# or another file, and a record edited (even with its check made again), are refused with status
# 1 and a word on how to start again; reset, the plan goes whole into a new file.
# fnv1a64 TEXT: the record's checksum of TEXT, as the merge computes it (bash's arithmetic wraps
# as the merge's does).
fnv1a64() {
    local h=-3750763034362895579 i c
    for ((i = 0; i < ${#1}; i++)); do
        printf -v c '%d' "'${1:i:1}"
        h=$(((h ^ c) * 1099511628211))
    done
    printf '%016x' "$h"
}
while read -r change; do
    rm -rf guard guard.txt other.txt
    work_dir guard
    "$merge" guard guard.txt 2>/dev/null
    target=guard.txt
    case $change in
        gone) rm guard.txt ;;
        emptied) : >guard.txt ;;
        edited) sed -i '3y/0123456789/1234567890/' guard.txt ;;
        another) yes 'a line of another program' | head -n 100 >other.txt && target=other.txt ;;
        record) sed -i 's/^13 /12 /' guard/merged ;;
        record-and-check)
            body=$(sed 's/^13 /12 /; s/ check .*//' guard/merged)
            printf '%s check %s\n' "$body" "$(fnv1a64 "$body")" >guard/merged
            ;;
    esac
    cp -p "$target" before.txt 2>/dev/null
    "$merge" guard "$target" 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && grep -q -- "--reset 'guard'" errors.txt &&
        { [ ! -e before.txt ] || cmp -s before.txt "$target"; }; then
        pass
    else
        fail "a finished plan with FILE or record $change is refused and left alone" "status $status" \
            "$(cat errors.txt)"
    fi
    rm -f before.txt
done <<'EOF'
gone
emptied
edited
another
record
record-and-check
EOF
"$merge" --reset guard 2>errors.txt && "$merge" guard fresh.txt 2>>errors.txt
check "after --reset the whole plan goes into a new file" $? 0 fresh.txt base10.txt
# A record of an older merge, "NEXT END", is taken up and rewritten: the merge goes on from it.
work_dir older
before 7 >older.txt
printf '7 %d\n' "$(wc -c <older.txt)" >older/merged
"$merge" older older.txt 2>errors.txt
check "an older merge's record is taken up" $? 0 older.txt base10.txt
grep -q ' check ' older/merged || fail "an older merge's record is written anew" "$(cat older/merged)"
# Never trusted: a NEXT or END that FILE's lines do not bear out is refused, FILE left alone.
for record in '5 OLD' '9 OLD' '13 OLD' '7 1'; do
    rm -rf older
    work_dir older
    before 7 >older.txt
    cp older.txt expected.txt
    printf '%s\n' "${record/OLD/$(wc -c <older.txt)}" >older/merged
    "$merge" older older.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && cmp -s older.txt expected.txt && grep -q "is not what the last merge left: the record of an older version" errors.txt &&
        grep -q -- "--reset 'older'" errors.txt; then
        pass
    else
        fail "an older merge's record '$record' that FILE does not bear out is refused" "status $status" "$(cat errors.txt)"
    fi
done

# --- counts merged into an output that is no regular file: a regular FILE given later must hold
# them, at its end, as their shards have them; one that does not is refused and left as it is
rm -rf piped
work_dir piped 9.2
"$merge" piped 2>/dev/null | cat >captured.txt
"$merge" piped /dev/null 2>/dev/null
"$worker" --sealed 10 9 2 3 >piped/shards/9.2
cp -r piped piped_too
for name in missing.txt other.txt; do
    [ "$name" = missing.txt ] || before 5 >"$name"
    [ ! -e "$name" ] || cp "$name" expected.txt
    "$merge" piped "$name" 2>errors.txt
    status=$?
    if [ "$status" -eq 1 ] && grep -q "'$name' does not hold digit counts 1 to 8, which the merges wrote to an output that is no regular file" errors.txt &&
        grep -q -- "--reset 'piped'" errors.txt && { [ "$name" = missing.txt ] && [ ! -e "$name" ] || cmp -s "$name" expected.txt; }; then
        pass
    else
        fail "after a pipe, a regular FILE '$name' without its counts is refused" "status $status" "$(cat errors.txt)"
    fi
done
"$merge" piped captured.txt 2>errors.txt
check "after a pipe, a FILE that holds what went into it goes on" $? 0 captured.txt base10.txt
"$merge" piped_too /dev/null 2>errors.txt
check "after a pipe, /dev/null again takes the rest" $? 0 /dev/null /dev/null
"$merge" piped_too captured_too.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ ! -e captured_too.txt ]; then pass; else fail "after /dev/null, a new FILE is refused, not made" "status $status"; fi
rm -rf piped piped_too captured.txt

# --- a damaged record, and the arguments
work_dir damaged
echo 'not a record' >damaged/merged
"$merge" damaged out.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && grep -q 'damaged' errors.txt; then pass; else fail "a damaged record is refused" "status $status"; fi
"$merge" --help >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && grep -q '^usage: narcissistic-merge DIR \[FILE\]' out.txt && [ ! -s errors.txt ]; then
    pass
else
    fail "--help prints the usage" "status $status"
fi
"$merge" --version >out.txt
if [ "$(cat out.txt)" = "narcissistic-merge $(sed -n 's/.*narcissistic_version = "\(.*\)";/\1/p' "$version_header")" ]; then
    pass
else
    fail "--version prints the name and version" "$(cat out.txt)"
fi
# An empty FILE names no file: refused, not standard output.
work_dir empty_name
"$merge" empty_name '' >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 2 ] && grep -q 'FILE must not be empty' errors.txt && grep -q '^usage:' errors.txt && [ ! -s out.txt ] &&
    [ ! -e empty_name/merged ]; then
    pass
else
    fail "refused: an empty FILE" "status $status" "$(head -n 2 out.txt)"
fi
for arguments in '' 'a b c' '--missing' '--missing a b' '--reset' '--reset a b' '--reset --missing a'; do
    # shellcheck disable=SC2086
    "$merge" $arguments >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 2 ] && grep -q '^usage:' errors.txt && [ ! -s out.txt ]; then
        pass
    else
        fail "refused: '$arguments'" "status $status"
    fi
done

finish
