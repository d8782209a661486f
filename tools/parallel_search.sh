#!/usr/bin/env bash
# Searches a range of digit counts under GNU parallel, on this machine's cores or over ssh: each
# count is cut into shards, each shard one run of the shard worker, and the counts' lines are
# written in order, each count's as soon as it and every count before it are done: exactly what
# one run of the program over the whole range writes. A work directory of the tool's own keeps
# every finished shard, so that an interrupted run started again redoes only the shards not done.
# Usage: parallel_search.sh [-h] [-j JOBS] [-S LOGINS] [-s SHARDS] [-d WORKDIR] BASE FIRST LAST [FILE]
set -uo pipefail
shopt -s nullglob dotglob

name=${0##*/}
max_shards=4096

usage_text() {
    printf 'usage: %s [-h] [-j JOBS] [-S LOGINS] [-s SHARDS] [-d WORKDIR] BASE FIRST LAST [FILE]\n' "$name"
    printf '  writes what the program writes for BASE, FIRST, LAST and FILE, searched by the shard\n'
    printf '  worker (NARCISSISTIC_SHARD, or narcissistic-shard on PATH) under GNU parallel\n'
    printf '  -j JOBS     jobs at a time on each machine (default: one per core)\n'
    printf '  -S LOGINS   machines in the --sshlogin form of GNU parallel (: is this one)\n'
    printf '  -s SHARDS   shards per digit count, 1 to %d (default: by the expected cost)\n' "$max_shards"
    printf '  -d WORKDIR  the work directory, kept for resuming (default: a temporary one)\n'
    printf '  -h          prints this and exits\n'
}

# usage PROBLEM: names what is wrong with the arguments and ends the run with status 2.
usage() {
    printf '%s: %s\n' "$name" "$1" >&2
    usage_text >&2
    exit 2
}

# The progress line (below), when there is one, steps aside for every message.
hide_progress() { :; }
show_progress() { :; }

say() {
    hide_progress
    printf '%s: %s\n' "$name" "$1" >&2
}

die() {
    say "$1"
    exit "${2:-1}"
}

# number TEXT LOWEST HIGHEST: prints TEXT as a decimal number, or fails when it is none or out of
# range. Leading zeros are read as decimal, never as octal.
number() {
    [[ $1 =~ ^0*([0-9]{1,5})$ ]] || return 1
    local value=$((10#${BASH_REMATCH[1]}))
    ((value >= $2 && value <= $3)) && printf '%d' "$value"
}

jobs_option=() logins='' shards_arg='' work_arg=''
while getopts ':hj:S:s:d:' option; do
    case $option in
        h)
            usage_text
            exit 0
            ;;
        j)
            jobs=$(number "$OPTARG" 1 9999) || usage "-j wants a number of jobs from 1 to 9999, not '$OPTARG'"
            jobs_option=(-j "$jobs")
            ;;
        S)
            [ -n "$OPTARG" ] || usage '-S wants at least one login'
            logins=$OPTARG
            ;;
        s) shards_arg=$(number "$OPTARG" 1 $max_shards) || usage "-s wants a number of shards from 1 to $max_shards, not '$OPTARG'" ;;
        d)
            [ -n "$OPTARG" ] || usage '-d wants a directory'
            work_arg=$OPTARG
            ;;
        :) usage "-$OPTARG wants a value" ;;
        *) usage "unknown option '-$OPTARG'" ;;
    esac
