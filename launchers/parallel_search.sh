#!/usr/bin/env bash
# Searches a range of digit counts under GNU parallel, on this machine's cores or over ssh: the
# shard worker's plan cuts each count into shards, GNU parallel runs the worker once per shard,
# and the merge appends each count's lines to FILE, or standard output, as soon as it and every
# count before it are done: exactly what one run of the program over the whole range writes. The
# work directory keeps every finished shard, so that a run broken off and started again redoes
# only the shards not done.
# Usage: parallel_search.sh [-h] [-j JOBS] [-S LOGINS] [-c CORES] [-s SHARDS] [-d WORKDIR] BASE FIRST LAST [FILE]
set -uo pipefail
# The last command of a pipeline runs in the tool itself: the run reads what its commands print
# through pipes, never through command substitutions, whose text bash parses again in the child,
# where a signal's trap breaks the parse (bash 5.2).
shopt -s nullglob dotglob lastpipe

name=${0##*/}
here=$(dirname -- "$(realpath -- "$0" 2>/dev/null || printf '%s' "$0")")
# The limits and helpers both launchers share: beside this one in the sources, in libexec once
# installed.
common=$here/launcher_common.sh
[ -f "$common" ] || common=$here/../libexec/narcissistic/launcher_common.sh
# shellcheck source-path=SCRIPTDIR source=launcher_common.sh
source "$common" || exit 2

# A script's background job starts with SIGINT ignored, which a trap cannot undo: the tool starts
# again with it set back to its default, so that INT ends it however it was started.
if [ "$(trap -p INT)" = "trap -- '' SIGINT" ] && env --default-signal=INT true 2>/dev/null; then
    exec env --default-signal=INT "$BASH" -- "$0" "$@"
fi

usage_text() {
    printf 'usage: %s [-h] [-j JOBS] [-S LOGINS] [-c CORES] [-s SHARDS] [-d WORKDIR] BASE FIRST LAST [FILE]\n' "$name"
    printf '       %s --help | --version\n' "$name"
    printf '  writes what the program writes for BASE, FIRST, LAST and FILE, searched by the shard worker\n'
    printf '  (NARCISSISTIC_SHARD, or narcissistic-shard beside this tool or on PATH) under GNU parallel\n'
    printf '  and merged by narcissistic-merge (NARCISSISTIC_MERGE, beside this tool or on PATH)\n'
    printf '  -j JOBS     jobs at a time on each machine (default: one per core)\n'
    printf '  -S LOGINS   machines in the --sshlogin form of GNU parallel (: is this one)\n'
    printf '  -c CORES    the cores the plan is cut for (default: the jobs at a time on all machines)\n'
    printf '  -s SHARDS   shards per digit count, 1 to %d (default: by the expected cost)\n' "$max_shards"
    printf '  -d WORKDIR  the work directory, kept for resuming (default: a temporary one)\n'
    printf '  -h, --help  prints this and exits\n'
    printf '  --version   prints the version and exits\n'
}

# The progress line (below), when there is one, steps aside for every message.
hide_progress() { :; }
show_progress() { :; }

# say MESSAGE...: the messages, each on a line of its own after the tool's name.
say() {
    hide_progress
    local message
    for message; do printf '%s: %s\n' "$name" "$message" >&2; done
}

# companion VARIABLE PROGRAM: prints the path of a companion program: the one the environment
# variable names, else the one installed beside this tool, else the one on PATH.
companion() {
    local found=${!1:-}
    if [ -z "$found" ]; then
        if [ -f "$here/$2" ] && [ -x "$here/$2" ]; then found=$here/$2; else found=$(command -v -- "$2") || return 1; fi
    fi
    [[ $found == /* ]] || found=$PWD/$found
    [ -f "$found" ] && [ -x "$found" ] && printf '%s' "$found"
}

jobs='' jobs_option=() logins='' cores='' shards_arg='' work_arg='' version_wanted=''
while getopts ':hj:S:c:s:d:-:' option; do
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
        c) cores=$(number "$OPTARG" 1 99999) || usage "-c wants a number of cores from 1 to 99999, not '$OPTARG'" ;;
        s) shards_arg=$(number "$OPTARG" 1 $max_shards) || usage "-s wants a number of shards from 1 to $max_shards, not '$OPTARG'" ;;
        d)
            [ -n "$OPTARG" ] || usage '-d wants a directory'
            work_arg=$OPTARG
            ;;
        -)
            case $OPTARG in
                help)
                    usage_text
                    exit 0
                    ;;
                version) version_wanted=1 ;;
                *) usage "unknown option '--$OPTARG'" ;;
            esac
            ;;
        :) usage "-$OPTARG wants a value" ;;
        *) usage "unknown option '-$OPTARG'" ;;
    esac
done
shift $((OPTIND - 1))

worker=$(companion NARCISSISTIC_SHARD narcissistic-shard) ||
    die 'cannot find the shard worker narcissistic-shard beside this tool or on PATH; name it in NARCISSISTIC_SHARD'
if [ -n "$version_wanted" ]; then
    version=$("$worker" --version) && [[ $version =~ ^narcissistic-shard\ ([^ ]+)$ ]] ||
        die "the shard worker '$worker' does not tell its version"
    printf '%s %s\n' "$name" "${BASH_REMATCH[1]}"
    exit 0
fi
(($# == 3 || $# == 4)) || usage "wants BASE FIRST LAST and maybe FILE, not $# arguments"
base=$(number "$1" "$min_base" "$max_base") || usage "BASE must be a number from $min_base to $max_base, not '$1'"
# The last count the worker searches in the base: where no number of the base can reach any more.
# FIRST and LAST go up to it, or to the program's most digits, 99, as it stops there by itself.
reached=$("$worker" --last "$base") && [[ $reached =~ ^[0-9]+$ ]] || die "the shard worker '$worker' does not work"
highest=$((reached > max_asked_digit_count ? reached : max_asked_digit_count))
first=$(number "$2" 1 "$highest") || usage "FIRST must be a number from 1 to $highest, not '$2'"
last=$(number "$3" "$first" "$highest") || usage "LAST must be a number from FIRST ($first) to $highest, not '$3'"
((last <= reached)) || last=$reached
# The name is used as given, blanks and line ends included, as the program uses it; only made
# absolute, since the merge does not run where the tool was started.
file=${4:-}
[ -z "$file" ] || [[ $file == /* ]] || file=$PWD/$file
((first <= last)) || exit 0
merge=$(companion NARCISSISTIC_MERGE narcissistic-merge) ||
    die 'cannot find narcissistic-merge beside this tool or on PATH; name it in NARCISSISTIC_MERGE'
command -v parallel >/dev/null || die 'GNU parallel is not installed'
# A FILE that cannot be made or written is named before any work is done.
if [ -n "$file" ]; then
    if [ -e "$file" ]; then
        [ -w "$file" ] || die "cannot write to '$4': permission denied"
    else
        [ -d "${file%/*}/" ] || die "cannot make '$4': no such directory"
        [ -w "${file%/*}/" ] || die "cannot make '$4': permission denied"
    fi
fi

# Signals are answered once the work directory is ready: by ending every job and leaving it
# resumable.
interrupted=''
lifeline=''
# The jobs end when the lifeline closes (see start_jobs).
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
#   plan, shards/, merged   the merge's work directory (see narcissistic-merge(1)): the plan,
#                           "base BASE" and then the worker's --plan lines; the finished shards,
#                           COUNT.SHARD (.part while the worker writes them); the merge's record;
#   joblog                  GNU parallel's job log of every run, appended;
#   todo, lines, lifeline, worker.*  the shards still to search, the jobs' output, the lifeline
#                           (see start_jobs) and the worker copied for ssh.
temporary=''
if [ -n "$work_arg" ]; then
    work=$work_arg
    [[ $work == /* ]] || work=$PWD/$work
    mkdir -p -- "$work" 2>/dev/null && [ -d "$work" ] || die "cannot make the work directory '$work_arg'" 2
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/parallel_search.XXXXXX") || die 'cannot make a work directory'
    temporary=1
fi
# A temporary work directory goes with the run, unless keep says a resume can use it.
keep=''
trap '[ -z "$temporary" ] || [ -n "$keep" ] || rm -rf -- "$work"' EXIT
mark=$work/.narcissistic-parallel
exec {lock}<"$work" && flock -n "$lock" || die "'$work' is in use by another run of $name"

# refuse MESSAGE: refuses the work directory with a message and status 2, leaving it as it is.
refuse() {
    keep=1
    die "$1" 2
}

# own_entry NAME: whether NAME, in the work directory, is one this tool or the merge makes.
own_entry() {
    [[ $1 =~ ^(\.narcissistic-parallel(\.new)?|plan(\.new)?|merged(\.new)?|joblog|todo|lines|lifeline)$ ]] ||
        [[ $1 =~ ^(shards|worker\.[A-Za-z0-9]{6}|shards/[0-9]+\.[0-9]+(\.part)?)$ ]]
}

arguments=$(printf 'narcissistic-parallel work directory\nbase %s\nfirst %s\nlast %s\nshards %s\nfile %q\n' \
    "$base" "$first" "$last" "${shards_arg:-by cost}" "$file")
entries=("$work"/*)
if [ -f "$mark" ] && [ ! -L "$mark" ]; then
    for entry in "${entries[@]}" "$work"/shards/*; do
        entry=${entry#"$work"/}
        own_entry "$entry" || refuse "'$work' holds '$entry', which is not this tool's; it is left as it is"
        # Only the shards may be anything: the merge uses none that is not the worker's own.
        if [[ $entry != shards/* ]] && [ -L "$work/$entry" ]; then
            refuse "'$work' holds '$entry' as a symbolic link, which is not this tool's; it is left as it is"
        fi
    done
    [ ! -e "$work/shards" ] || [ -d "$work/shards" ] || refuse "'$work/shards' is not a directory; it is left as it is"
    [ ! -e "$work/joblog" ] || [ -f "$work/joblog" ] || refuse "'$work/joblog' is not a file; it is left as it is"
    [ "$(cat -- "$mark")" = "$arguments" ] ||
        refuse "'$work' belongs to another run:"$'\n'"$(tail -n +2 -- "$mark")"
elif [ ${#entries[@]} -gt 0 ]; then
    refuse "'$work' is not empty and not a work directory of this tool; give it a new or empty one"
fi

# write_durably TARGET COMMAND...: replaces TARGET by the output of COMMAND at once, so an
# interruption leaves the old content or the new, never a mix; on disk before the rename, so a
# crash cannot leave it empty.
write_durably() {
    local target=$1
    shift
    "$@" >"$target.new" && sync -- "$target.new" && mv -- "$target.new" "$target" && return 0
    rm -f -- "$target.new"
    return 1
}

# job_slots: prints how many jobs GNU parallel runs at a time over every login: N for a login
# given as N/LOGIN, JOBS (or this machine's cores) for each other one.
job_slots() {
    local each=${jobs:-$(nproc)} total=0 login entries
    [ -n "$logins" ] || entries=(:)
    [ -z "$logins" ] || IFS=', ' read -ra entries <<<"$logins"
    for login in "${entries[@]}"; do
        if [[ $login =~ ^([0-9]+)/ ]]; then total=$((total + 10#${BASH_REMATCH[1]})); else total=$((total + each)); fi
    done
    printf '%d' "$total"
}

# The plan: each count cut so that no shard is expected to take over a third of 1 % of the run,
# nor over 2 % of the run spread over the cores, nor under a second, or 4 over ssh, whose start
# costs a job about 0.4 s.
plan_options=(-c "${cores:-$(job_slots)}")
[ -z "$shards_arg" ] || plan_options+=(-s "$shards_arg")
[ -z "$logins" ] || plan_options+=(-m 4)
make_plan() { printf 'base %s\n' "$base" && "$worker" --plan "${plan_options[@]}" "$base" "$first" "$last"; }
make_joblog() { printf 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n'; }

# The mark first: from then on the directory is known for the tool's own. A run broken off
# while making the rest leaves it to the next.
{ [ -f "$mark" ] || write_durably "$mark" printf '%s\n' "$arguments"; } &&
    { [ -d "$work/shards" ] || mkdir -- "$work/shards"; } &&
    { [ -f "$work/plan" ] || write_durably "$work/plan" make_plan; } &&
    { [ -f "$work/joblog" ] || write_durably "$work/joblog" make_joblog; } ||
    die "cannot write in '$work'"
# What a run that was broken off left on its way.
rm -f -- "$work"/shards/*.part "$work/.narcissistic-parallel.new" "$work/todo" "$work/lines" "$work/lifeline"
rm -rf -- "$work"/worker.??????

# The plan's counts: shards_of[COUNT], and weight_of[COUNT], the expected time of one of its
# shards in milliseconds.
declare -A shards_of=() weight_of=()
while read -r n count weight; do
    shards_of[$n]=$count weight_of[$n]=$weight
done < <(awk 'NR > 1 { printf "%d %d %d\n", $1, $2, $3 * 1000 + 1 }' "$work/plan")
((${#shards_of[@]} == last - first + 1)) || die "'$work/plan' is damaged"

# read_record: sets next to the next count to write, from the merge's record.
read_record() {
    next=$first
    [ ! -f "$work/merged" ] || read -r next _ <"$work/merged"
    [[ $next =~ ^[0-9]+$ ]] || next=$first
}

# read_todo: lists the shards still to search in todo, and counts for each count those done.
read_todo() {
    local n s count
    "$merge" --missing "$work" >"$work/todo" || die "cannot read the work directory '$work'"
    declare -gA done_of=()
    for n in "${!shards_of[@]}"; do done_of[$n]=${shards_of[$n]}; done
    while read -r n s count; do done_of[$n]=$((done_of[$n] - 1)); done <"$work/todo"
}

# The tool's standard output, for the merge that writes to it from within a command substitution.
exec {output}>&1
file_operand=()
[ -z "$file" ] || file_operand=("$file")
output_gone=''

# merge_now: appends every count that is done and follows those written, through the merge,
# whose messages go to standard error but for its list of missing shards, which the tool sums up
# at the end. Fails when it could not append a count that was done.
merge_now() {
    local status line
    hide_progress
    # The merge is not stopped by the terminal's keys, nor ended by them halfway through a count:
    # the tool answers them once it is done.
    (
        trap '' INT HUP TSTP TTIN TTOU
        [ -z "$lifeline" ] || exec {lifeline}>&-
        exec "$merge" "$work" "${file_operand[@]}" 2>&1 >&"$output"
    ) | while IFS= read -r line; do
        [ -n "$line" ] && ! [[ $line =~ ^narcissistic-merge:\ [0-9]+\ digits:\ [0-9]+\ of\ [0-9]+\ shards\ missing: ]] &&
            printf '%s\n' "$line" >&2
    done
    status=${PIPESTATUS[0]}
    read_record
    # Standard output's reader has gone: the tool ends as a filter does.
    ((status == 128 + 13)) && output_gone=1 && return 1
    ((next > last)) || ((done_of[$next] != shards_of[$next]))
}

# --- The progress line: only when standard error is a terminal and the tool is in its
# foreground, redrawn every second and whenever a shard finishes, cut to the terminal's width
# read at every draw, and taken off while the terminal changes its size. It tells the counts
# written, the shards done, the time since the start, and the time left, estimated from the
# expected times of the shards done in this run and of those left. The cursor is left at the
# start of the line, so that a terminal which rewraps it onto more rows keeps the cursor on the
# first of them, and erasing to the end of the screen takes every row of it.
progress=''
shown=''
if [ -t 2 ]; then
    progress=1
    # The line is drawn from traps too, which bash may run while a command of the tool has its
    # standard error sent elsewhere: so it goes to a descriptor of its own.
    exec {terminal}>&2
    started=$EPOCHSECONDS
    resized=0
    # clock NAME SECONDS: sets NAME to SECONDS as H:MM:SS or M:SS.
    clock() {
        if (($2 >= 3600)); then
            printf -v "$1" '%d:%02d:%02d' $(($2 / 3600)) $(($2 / 60 % 60)) $(($2 % 60))
        else
            printf -v "$1" '%d:%02d' $(($2 / 60)) $(($2 % 60))
        fi
    }
    # in_foreground: whether the tool's process group has the terminal; read from /proc, since a
    # child stopped by the terminal's keys would hold the tool up. The fields are split with an
    # IFS of its own, since a trap may run inside a read that has set IFS for itself.
    in_foreground() {
        local stat='' fields tries
        [ -e /proc/$$/stat ] || return 0
        for tries in 1 2 3; do read -r stat </proc/$$/stat 2>/dev/null && break; done
        IFS=' ' read -ra fields <<<"${stat##*) }"
        ((${#fields[@]} >= 6)) && [ "${fields[2]}" = "${fields[5]}" ]
    }
    draw_format=('\r%s\033[J\r')
    show_progress() {
        local elapsed=$((EPOCHSECONDS - started)) text left time columns=80 size='' stops_before=$stops
        stty size <&"$terminal" 2>/dev/null | read -r _ size
        # No regular expression here: the stop trap draws the line, and a match of its own would
        # take BASH_REMATCH from the main loop between that loop's match and its use.
        case $size in
            '' | *[!0-9]*) ;;
            *) ((size > 1)) && columns=$size ;;
        esac
        clock time "$elapsed"
        text="base $base: $((next - first)) of $((last - first + 1)) counts written, $shards_done of $shards_total shards done, $time"
        if ((weight_done > 0 && elapsed > 0)); then
            left=$(((elapsed * weight_left + weight_done / 2) / weight_done))
            clock time "$left"
            text+=", about $time left"
        fi
        # Asked last, since the tool may have been stopped and sent to the background while it
        # read the size. While the terminal changes its size the line stays off, since it may
        # rewrap it at every step.
        ((${EPOCHREALTIME/./} - resized >= 300000)) && in_foreground || return
        # A stop between here and the draw must find the line shown, and cancels the draw:
        # the format is empty once stops has moved on, for printf is not broken off by a trap.
        shown=1
        printf "${draw_format[stops - stops_before]:-}" "${text:0:columns-1}" >&"$terminal"
    }
    # Taken off only in the foreground: in the background the cursor's row is the shell's. A stop
    # between the question and the erase cancels the erase, as it does a draw, and the question
    # is asked again: the line may have been drawn again in the foreground, or not at all in the
    # background.
    erase_format=('\r\033[J')
    hide_progress() {
        local stops_before=-1
        while [ -n "$shown" ] && ((stops_before != stops)); do
            stops_before=$stops
            in_foreground && printf "${erase_format[stops - stops_before]:-}" >&"$terminal"
        done
        shown=''
    }
    on_resize() {
        hide_progress
        resized=${EPOCHREALTIME/./}
    }
fi

# The tool and its jobs stop together on the terminal's stop keys and go on together; the clock
# skips the time stopped. While the jobs run, the tool ignores those keys, and so does every
# process it starts, since one stopped by them would hold the tool up for ever; a sentinel (see
# start_jobs) catches them instead and asks the tool to stop with SIGUSR1. GNU parallel stops
# first, so that it starts no job while its jobs are stopped; then each job, and its process
# group once it has made one of its own.
parallel_pid=''
# signal_jobs SIGNAL: sends SIGNAL to each job that GNU parallel runs, read from /proc without a
# child, which would stop with the tool.
signal_jobs() {
    local children=() child
    IFS=' ' read -ra children <"/proc/$parallel_pid/task/$parallel_pid/children" 2>/dev/null
    for child in "${children[@]}"; do kill "-$1" "$child" "-$child" 2>/dev/null; done
}
stops=0
on_stop() {
    local stopped=$EPOCHSECONDS
    stops=$((stops + 1))
    hide_progress
    if [ -n "$parallel_pid" ]; then
        kill -STOP "$parallel_pid" 2>/dev/null
        signal_jobs STOP
    fi
    kill -STOP $$
    if [ -n "$parallel_pid" ]; then
        signal_jobs CONT
        kill -CONT "$parallel_pid" 2>/dev/null
    fi
    [ -z "$progress" ] || started=$((started + EPOCHSECONDS - stopped))
    show_progress
}

# shard_finished COUNT SHARD: counts the shard among those done.
shard_finished() {
    done_of[$1]=$((done_of[$1] + 1))
    shards_done=$((shards_done + 1))
    weight_done=$((weight_done + weight_of[$1]))
    weight_left=$((weight_left - weight_of[$1]))
}

# --- The jobs

# prepare_jobs: sets job to the command of every job, and remote to GNU parallel's options for
# the logins. A job runs the worker on one shard into shards/COUNT.SHARD.part, renames it once
# the worker has ended well, and then writes "COUNT SHARD". Over ssh the worker is copied to each
# machine into a directory of the run's own, where the jobs run, and each shard comes back into
# the same directory here, from which the tool moves it to shards/.
prepare_jobs() {
    local run shard='shards/{1}.{2}'
    stage=''
    remote=()
    if [ -n "$logins" ]; then
        stage=$(mktemp -d "$work/worker.XXXXXX") && cp -- "$worker" "$stage/narcissistic-shard" &&
            mkdir -- "$stage/shards" || die "cannot copy the shard worker to '$work'"
        run=./narcissistic-shard
        # A login that does not answer is named once and left out; a job that fails goes to
        # another machine.
        remote=(-S "$logins" --filter-hosts --retries 3 --wd "${stage##*/}" --basefile "$stage/./narcissistic-shard"
            --return "$stage/./shards/{1}.{2}" --cleanup)
        job="mkdir -p shards && $run --sealed $base {1} {2} {3} >$shard.part && mv -f $shard.part $shard && echo {1} {2}"
    else
        run=$(printf '%q' "$worker")
        job="$run --sealed $base {1} {2} {3} >$shard.part && mv -T $shard.part $shard && echo {1} {2}"
    fi
}

# take_in COUNT SHARD: a shard that came back from a login moves to shards/.
take_in() {
    [ -z "$stage" ] || [ ! -f "$stage/shards/$1.$2" ] || mv -T -- "$stage/shards/$1.$2" "$work/shards/$1.$2"
}

# start_jobs: starts GNU parallel on the shards to do, in a process group of its own, so that
# signals meant for the tool do not reach it or its jobs, and a watch on the lifeline, a FIFO
# whose only writer is the tool: when the tool ends, however it ends, or closes it, the watch
# stops GNU parallel, which stops its jobs, and then removes the worker's copies on the logins.
start_jobs() {
    mkfifo -- "$work/lines" "$work/lifeline" || die "cannot write in '$work'"
    # The tool holds the lifeline open for writing and reading, so that opening it never waits.
    exec {lifeline}<>"$work/lifeline"
    set -m
    (cd -- "$work" && exec parallel --will-cite --joblog "+$work/joblog" --colsep ' ' "${jobs_option[@]}" \
        "${remote[@]}" "$job" :::: "$work/todo") </dev/null >"$work/lines" 2>&1 {lifeline}>&- {output}>&- &
    parallel_pid=$!
    # GNU parallel ignores TERM while it starts, so the watch asks until it has gone. Its sleep,
    # which may outlive it, leaves the lock alone.
    (
        exec {lifeline}>&-
        read -r _ <"$work/lifeline"
        while kill -TERM "$parallel_pid" 2>/dev/null; do sleep 1; done
        [ -z "$logins" ] ||
            (cd -- "$work" && timeout 60 parallel --will-cite --nonall -S "$logins" rm -rf "${stage##*/}")
    ) </dev/null >/dev/null 2>&1 {lock}<&- {output}>&- &
    watch_pid=$!
    set +m
    # The sentinel, in the tool's process group, waits on the lifeline too, running no command
    # that a stop key could stop.
    trap '' TSTP TTIN TTOU
    trap on_stop USR1
    [ -z "$progress" ] || trap on_resize WINCH
    (
        trap 'kill -USR1 $$' TSTP
        exec {lifeline}>&-
        read -r _ <"$work/lifeline"
    ) </dev/null >/dev/null 2>&1 {lock}<&- {output}>&- &
    exec {lines}<"$work/lines"
}

# read_line: reads the next line of the jobs' output into line, redrawing the progress line every
# second while it waits. Fails at the end of the output.
read_line() {
    local piece status
    line=''
    while :; do
        if [ -n "$progress" ]; then
            IFS= read -r -t 1 -u "$lines" piece
        else
            IFS= read -r -u "$lines" piece
        fi
        status=$?
        line+=$piece
        ((status == 0)) && return 0
        ((status > 128)) || return 1
        show_progress
    done
}

# run_jobs: runs the jobs, and merges each count that they finish; passes every other line of
# theirs on as a message. Fails when a merge fails.
run_jobs() {
    local failed=''
    prepare_jobs
    start_jobs
    show_progress
    while read_line; do
        if [[ $line =~ ^([0-9]+)\ ([0-9]+)$ ]] && [ -n "${shards_of[${BASH_REMATCH[1]}]:-}" ]; then
            take_in "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
            shard_finished "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
            if [ -z "$failed$interrupted" ] && ((next <= last && done_of[$next] == shards_of[$next])); then
                merge_now || { failed=1; close_lifeline; }
            fi
        elif [ -n "$line" ]; then
            hide_progress
            printf '%s\n' "$line" >&2
        fi
        show_progress
    done
    exec {lines}<&-
    close_lifeline
    # A signal breaks off wait; the jobs are then ending, and the tool waits for them.
    for pid in "$parallel_pid" "$watch_pid"; do
        while ! wait "$pid" && kill -0 "$pid" 2>/dev/null; do :; done
    done
    parallel_pid=''
    hide_progress
    trap - TSTP TTIN TTOU USR1 WINCH
    rm -f -- "$work/lines" "$work/lifeline"
    if [ -n "$stage" ]; then
        for shard in "$stage"/shards/*; do
            [[ ${shard##*/} =~ ^([0-9]+)\.([0-9]+)$ ]] && take_in "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
        done
        rm -rf -- "$stage"
    fi
    [ -z "$failed" ]
}

