#!/usr/bin/env bash
# Searches a range of digit counts on a Slurm cluster: `submit` submits the shards of the work
# directory's plan as job arrays, each task one shard searched and stored by narcissistic-run;
# `merge` appends every whole count to FILE. narcissistic-run owns the work directory: it cuts
# the plan, lists the shards into arrays and tells the words that submit each, and records them;
# this tool only asks Slurm and hands over its answers.
# Usage: slurm.sh submit [-s SHARDS] [-c CORES] [-m SECONDS] [-w [-r TIMES]] -d DIR BASE FIRST LAST [-- SBATCH_ARGS...]
#        slurm.sh merge -d DIR FILE
set -uo pipefail

name=${0##*/}
here=$(dirname -- "$(realpath -- "$0" 2>/dev/null || printf '%s' "$0")")
# What both launchers share: beside this one in the sources, in libexec once installed.
# shellcheck source-path=SCRIPTDIR source=launcher_common.sh
source "$here/launcher_common.sh" 2>/dev/null || source "$here/../libexec/narcissistic/launcher_common.sh" || exit 2

usage_text() {
    printf 'usage: %s submit [-s SHARDS] [-c CORES] [-m SECONDS] [-w [-r TIMES]] -d DIR BASE FIRST LAST [-- SBATCH_ARGS...]\n' "$name"
    printf '       %s merge -d DIR FILE\n' "$name"
    printf '       %s --help | --version\n' "$name"
    printf '  submit: cuts the digit counts FIRST to LAST of BASE into shards and submits, as Slurm job\n'
    printf '  arrays, every shard that DIR holds no result for and that is not queued or running\n'
    printf '    -s SHARDS  shards per digit count (default: by the expected cost)\n'
    printf '    -c CORES   the cores the plan is cut for (default: the CPUs of the partition)\n'
    printf '    -m SECONDS the shortest shard the plan cuts, in expected seconds (default: 30)\n'
    printf '    -w         waits for the arrays to end; status 1 when a shard failed\n'
    printf '    -r TIMES   while waiting, submits each shard lost again, at most TIMES times (default: 2)\n'
    printf '    -d DIR     the work directory, on a filesystem that every node sees\n'
    printf '    SBATCH_ARGS go to every sbatch (a partition, --time, --hold, ...)\n'
    printf '  merge: appends to FILE, in order, every digit count whose shards are all in DIR, and\n'
    printf '  names the shards missing, queued or lost; status 1 while any is\n'
}

# queue: prints squeue's lines of this user's array tasks, as narcissistic-run reads them.
queue() { squeue --me --noheader --array --format='%F %K'; }

# partition_cpus PARTITION: prints the CPUs of the partitions the arrays go to, those PARTITION
# names or else the cluster's default one, as sinfo counts them.
partition_cpus() {
    # %C is "allocated/idle/other/total"; the default partition's name ends in '*'.
    if [ -n "$1" ]; then
        sinfo --noheader --partition="$1" --format='%C'
    else
        sinfo --noheader --format='%P %C' | awk '$1 ~ /\*$/ { print $2 }'
    fi | awk -F / '{ cpus += $4 } END { if (cpus > 0) print cpus; else exit 1 }'
}

# submit_arrays QUEUED [--again] SBATCH_ARGS...: with squeue's lines QUEUED, submits the arrays
# that narcissistic-run lists, each with its own words and then SBATCH_ARGS, and records each job;
# fails when none was. With --again, only the shards lost that -r lets go again, said through the
# progress line, and sets past to how many others are lost.
submit_arrays() {
    local queued=$1 max_array words=() array=() word submitted=0 job again=()
    shift
    if [ "${1:-}" = --again ]; then
        again=(--again "$resubmits")
        shift
    fi
    max_array=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
    [[ $max_array =~ ^[1-9][0-9]*$ ]] || die 'cannot read MaxArraySize from scontrol show config'
    # Each array's words end in an empty one; its first is K=NUMBER, the others go to sbatch.
    mapfile -d '' words < <("$runner" arrays --most "$max_array" "${again[@]}" -- "$dir" <<<"$queued")
    wait $! || exit 1
    if ((${#again[@]} > 0)); then
        local listed went noun=shards
        read -r listed went past <<<"${words[0]}"
        words=("${words[@]:2}")
        [ "$listed" != 1 ] || noun=shard
        [ "$listed" = 0 ] || say "submits again the $listed $noun lost ($went of at most $resubmits times)"
    fi
    for word in "${words[@]}"; do
        if [ -n "$word" ]; then
            array+=("$word")
            continue
        fi
        # The tasks get the submit's environment, but not its lock.
        job=$(env -u NARCISSISTIC_RUN_LOCK sbatch --parsable "${array[@]:1}" "$@" {lock}<&-) ||
            die "sbatch refused an array of shards"
        "$runner" submitted -- "$dir" "${array[0]#K=}" "${job%%;*}" ||
            die "job ${job%%;*} runs, but is not recorded: cancel it before submitting again"
        submitted=1
        array=()
    done
    [ "$submitted" = 1 ] || ((${#again[@]} > 0)) || printf 'nothing to submit: every shard is done, queued or running\n'
    [ "$submitted" = 1 ]
}

# --- -w: the wait, squeue asked every second at first and every half minute at the longest, with
# a progress line on a terminal, narcissistic-run watch's, which the tool's messages pass through.

# stop_watching: takes the progress line off, once narcissistic-run watch has passed on the
# messages before.
stop_watching() {
    exec {to_watch}>&-
    wait "$watch_pid"
}

# --- -w's resubmission: the shards lost while it waits, neither done nor queued (a node that
# failed, a task killed or out of time), are submitted again as soon as they are found, under
# the run's lock, as often as -r lets narcissistic-run list them.
resubmits=2 told_past=''

# resubmit_lost QUEUED SBATCH_ARGS...: with squeue's lines QUEUED, submits the shards lost again,
# naming them through the progress line; fails when none was.
resubmit_lost() {
    local queued=$1 lost submitted='' past=0
    shift
    lost=$("$runner" missing --queued -- "$dir" <<<"$queued" 2>/dev/null) && [ -n "$lost" ] || return 1
    # Under the lock, with squeue asked again: another submit that holds it submits them itself,
    # and a squeue that fails now is asked at the next turn of the wait.
    exec {lock}<"$dir" || return 1
    export NARCISSISTIC_RUN_LOCK=$lock
    if "$runner" lock -- "$dir" 2>/dev/null && queued=$(queue); then
        submit_arrays "$queued" --again "$@" 2>&"$to_watch" && submitted=1
    fi
    exec {lock}<&-
    unset NARCISSISTIC_RUN_LOCK
    # Said once, above the progress line: the wait goes on for the rest.
    if ((past > 0)) && [ -z "$told_past" ]; then
        say "$past of the shards lost, not submitted again: the $resubmits times that -r allows are used" 2>&"$to_watch"
        told_past=1
    fi
    [ -n "$submitted" ]
}

# wait_for_arrays SBATCH_ARGS...
wait_for_arrays() {
    local pause=1 failures=0 queued listed
    exec {to_watch}> >(exec "$runner" watch --elapsed $((SECONDS - started)) -- "$dir" >/dev/null)
    watch_pid=$!
    trap 'stop_watching; exit 130' INT TERM
    while true; do
        if queued=$(queue); then
            failures=0
            listed=$("$runner" queued -- "$dir" <<<"$queued") || exit 1
            # The shards submitted again are looked at soon, as at the start.
            if resubmit_lost "$queued" "$@"; then
                listed=resubmitted
                pause=0
            fi
            [ -n "$listed" ] || break
        elif ((++failures == 5)); then
            stop_watching
            die 'squeue keeps failing: no longer waiting, the arrays go on'
        fi
        sleep "$pause"
        ((pause < 30)) && pause=$((pause + 1))
    done
    stop_watching
    trap - INT TERM
    # The line without the numbers, which only the merge writes.
    "$runner" status --elapsed $((SECONDS - started)) --since 0 -- "$dir" >&2
}

# directory_option OPTION: takes -d DIR, the work directory both commands want, and refuses a
# missing value or an unknown option.
directory_option() {
    case $1 in
        d)
            [ -n "$OPTARG" ] || usage '-d wants a directory'
            dir=$OPTARG
            ;;
        :) usage "-$OPTARG wants a value" ;;
        *) usage "unknown option '-$OPTARG'" ;;
    esac
}

submit() {
    # The options that cut the plan, -r and BASE FIRST LAST go to narcissistic-run init as they
    # were given: it checks them all, before anything is submitted.
    local init_options=(--slurm) cores='' wait='' option
    dir=''
    OPTIND=1
    while getopts ':s:c:m:r:wd:' option; do
        case $option in
            s | c | m | r)
                init_options+=("-$option" "$OPTARG")
                [ "$option" != c ] || cores=$OPTARG
                [ "$option" != r ] || resubmits=$OPTARG
                ;;
            w) wait=1 ;;
            *) directory_option "$option" ;;
        esac
    done
    shift $((OPTIND - 1))
    [ -n "$dir" ] || usage 'submit wants a work directory (-d DIR)'
    (($# >= 3)) || usage "submit wants BASE FIRST LAST, not $# arguments"
    [ $# -eq 3 ] || [ "$4" = -- ] || usage "submit wants BASE FIRST LAST, then -- before SBATCH_ARGS"
    local counts=("$1" "$2" "$3")
    shift $(($# == 3 ? 3 : 4))
    # narcissistic-run reads SBATCH_ARGS as sbatch does: it refuses the options this tool sets
    # itself in any spelling, and names the partition they give.
    local answer partition
    answer=$("$runner" sbatch-args --tool "$name" -- "$@" 2>&1)
    case $? in
        0) partition=$answer ;;
        2)
            answer=${answer%%$'\n'*}
            usage "${answer#narcissistic-run*: }"
            ;;
        *) die "${answer:-narcissistic-run cannot read SBATCH_ARGS}" ;;
    esac
    # The plan is cut for the cores the arrays will have.
    if [ -z "$cores" ]; then
        cores=$(partition_cpus "$partition") || die 'cannot read the CPUs of the partition from sinfo; name the cores with -c'
        init_options+=(-c "$cores")
    fi
    # Its refusals init names itself, in the tool's name, and so the case of nothing to submit,
    # status 3, which ends the submit well.
    "$runner" init --tool "$name" "${init_options[@]}" -- "$dir" "${counts[@]}"
    local status=$?
    ((status == 3)) && return 0
    ((status == 0)) || exit "$status"
    # The run's lock, narcissistic-run's, held on a descriptor of the tool's while it submits, since
    # two submits at once could both list the same shards: every subcommand the tool runs shares
    # it, and nothing else that it starts holds it.
    exec {lock}<"$dir" || exit 1
    export NARCISSISTIC_RUN_LOCK=$lock
    "$runner" lock -- "$dir" || exit 1
    started=$SECONDS
    local queued
    # Without squeue's answer a shard could run twice.
    queued=$(queue) || die 'cannot ask squeue which shards are queued or running'
    submit_arrays "$queued" "$@"
    [ -n "$wait" ] || return 0
    # Another submit may go on while this one waits.
    exec {lock}<&-
    unset NARCISSISTIC_RUN_LOCK
    wait_for_arrays "$@"
    local missing
    missing=$("$runner" missing -- "$dir") || exit 1
    [ -z "$missing" ] ||
        die "$(wc -l <<<"$missing") shards did not end well (their logs are in '$dir'); merge names them"
}

merge() {
    local dir='' option
    OPTIND=1
    while getopts ':d:' option; do directory_option "$option"; done
    shift $((OPTIND - 1))
    [ -n "$dir" ] || usage 'merge wants a work directory (-d DIR)'
    [[ $# -eq 1 && -n $1 ]] || usage "merge wants FILE, not $# arguments"
    local queued
    if queued=$(queue); then
        "$runner" merge --queued -- "$dir" "$1" <<<"$queued"
    else
        say 'cannot ask squeue which shards are queued: the shards missing are named without it'
        "$runner" merge -- "$dir" "$1"
    fi
}

case ${1:-} in
    -h | --help)
        usage_text
        exit 0
        ;;
    submit | merge | --version) ;;
    '') usage 'wants submit or merge' ;;
    *) usage "unknown command '$1'" ;;
esac
# The work directory's owner, which the tasks run on every node.
runner=$(companion NARCISSISTIC_RUN narcissistic-run) ||
    die 'cannot find narcissistic-run beside this tool or on PATH; name it in NARCISSISTIC_RUN'
if [ "$1" = --version ]; then
    version=$("$runner" --version) || die 'narcissistic-run does not tell its version'
    printf '%s %s\n' "$name" "${version##* }"
    exit 0
fi
command=$1
shift
"$command" "$@"