done
shift $((OPTIND - 1))
(($# == 3 || $# == 4)) || usage "wants BASE FIRST LAST and maybe FILE, not $# arguments"
base=$(number "$1" 2 36) || usage "BASE must be a number from 2 to 36, not '$1'"
first=$(number "$2" 1 99) || usage "FIRST must be a number from 1 to 99, not '$2'"
last=$(number "$3" "$first" 99) || usage "LAST must be a number from FIRST ($first) to 99, not '$3'"
# The name is used as given, blanks and line ends included, as the program uses it; only made
# absolute, since the merging does not run where the tool was started.
file=${4:-}
[ -z "$file" ] || [[ $file == /* ]] || file=$PWD/$file

if [ -n "${NARCISSISTIC_SHARD:-}" ]; then
    worker=$NARCISSISTIC_SHARD
else
    worker=$(command -v narcissistic-shard) || die 'no narcissistic-shard on PATH; name it in NARCISSISTIC_SHARD'
fi
[[ $worker == /* ]] || worker=$PWD/$worker
[ -f "$worker" ] && [ -x "$worker" ] || die "cannot run the shard worker '$worker'"
command -v parallel >/dev/null || die 'GNU parallel is not installed'
# The last count the program searches: it stops at the first that no number of the base reaches.
reached=$("$worker" --last "$base") && [[ $reached =~ ^[0-9]+$ ]] || die "the shard worker '$worker' does not work"
((last <= reached)) || last=$reached

# Signals are answered once the work directory is ready: by ending every job and leaving it
# resumable.
interrupted=''
lifeline=''
# The jobs end when the lifeline closes (see run_jobs).
close_lifeline() {
    if [ -n "$lifeline" ]; then
        exec {lifeline}>&-
        lifeline=''
    fi
}
on_signal() {
    interrupted=1
    close_lifeline
}
trap on_signal INT TERM HUP

# --- The work directory: the tool's own, marked by the file .narcissistic-parallel, and locked
# while a run uses it. It holds
#   .narcissistic-parallel  the mark, with the arguments of the run it belongs to;
#   jobs                    the shards, a line "COUNT SHARD SHARDS WEIGHT" each, WEIGHT its
#                           expected share of the run's CPU time in billionths;
#   shards/COUNT.SHARD      a finished shard's lines (.part while they arrive);
#   merged                  "NEXT END": the next count to write, and where this tool's last
#                           write ended in FILE ("-" when it holds none or is no regular file);
#   joblog                  GNU parallel's job log of every run, appended;
#   todo, count, lines, lifeline, worker.*  the jobs still to run, a count being written, the
#                           jobs' output, the lifeline (see run_jobs) and the worker copied for ssh.
if [ -n "$work_arg" ]; then
    work=$work_arg
    [[ $work == /* ]] || work=$PWD/$work
    mkdir -p -- "$work" 2>/dev/null && [ -d "$work" ] || die "cannot make the work directory '$work_arg'" 2
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/parallel_search.XXXXXX") || die 'cannot make a work directory'
fi
mark=$work/.narcissistic-parallel
exec {lock}<"$work" && flock -n "$lock" || die "'$work' is in use by another run of $name"

# own_entry NAME: whether NAME, in the work directory, is one this tool makes.
own_entry() {
    [[ $1 =~ ^(\.narcissistic-parallel|jobs|jobs\.new|merged|merged\.new|joblog|todo|count|lines|lifeline|shards|worker\.[A-Za-z0-9]{6})$ ]]
}

arguments=$(printf 'narcissistic-parallel work directory\nbase %s\nfirst %s\nlast %s\nshards %s\nfile %q\n' \
    "$base" "$first" "$last" "${shards_arg:-by cost}" "$file")
entries=("$work"/*)
if [ -f "$mark" ]; then
    for entry in "${entries[@]}" "$work"/shards/*; do
        entry=${entry#"$work"/}
        own_entry "$entry" || [[ $entry =~ ^shards/[0-9]+\.[0-9]+(\.part)?$ ]] ||
            die "'$work' holds '$entry', which is not this tool's; it is left as it is" 2
    done
    [ "$(cat -- "$mark")" = "$arguments" ] ||
        die "'$work' belongs to another run:"$'\n'"$(tail -n +2 -- "$mark")" 2
elif [ ${#entries[@]} -gt 0 ]; then
    die "'$work' is not empty and not a work directory of this tool; give it a new or empty one" 2
fi

# write_durably TARGET TEXT: replaces TARGET by TEXT at once, so an interruption leaves the old or
# the new content, never a mix; on disk before the rename, so a crash cannot leave it empty.
write_durably() {
    printf '%s\n' "$2" >"$1.new" && sync -- "$1.new" && mv -- "$1.new" "$1"
}

# shard_plan: prints the shards of the counts FIRST to LAST, in that order, a line "COUNT SHARD
# SHARDS WEIGHT" each. SHARDS is -s when given; otherwise each count is cut so that a shard is
# expected to take at most a third of 1 % of the run's CPU time (an even split of a count may be
# off by a factor of three), but no shard is expected to take less than a second, which its start
# would not repay. The expected times come from a model fitted to count_candidates: a count's
# cost is a bell curve in its distance from two thirds of `reach`, the count at which n (b - 1)^n
# falls below b^(n - 1), with a width of reach / 8, distances above the peak weighted by 1.5 (the
# cost falls faster there); a whole base takes 22.5 s × 8.4^(b - 12) of one core (measured for
# bases 11 to 16 within about 15 %). For bases 11 to 13 it gives each count that takes over 1 %
# of the base within a factor 0.8 to 1.7 of its measured share.
shard_plan() {
    awk -v base="$base" -v first="$first" -v last="$last" -v reached="$reached" \
        -v shards="${shards_arg:-0}" -v max_shards="$max_shards" '
        BEGIN {
            reach = 1
            while (log(reach + 1) + (reach + 1) * log(base - 1) >= reach * log(base) - 1e-9) reach++
            peak = 2 * reach / 3
            width = reach / 8
            for (n = 1; n <= reached; n++) {
                distance = n <= peak ? peak - n : 1.5 * (n - peak)
                weight[n] = exp(-0.5 * (distance / width) ^ 2)
                whole += weight[n]
            }
            for (n = first; n <= last; n++) {
                seconds[n] = 22.5 * 8.4 ^ (base - 12) * weight[n] / whole
                run += seconds[n]
            }
            job = run / 300 > 1 ? run / 300 : 1
            for (n = first; n <= last; n++) {
                count = shards > 0 ? shards : int(seconds[n] / job) + (seconds[n] % job > 0)
                count = count < 1 ? 1 : count > max_shards ? max_shards : count
                for (s = 1; s <= count; s++) printf "%d %d %d %d\n", n, s, count, 1e9 * seconds[n] / run / count
            }
        }'
}

# The mark first: from then on the directory is known for the tool's own. A run broken off
# while making the rest leaves it to the next.
{ [ -f "$mark" ] || printf '%s\n' "$arguments" >"$mark"; } &&
    { [ -d "$work/shards" ] || mkdir -- "$work/shards"; } &&
    { [ -f "$work/jobs" ] || { shard_plan >"$work/jobs.new" && mv -- "$work/jobs.new" "$work/jobs"; }; } &&
    { [ -f "$work/joblog" ] ||
        printf 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n' >"$work/joblog"; } &&
    { [ -f "$work/merged" ] || write_durably "$work/merged" "$first -"; } || die "cannot write in '$work'"
# What a run that was broken off left on its way.
rm -f -- "$work"/shards/*.part "$work/jobs.new" "$work/merged.new" "$work/todo" "$work/count" "$work/lines" "$work/lifeline"
rm -rf -- "$work"/worker.??????

read -r next offset <"$work/merged" && [[ $next =~ ^[0-9]+$ && $offset =~ ^([0-9]+|-)$ ]] ||
    die "'$work/merged' is damaged"
# read_shards: reads for each count its shards and how many of them are done, and the shards'
# weights, with their totals.
read_shards() {
    local n s count weight
    declare -gA shards_of=() done_of=() weight_of=()
    shards_total=0 shards_done=0 weight_done=0 weight_left=0
    while read -r n s count weight; do
        shards_of[$n]=$count
        weight_of[$n.$s]=$weight
        shards_total=$((shards_total + 1))
        if [ -e "$work/shards/$n.$s" ]; then
            done_of[$n]=$((${done_of[$n]:-0} + 1))
            shards_done=$((shards_done + 1))
        else
            weight_left=$((weight_left + weight))
        fi
    done <"$work/jobs"
}
read_shards

# --- FILE: the tool appends whole counts, and only where its own last write ended.

# file_size FD: sets size to the size of the regular file open on FD. FILE is opened by the
# process that writes it and read through the descriptor, since a name like /dev/stdout means
# another file in every process whose standard output differs.
file_size() {
    size=$(stat -L -c %s -- "/dev/fd/$1") && [[ $size =~ ^[0-9]+$ ]]
}

# still_own_end FD: whether FILE, open on FD, still ends where this tool's last write to it ended.
still_own_end() {
    [ "$offset" = - ] && return 0
    if ! [ -f "/dev/fd/$1" ] || ! file_size "$1"; then
        say "'$file' is no longer the file this tool wrote to; nothing more is written to it"
        return 1
    fi
    ((size == offset)) && return 0
    say "'$file' has changed since this tool last wrote to it (it ends at byte $size, not $offset):" \
        "lines of another program? It is left as it is, and nothing more is written to it"
    return 1
}

# append_count N: appends the lines of count N, the concatenation of its shards, to FILE or
# standard output, and records that N is written. A count that does not get in whole is cut off
# again, as long as FILE ends in nothing but its bytes; what follows another program's lines is
# never cut.
append_count() {
    local n=$1 s out length before
    local shards=()
    for ((s = 1; s <= shards_of[$n]; ++s)); do shards+=("$work/shards/$n.$s"); done
    cat -- "${shards[@]}" >"$work/count" || { say "cannot write in '$work'"; return 1; }
    hide_progress
    if [ -z "$file" ]; then
        cat -- "$work/count" || { say "cannot write to standard output; the lines of $n digits may be cut off there"; return 1; }
    elif ! exec {out}>>"$file"; then
        say "cannot open '$file'; the lines of $n digits and after are not written"
        return 1
    elif ! [ -f "/dev/fd/$out" ]; then
        if ! cat -- "$work/count" >&"$out"; then
            exec {out}>&-
            say "cannot write to '$file'; the lines of $n digits may be cut off there"
            return 1
        fi
        exec {out}>&-
        offset=-
    else
        still_own_end "$out" && file_size "$out" || { exec {out}>&-; return 1; }
        before=$size
        length=$(stat -c %s -- "$work/count")
        if ! cat -- "$work/count" >&"$out"; then
            cut_back "$out" "$n" "$before" "$length"
            exec {out}>&-
            return 1
        fi
        # On disk before it is recorded, where the file system allows.
        sync -- "/dev/fd/$out" 2>/dev/null
        file_size "$out"
        exec {out}>&-
        if ((size != before + length)); then
            say "'$file' was written to by another program while this tool appended to it; it is left as it is"
            return 1
        fi
        offset=$size
    fi
    next=$((n + 1))
    write_durably "$work/merged" "$next $offset" || { say "cannot write in '$work'"; return 1; }
    show_progress
}

# cut_back FD N BEFORE LENGTH: after a failed append of count N, which began at byte BEFORE of
# FILE and is LENGTH bytes long, takes off what got in, when FILE ends in exactly those bytes.
cut_back() {
    local got
    if file_size "$1"; then
        got=$((size - $3))
        if ((got == 0)) || { ((got > 0 && got <= $4)) &&
            cmp -s -n "$got" -i "$3:0" -- "/dev/fd/$1" "$work/count" && truncate -s "$3" -- "/dev/fd/$1"; }; then
            say "cannot append the lines of $2 digits to '$file'; it ends, whole, where this tool's last write ended"
            return
        fi
    fi
    say "cannot append the lines of $2 digits to '$file', and its end is not this tool's alone: it is left as it is"
}

# count_done N: whether every shard of count N has finished.
count_done() { ((${done_of[$1]:-0} == shards_of[$1])); }

# merge_ready: writes every count that is done and follows the counts written so far, in order.
merge_ready() {
    while ((next <= last)) && count_done "$next"; do
        append_count "$next" || return 1
    done
}

# A resumed run goes on only where this tool's own last write to FILE ended.
if ((next <= last)) && [ -n "$file" ] && [ "$offset" != - ]; then
    [ -f "$file" ] && exec {probe}<"$file" || die "'$file' is gone, or no longer the file this tool wrote to"
    still_own_end "$probe" || exit 1
    exec {probe}<&-
fi

# --- The jobs

# The progress line: only when standard error is a terminal, redrawn every second and whenever a
# shard finishes, cut to the terminal's width. It tells the counts written, the shards done, the
# time since the start, and the time left, estimated from the expected times of the shards done
# in this run and of those left.
progress=''
if [ -t 2 ]; then
    progress=1
    columns=80
    read -r _ columns < <(stty size <&2 2>/dev/null) && [[ $columns =~ ^[0-9]+$ ]] && ((columns > 1)) || columns=80
    started=$EPOCHSECONDS
    # clock SECONDS: prints SECONDS as H:MM:SS or M:SS.
    clock() {
        if (($1 >= 3600)); then
            printf '%d:%02d:%02d' $(($1 / 3600)) $(($1 / 60 % 60)) $(($1 % 60))
        else
            printf '%d:%02d' $(($1 / 60)) $(($1 % 60))
        fi
    }
    show_progress() {
        local elapsed=$((EPOCHSECONDS - started)) text left
        text="base $base: $((next - first)) of $((last - first + 1)) counts written, $shards_done of $shards_total shards done, $(clock "$elapsed")"
        if ((weight_done > 0 && elapsed > 0)); then
            left=$(((elapsed * weight_left + weight_done / 2) / weight_done))
            text+=", about $(clock "$left") left"
        fi
        printf '\r%s\033[K' "${text:0:columns-1}" >&2
    }
    hide_progress() { printf '\r\033[K' >&2; }
fi

# shard_finished COUNT SHARD: counts the shard among those done.
shard_finished() {
    done_of[$1]=$((${done_of[$1]:-0} + 1))
    shards_done=$((shards_done + 1))
    weight_done=$((weight_done + weight_of[$1.$2]))
    weight_left=$((weight_left - weight_of[$1.$2]))
}

# read_tagged: reads the next line of the jobs' output into tagged, redrawing the progress line
# every second while it waits. Fails at the end of the output; a last line cut off is dropped.
read_tagged() {
    local piece status
    tagged=''
    while :; do
        if [ -n "$progress" ]; then
            IFS= read -r -t 1 piece
        else
            IFS= read -r piece
        fi
        status=$?
        tagged+=$piece
        ((status == 0)) && return 0
        ((status > 128)) || return 1
        show_progress
    done
}

# merge_shards: reads the jobs' output, each line tagged "@COUNT.SHARD", keeps each shard's lines
# in its part file, and on the line "finished", which a job writes once its worker has ended
# well, makes it a finished shard and writes the counts that are then done. A job broken off may
# leave a last line without its line end, which the next job's first line runs into; every tag
# starts with "@", which no line of the worker holds, so that line is taken from its last "@".
merge_shards() {
    local tag count shard line part
    local -A opened=()
    while read_tagged; do
        tagged=${tagged##*@}
        [[ $tagged =~ ^(([0-9]+)\.([0-9]+))$'\t'(.*)$ ]] && [ -n "${weight_of[${BASH_REMATCH[1]}]:-}" ] || continue
        tag=${BASH_REMATCH[1]} count=${BASH_REMATCH[2]} shard=${BASH_REMATCH[3]} line=${BASH_REMATCH[4]}
        part=$work/shards/$tag.part
        if [ -z "${opened[$tag]:-}" ]; then
            opened[$tag]=1
            : >"$part" || { say "cannot write in '$work'"; return 1; }
        fi
        if [ "$line" = finished ]; then
            sync -- "$part" && mv -- "$part" "$work/shards/$tag" || { say "cannot write in '$work'"; return 1; }
            shard_finished "$count" "$shard"
            merge_ready || return 1
            show_progress
        elif [ -n "$line" ]; then
            printf '%s\n' "$line" >>"$part" || { say "cannot write in '$work'"; return 1; }
        fi
    done
}

# run_jobs: runs the jobs still to do under GNU parallel and merges their output, in a process
# group of their own, so that signals meant for the tool do not reach them. Standard input is the
# read end of the lifeline, a FIFO whose only writer is the tool: when the tool ends, however it
# ends, or closes it on a signal, the watch below stops GNU parallel, which stops its jobs; the
# merging then ends at the end of their output. Returns the merging's status.
run_jobs() {
    trap '' INT TERM HUP
    local lifeline_end jobs_pid merge_pid watch_pid status
    exec {lifeline_end}<&0 0</dev/null
    (cd -- "$work" && exec parallel --will-cite --joblog "+$work/joblog" --colsep ' ' --tagstring '@{1}.{2}' \
        "${jobs_option[@]}" "${remote[@]}" "$job" :::: "$work/todo") >"$work/lines" {lifeline_end}<&- &
    jobs_pid=$!
    merge_shards <"$work/lines" {lifeline_end}<&- &
    merge_pid=$!
    # GNU parallel ignores TERM while it starts, so the watch asks until it has gone.
    # Its sleep, which may outlive it, leaves the lock alone.
    { read -r -u "$lifeline_end" _ || while kill -TERM "$jobs_pid" 2>/dev/null; do sleep 1; done; } {lock}<&- &
    watch_pid=$!
    exec {lifeline_end}<&-
    wait "$merge_pid"
    status=$?
    # When the merging failed, the jobs are no use any more.
    kill -TERM "$jobs_pid" 2>/dev/null
    wait "$jobs_pid"
    kill -KILL "$watch_pid" 2>/dev/null
    wait "$watch_pid" 2>/dev/null
    hide_progress
    return $status
}

# prepare_jobs: sets job to the command of every job: it runs the worker on one shard and writes
# "finished" when the worker has ended well; its standard output comes back to this machine even
# from a remote one. The syntax suits any login shell.
prepare_jobs() {
    if [ -n "$logins" ]; then
        # GNU parallel copies the worker to each machine, to the path after "/./" relative to
        # the login directory, and removes it again; this machine runs it from the same path.
        stage=$(mktemp -d "$work/worker.XXXXXX") && cp -- "$worker" "$stage/narcissistic-shard" ||
            die "cannot copy the shard worker to '$work'"
        run=./${stage##*/}/narcissistic-shard
        remote=(-S "$logins" --basefile "$work/./${stage##*/}/narcissistic-shard" --cleanup)
    else
        run=$(printf '%q' "$worker")
        remote=()
    fi
    job="$run $base {1} {2} {3} && echo finished"
}

merge_ready && [ -z "$interrupted" ]
merged_well=$?
if ((merged_well == 0 && next <= last)); then
    while read -r n s count weight; do
        ((n < next)) || [ -e "$work/shards/$n.$s" ] || printf '%s %s %s\n' "$n" "$s" "$count"
    done <"$work/jobs" >"$work/todo" && mkfifo -- "$work/lines" "$work/lifeline" || die "cannot write in '$work'"
    prepare_jobs
    # The tool holds the lifeline open for writing and reading, so that opening it never waits.
    exec {lifeline}<>"$work/lifeline"
    set -m
    run_jobs <"$work/lifeline" {lifeline}>&- &
    runner=$!
    set +m
    [ -z "$interrupted" ] || on_signal
    # A signal breaks off wait; the jobs are then ending, and the tool waits for them.
    while wait "$runner"; merged_well=$?; ((merged_well > 128)) && kill -0 "$runner" 2>/dev/null; do :; done
    close_lifeline
    rm -f -- "$work/lines" "$work/lifeline" "$work/todo" "$work/count"
    [ -z "$logins" ] || rm -rf -- "$stage"
    # The merging ran in its own process; what it did is read back from the work directory.
    read -r next offset <"$work/merged"
    read_shards
fi

if ((next > last)); then
    if [ -z "$work_arg" ]; then
        rm -f -- "$work"/shards/* "$work/jobs" "$work/merged" "$work/joblog" "$mark"
        rmdir -- "$work/shards" "$work"
    fi
    exit 0
fi
resume="to resume, start it again with the same arguments and -d $work"
[ -n "$work_arg" ] || resume="$resume (kept for that)"
[ -z "$interrupted" ] || say "interrupted; every job has ended"
missing=''
for ((n = next; n <= last; ++n)); do count_done "$n" || missing+=" $n"; done
if [ -n "$missing" ]; then
    die "digit counts not done:$missing; $resume"
fi
die "nothing written from $next digits on; $resume"
