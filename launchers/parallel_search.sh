#!/usr/bin/env bash
# Searches a range of digit counts under GNU parallel, on this machine's cores or over ssh: GNU
# parallel runs the shard worker once for every shard of the plan not done, and its output goes
# to narcissistic-run collect, which stores each finished shard in the work directory and appends
# each count's lines to FILE, or standard output, as soon as it and every count before it are
# done: exactly what one run of the program over the whole range writes. The work directory, and
# every rule about it, is narcissistic-run's, and so is the progress line; this tool runs the jobs
# and answers the terminal's keys and the signals.
# Usage: parallel_search.sh [-h] [-j JOBS] [-S LOGINS] [-c CORES] [-s SHARDS] [-d WORKDIR] BASE FIRST LAST [FILE]
set -uo pipefail
# The last command of a pipeline runs in the tool itself: the run reads what its commands print
# through pipes, never through command substitutions, whose text bash parses again in the child,
# where a signal's trap breaks the parse (bash 5.2).
shopt -s lastpipe

name=${0##*/}
here=$(dirname -- "$(realpath -- "$0" 2>/dev/null || printf '%s' "$0")")
# What both launchers share: beside this one in the sources, in libexec once installed.
# shellcheck source-path=SCRIPTDIR source=launcher_common.sh
source "$here/launcher_common.sh" 2>/dev/null || source "$here/../libexec/narcissistic/launcher_common.sh" || exit 2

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
    printf '  in a work directory of narcissistic-run (NARCISSISTIC_RUN, beside this tool or on PATH)\n'
    printf '  -j JOBS     jobs at a time on each machine (default: one per core)\n'
    printf '  -S LOGINS   machines in the --sshlogin form of GNU parallel (: is this one)\n'
    printf '  -c CORES    the cores the plan is cut for (default: the jobs at a time on all machines)\n'
    printf '  -s SHARDS   shards per digit count (default: by the expected cost)\n'
    printf '  -d WORKDIR  the work directory, kept for resuming (default: a temporary one)\n'
    printf '  -h, --help  prints this and exits\n'
    printf '  --version   prints the version and exits\n'
}