read_record
read_todo
shards_total=0 shards_done=0 weight_done=0 weight_left=0
for n in "${!shards_of[@]}"; do
    shards_total=$((shards_total + shards_of[$n]))
    shards_done=$((shards_done + done_of[$n]))
    weight_left=$((weight_left + (shards_of[$n] - done_of[$n]) * weight_of[$n]))
done
# What is done already goes in first; a resume goes on only where the last merge ended.
merged_well=1
if ((next > last)) || ((done_of[$next] == shards_of[$next])); then merge_now || merged_well=''; fi
if [ -n "$merged_well" ] && [ -z "$interrupted" ] && [ -s "$work/todo" ]; then
    run_jobs || merged_well=''
    # A shard that came back last may complete a count.
    if [ -n "$merged_well" ] && [ -z "$interrupted$output_gone" ]; then merge_now || merged_well=''; fi
fi
rm -f -- "$work/todo"

if ((next > last)); then exit 0; fi
if [ -n "$output_gone" ]; then
    [ -z "$temporary" ] || rm -rf -- "$work"
    trap - PIPE
    kill -PIPE $$
fi
read_todo
missing=$(cut -d ' ' -f 1 "$work/todo" | uniq | paste -sd ' ')
rm -f -- "$work/todo"
# A temporary work directory is kept when a resume can use it: when shards are done that are
# not yet written, and the run was cut short or its output is a file that can be mended (a pipe
# or FIFO whose reader has gone cannot).
if [ -n "$temporary" ] && [ -n "$(ls -A -- "$work/shards")" ]; then
    if { [ -n "$merged_well" ] && [ -n "$missing" ]; } || { [ -n "$file" ] && [ -f "$file" ]; } ||
        { [ -z "$file" ] && [ -f /dev/stdout ]; }; then
        keep=1
    fi
fi
[ -z "$interrupted" ] || say "interrupted; every job has ended"
kept=''
[ -z "$keep" ] && [ -n "$temporary" ] || kept=1
if [ -n "$merged_well" ]; then
    resume="to resume, start it again with the same arguments and -d $work"
    [ -z "$temporary" ] || resume="$resume (kept for that)"
    if [ -n "$missing" ]; then
        say "digit counts not done: $missing${kept:+; $resume}"
    elif [ -n "$kept" ]; then
        say "$resume"
    fi
else
    # The merge has said what failed; a resume goes on only once that is mended.
    [ -z "$missing" ] || say "digit counts not done: $missing"
    mended="the same arguments and -d $work go on from them once the problem above is mended"
    [ -z "$kept" ] || say "the finished shards are kept in '$work': $mended"
fi
exit 1