# The options that cut the plan, and the arguments, go to narcissistic-run init as they were given:
# it checks them all, and cuts the plan for the jobs at a time over the logins.
jobs='' logins='' init_options=() work_arg='' version_wanted=''
while getopts ':hj:S:c:s:d:-:' option; do
    case $option in
        h)
            usage_text
            exit 0
            ;;
        j | S | c | s)
            init_options+=("-$option" "$OPTARG")
            [ "$option" != j ] || jobs=$OPTARG
            [ "$option" != S ] || logins=$OPTARG
            ;;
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
base=$1
# The name is used as given, blanks and line ends included, as the program uses it; only made
# absolute, since the jobs do not run where the tool was started.
file=${4:-}
[ -z "$file" ] || [[ $file == /* ]] || file=$PWD/$file
run=$(companion NARCISSISTIC_RUN narcissistic-run) ||
    die 'cannot find narcissistic-run beside this tool or on PATH; name it in NARCISSISTIC_RUN'
command -v parallel >/dev/null || die 'GNU parallel is not installed'
file_operand=()
[ -z "$file" ] || file_operand=("$file")

# Signals are answered once the jobs run: by ending every job and leaving the work directory
# ready to resume.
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

# The tool's own folder, for the FIFOs it reads and writes, the ssh connections it shares and
# the worker it copies to the logins; removed at the end by the tool, or by the watch (see
# start_jobs) when the tool is killed.
private=$(mktemp -d "${TMPDIR:-/tmp}/narcissistic-parallel.XXXXXX") || die 'cannot make a temporary folder'
# The ssh connections to a login share one, whose socket is kept there, and end with the run.
printf -v control_path '%q' "$private/%C"
ssh_command="${PARALLEL_SSH:-ssh} -o ControlMaster=auto -o ControlPath=$control_path -o ControlPersist=60"
# A job's ssh gives up a login lost on the way within half a minute too, which frees its slot
# for a job that GNU parallel then gives to another login.
job_ssh_command="$ssh_command -o ConnectTimeout=20 -o ServerAliveInterval=5"
remote_logins=()
# let_logins_go: ends the shared ssh connections to the logins that answered (see ask_logins).
let_logins_go() {
    local login
    for login in "${remote_logins[@]}"; do eval "$ssh_command"' -O exit -- "$login"' >/dev/null 2>&1; done
}
# The work directory, narcissistic-run's, which init makes: the one given, or a temporary one that
# narcissistic-run makes and removes with the run unless keep says a resume can use it.
temporary='' keep=''
trap 'let_logins_go; rm -rf -- "$private"; [ -z "$temporary" ] || [ -n "$keep" ] || "$run" remove "$work"' EXIT
if [ -n "$work_arg" ]; then
    work=$work_arg
    [[ $work == /* ]] || work=$PWD/$work
else
    "$run" temporary | read -r work || exit 1
    temporary=1
fi

# The plan, cut for the jobs at a time over the logins, once init has found that FILE can be
# written. Nothing to search (FIRST past the base's last count) ends the run at once, in silence.
"$run" init --tool "$name" "${init_options[@]}" "$work" "${@:1:3}" "${file_operand[@]}"
status=$?
((status == 3)) && exit 0
((status == 0)) || exit "$status"
# The run's lock, narcissistic-run's, held on a descriptor of the tool's for the rest of the run:
# every subcommand the tool runs shares it, and no other run gets it. Nothing else that the tool
# starts holds that descriptor, so that no job left behind keeps the directory from the next run.
exec {lock}<"$work" || die "cannot open the work directory '$work'"
export NARCISSISTIC_RUN_LOCK=$lock
"$run" lock "$work" || exit 1

# --- The pool: with -S, the logins each get their jobs at a time as GNU parallel's N/LOGIN, which
# -j 100% takes as given, whatever GNU parallel's -j in PARALLEL says; --filter-hosts is not used,
# since it puts the cores it finds in place of that N. Each login is asked first, once, and one
# that does not answer is named with ssh's own words and left out.

# The folder of the worker's copy on each login, under its home: named from the work directory's
# id, so that a run removes what an earlier one left on a login that was gone at its end.
folder=''
if [ -n "$logins" ]; then
    "$run" id "$work" | read -r id || exit 1
    folder=narcissistic-parallel-$id
fi
pool=()

# remote LOGIN WORD...: runs the command of those words on the login, through the tool's shared
# ssh unless the login names an ssh command of its own, in GNU parallel's form "SSH OPTIONS...
# HOST". ssh hands the login's shell one line to split, so each word goes in single quotes. A
# login lost on the way is given up within half a minute.
remote() {
    local login=$1 word command=()
    shift
    for word; do command+=("'${word//\'/\'\\\'\'}'"); done
    if [[ $login == *' '* ]]; then
        eval "$login"' "${command[*]}"'
    else
        eval "$ssh_command"' -o BatchMode=yes -o ConnectTimeout=20 -o ServerAliveInterval=5 -- "$login" "${command[*]}"'
    fi </dev/null {lock}<&-
}

# ask_logins: sets pool to GNU parallel's -S options for every login that answers, removing there
# what an earlier run may have left, and remote_logins to those of them that are not this machine.
ask_logins() {
    local entries index slots=() names=() asked=() reason
    IFS=',' read -ra entries <<<"$logins"
    for index in "${!entries[@]}"; do
        slots[index]=${jobs:+$jobs/} names[index]=${entries[index]}
        if [[ ${entries[index]} =~ ^([0-9]+/)(.+)$ ]]; then slots[index]=${BASH_REMATCH[1]} names[index]=${BASH_REMATCH[2]}; fi
        [ "${names[index]}" = : ] && continue
        remote "${names[index]}" rm -rf -- "$folder" 2>"$private/answer.$index" &
        asked[index]=$!
    done
    for index in "${!entries[@]}"; do
        if [ -n "${asked[index]:-}" ]; then
            if ! wait "${asked[index]}"; then
                paste -sd ' ' "$private/answer.$index" | IFS= read -r reason
                say "leaves out the login '${names[index]}', which does not answer: ${reason:-ssh fails}"
                continue
            fi
            remote_logins+=("${names[index]}")
        fi
        pool+=(-S "${slots[index]}${names[index]}")
    done
}

# The time since the start, less the time stopped.
started=$EPOCHSECONDS

# The tool and its jobs stop together on the terminal's stop keys and go on together; the clock
# skips the time stopped. While the jobs run, the tool ignores those keys, and so does every
# process it starts (but the progress line, which takes itself off the screen and stops), since
# one stopped by them would hold the tool up for ever; a sentinel (see
# start_jobs) catches them instead and asks the tool to stop with SIGUSR1. GNU parallel stops
# first, so that it starts no job while its jobs are stopped; then each job, and its process
# group once it has made one of its own.
runner_pid='' progress_pid=''
# find_parallel: sets parallel_pid to GNU parallel's, the one child of the runner (see
# start_jobs), or to nothing once it has ended; read from /proc without a child, which would stop
# with the tool. Like every field read in a trap, split with an IFS of its own, since the trap may
# run inside a read that has set IFS for itself.
find_parallel() {
    parallel_pid=''
    [ -z "$runner_pid" ] || IFS=' ' read -r parallel_pid _ <"/proc/$runner_pid/task/$runner_pid/children" 2>/dev/null
}
# signal_jobs SIGNAL: sends SIGNAL to each job that GNU parallel runs.
signal_jobs() {
    local children=() child
    IFS=' ' read -ra children <"/proc/$parallel_pid/task/$parallel_pid/children" 2>/dev/null
    for child in "${children[@]}"; do kill "-$1" "$child" "-$child" 2>/dev/null; done
}
# stopped PID: whether the process is stopped (or gone); its state is the field after its name.
stopped() {
    local stat=''
    read -r stat <"/proc/$1/stat" 2>/dev/null || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = T ]
}
on_stop() {
    local stopped=$EPOCHSECONDS parallel_pid tries
    # The terminal's stop key stops the progress line too, which takes it off the screen first:
    # the tool stops only once it has, so that the shell's rows after the stop are never written.
    if [ -n "$progress_pid" ]; then
        for ((tries = 0; tries < 20; ++tries)); do stopped "$progress_pid" && break; sleep 0.1; done
    fi
    find_parallel
    if [ -n "$parallel_pid" ]; then
        kill -STOP "$parallel_pid" 2>/dev/null
        signal_jobs STOP
    fi
    kill -STOP $$
    if [ -n "$parallel_pid" ]; then
        signal_jobs CONT
        kill -CONT "$parallel_pid" 2>/dev/null
    fi
    started=$((started + EPOCHSECONDS - stopped))
}

# --- The jobs

# start_jobs SHARDS: starts GNU parallel on the shards, its output read by collect, and a watch
# on the lifeline, a FIFO whose only writer is the tool: when the tool ends, however it ends, or
# closes it, the watch stops GNU parallel, which stops its jobs, and removes the worker's copies
# from the logins and the tool's folder. GNU parallel runs under a runner, a subshell that waits
# for it, in a process group of its own, so that signals meant for the tool do not reach it or
# its jobs; the runner ends by exit with GNU parallel's status, never by a signal, since bash
# names on standard error a job of its own that a signal killed, and the runner's own such notice
# goes nowhere. Their messages, GNU parallel's and collect's, go through a FIFO to narcissistic-run
# watch, which writes them to standard error with the progress line below them, on a terminal.
start_jobs() {
    local command joblog options=()
    : >"$private/lost" && exec {lost_logins}<"$private/lost"
    printf -v command '%q' "$worker"
    "$run" joblog "$work" | IFS= read -r joblog
    mkfifo -- "$private/messages" "$private/lifeline" || die "cannot write in '$private'"
    # The tool holds the lifeline open for writing and reading, so that opening it never waits.
    exec {lifeline}<>"$private/lifeline"
    exec {to_collect}> >(
        exec {lifeline}>&-
        exec "$run" collect "$work" "${file_operand[@]}" 2>"$private/messages"
    )
    collect_pid=$!
    # Over ssh every job runs the copy that GNU parallel sends to the login's folder; on this
    # machine, the same copy in the tool's folder, where GNU parallel runs.
    if ((${#pool[@]} == 0)); then
        options=(${jobs:+-j "$jobs"})
    else
        options=(-j 100% "${pool[@]}" --retries 3)
        if ((${#remote_logins[@]} > 0)); then
            mkdir -- "$private/$folder" && cp -- "$worker" "$private/$folder/narcissistic-shard" ||
                die "cannot copy the shard worker to '$private'"
            options+=(--ssh "$job_ssh_command" --wd "$folder" --basefile "$private/$folder/./narcissistic-shard")
            command=./narcissistic-shard
        fi
    fi
    set -m
    (
        cd -- "$private" || exit
        parallel --will-cite --joblog "+$joblog" --colsep ' ' "${options[@]}" "$command --sealed $base {1} {2} {3}" \
            :::: - <<<"$1" 2>"$private/messages"
        exit
    ) >&"$to_collect" 2>/dev/null {lifeline}>&- {to_collect}>&- {lock}<&- &
    runner_pid=$!
    exec {to_collect}>&-
    # GNU parallel ignores TERM while it starts, so the watch asks until it has gone. Its sleep,
    # which may outlive it, leaves the lock alone.
    (
        exec {lifeline}>&-
        read -r _ <"$private/lifeline"
        while kill -0 "$runner_pid" 2>/dev/null; do
            find_parallel
            [ -z "$parallel_pid" ] || kill -TERM "$parallel_pid"
            sleep 1
        done
        # A login that does not answer now is named as lost (see name_lost_logins).
        for login in "${remote_logins[@]}"; do remote "$login" rm -rf -- "$folder" || printf '%s\n' "$login" & done
        wait
        let_logins_go
        rm -rf -- "$private"
    ) </dev/null >>"$private/lost" 2>/dev/null {lock}<&- &
    watch_pid=$!
    set +m
    # The time left is spread over the jobs at a time of the logins that answered.
    local pace=(${jobs:+-j "$jobs"}) logins_asked='' index
    for ((index = 1; index < ${#pool[@]}; index += 2)); do logins_asked+=${logins_asked:+,}${pool[index]}; done
    [ -z "$logins_asked" ] || pace+=(-S "$logins_asked")
    "$run" watch --elapsed $((EPOCHSECONDS - started)) "${pace[@]}" "$work" <"$private/messages" >/dev/null \
        {lifeline}>&- {lock}<&- &
    progress_pid=$!
    # The sentinel, in the tool's process group, waits on the lifeline too, running no command
    # that a stop key could stop.
    trap '' TSTP TTIN TTOU
    trap on_stop USR1
    (
        trap 'kill -USR1 $$' TSTP
        exec {lifeline}>&-
        read -r _ <"$private/lifeline"
    ) </dev/null >/dev/null 2>&1 {lock}<&- &
}

# name_lost_logins: names each login that the watch could not reach at the end of the jobs: lost
# during the run, GNU parallel gave the jobs it lost to the others, and it keeps the worker's copy.
name_lost_logins() {
    local login
    while IFS= read -r login <&"$lost_logins"; do
        say "lost the login '$login' during the run: the jobs it lost went to the other logins, and its copy of the worker in '$folder' stays there"
    done
    exec {lost_logins}<&-
}

# run_jobs SHARDS: runs the jobs on the shards and sets collected to collect's status and
# merge_failed when collect did not read the jobs' output to its end, or did but failed when every
# job had ended well. Collect ends before the jobs only when a merge has failed, or its output has
# gone: the jobs then end too, since what they find would go nowhere.
run_jobs() {
    local pid searched collect_first=''
    start_jobs "$1"
    while kill -0 "$runner_pid" 2>/dev/null; do
        if [ -n "$lifeline" ] && ! kill -0 "$collect_pid" 2>/dev/null; then
            collect_first=1
            close_lifeline
        fi
        sleep 0.2 {lock}<&- &
        wait $!
    done
    close_lifeline
    # A signal breaks off wait; the jobs are then ending, and the tool waits for them. Each is
    # asked once more for its status once it has gone.
    for pid in "$watch_pid" "$runner_pid" "$collect_pid" "$progress_pid"; do
        while kill -0 "$pid" 2>/dev/null; do wait "$pid"; done
    done
    name_lost_logins
    wait "$runner_pid"
    searched=$?
    wait "$collect_pid"
    collected=$?
    # Its own failures it names itself; an end by a signal (but that of a reader gone) is named here.
    if ((collected > 128 && collected != 128 + 13)); then
        say "narcissistic-run collect, which stores the shards and writes the lines, was ended by signal $((collected - 128)) ($(kill -l "$collected"))"
    fi
    runner_pid='' progress_pid=''
    trap - TSTP TTIN TTOU USR1
    if [ -n "$collect_first" ] || ((searched == 128 + 13)) || ((searched == 0 && collected != 0)); then merge_failed=1; fi
}

# The shards not done, one "DIGITS SHARD SHARDS" a line, and the jobs that search them; with
# none left, what is done is merged once more.
todo=''
"$run" missing "$work" | { IFS= read -r -d '' todo || :; } || exit 1
todo=${todo%$'\n'}
collected=1 merge_failed=''
[ -z "$logins" ] || ask_logins
if [ -z "$todo" ]; then
    "$run" merge "$work" "${file_operand[@]}"
    collected=$?
    ((collected == 0)) || merge_failed=1
elif [ -n "$logins" ] && ((${#pool[@]} == 0)); then
    say 'no login is left to run the jobs'
elif [ -z "$interrupted" ]; then
    run_jobs "$todo"
fi

# --- The end: a closed standard output ends the tool as it ends a filter; otherwise a line sums
# the run up, and a run that did not end well says how to go on.
if ((collected == 128 + 13)); then
    [ -z "$temporary" ] || "$run" remove "$work"
    trap - PIPE
    kill -PIPE $$
fi
"$run" status --elapsed $((EPOCHSECONDS - started)) "$work" | IFS= read -r summary
if ((collected == 0)); then
    say "$summary"
    exit 0
fi
# A temporary work directory is kept when a resume can use it: unless the merge failed on an
# output that cannot be mended (a pipe or FIFO whose reader has gone).
if [ -n "$temporary" ] && { [ -z "$merge_failed" ] || { [ -n "$file" ] && [ -f "$file" ]; } ||
    { [ -z "$file" ] && [ -f /dev/stdout ]; }; }; then
    keep=1
fi
[ -z "$interrupted" ] || say "interrupted; every job has ended"
say "$summary"
if [ -z "$temporary" ] || [ -n "$keep" ]; then
    if [ -z "$merge_failed" ]; then
        say "to resume, start it again with the same arguments and -d $work${temporary:+ (kept for that)}"
    else
        say "the finished shards are kept in '$work': the same arguments and -d $work go on from them once the problem above is mended"
    fi
fi
exit 1
