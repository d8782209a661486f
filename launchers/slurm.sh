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
# The limits and helpers both launchers share: beside this one in the sources, in libexec once
# installed.
common=$(dirname -- "$0")/launcher_common.sh
[ -f "$common" ] || common=$(dirname -- "$0")/../libexec/narcissistic/launcher_common.sh
# shellcheck source-path=SCRIPTDIR source=launcher_common.sh
source "$common" || exit 2

usage_text() {
    printf 'usage: %s submit [-s SHARDS] [-c CORES] [-m SECONDS] [-w [-r TIMES]] -d DIR BASE FIRST LAST [-- SBATCH_ARGS...]\n' "$name"
    printf '       %s merge -d DIR FILE\n' "$name"
    printf '       %s --help | --version\n' "$name"
    printf '  submit: cuts the digit counts FIRST to LAST of BASE into shards and submits, as Slurm job\n'
    printf '  arrays, every shard that DIR holds no result for and that is not queued or running\n'
    printf '    -s SHARDS  shards per digit count, 1 to %d (default: by the expected cost)\n' "$max_shards"
    printf '    -c CORES   the cores the plan is cut for (default: the CPUs of the partition)\n'
    printf '    -m SECONDS the shortest shard the plan cuts, in expected seconds (default: %d)\n' "$task_floor"
    printf '    -w         waits for the arrays to end; status 1 when a shard failed\n'
    printf '    -r TIMES   while waiting, submits the shards lost again, at most TIMES times (default: 2)\n'
    printf '    -d DIR     the work directory, on a filesystem that every node sees\n'
    printf '    SBATCH_ARGS go to every sbatch (a partition, --time, --hold, ...)\n'
    printf '  merge: appends to FILE, in order, every digit count whose shards are all in DIR, and\n'
    printf '  names the shards missing, queued or lost; status 1 while any is\n'
}

say() { printf '%s: %s\n' "$name" "$1" >&2; }

# find_runner: sets runner to the work directory's owner: the one NARCISSISTIC_RUN names, else
# the one beside this tool, else the one on PATH, made absolute, since the tasks run it on every
# node; ends the run when there is none.
find_runner() {
    runner=${NARCISSISTIC_RUN:-}
    if [ -z "$runner" ]; then
        runner=$(dirname -- "$0")/narcissistic-run
        [[ -f $runner && -x $runner ]] || runner=$(command -v narcissistic-run) ||
            die 'cannot find narcissistic-run beside this tool or on PATH; name it in NARCISSISTIC_RUN'
    fi
    [[ $runner == /* ]] || runner=$PWD/$runner
    [[ -f $runner && -x $runner ]] || die "cannot run '$runner'"
}

# The plan cuts no shard shorter than this many seconds by default: Slurm's default scheduler
# starts a task about every 3 seconds a CPU (48 empty tasks took 11.8 s on the 12 CPUs of the
# test's cluster in a box), so that a task of at least ten times that spends most of its time
# searching, as one of at least 4 s does over ssh.
task_floor=30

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

# submit_arrays SBATCH_ARGS...: submits the arrays that narcissistic-run lists, each with its own
# words and then SBATCH_ARGS, and records each job.
submit_arrays() {
    local max_array words=() array=() word submitted=0 job
    max_array=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
    [[ $max_array =~ ^[1-9][0-9]*$ ]] || die 'cannot read MaxArraySize from scontrol show config'
    local queued
    # Without squeue's answer a shard could run twice.
    queued=$(queue) || die 'cannot ask squeue which shards are queued or running'
    # Each array's words end in an empty one; its first is K=NUMBER, the others go to sbatch.
    mapfile -d '' words < <("$runner" arrays --most "$max_array" -- "$dir" <<<"$queued")
    wait $! || exit 1
    for word in "${words[@]}"; do
        if [ -n "$word" ]; then
            array+=("$word")
            continue
        fi
        job=$(sbatch --parsable "${array[@]:1}" "$@" {lock}<&-) || die "sbatch refused an array of shards"
        "$runner" submitted -- "$dir" "${array[0]#K=}" "${job%%;*}" ||
            die "job ${job%%;*} runs, but is not recorded: cancel it before submitting again"
        submitted=1
        array=()
    done
    [ "$submitted" = 1 ] || printf 'nothing to submit: every shard is done, queued or running\n'
}

# --- -w: the wait, with a progress line on a terminal's standard error, redrawn every second in
# place; squeue is asked every second at first and every half minute at the longest.
progress=''
[ -t 2 ] && progress=1

# show_status [CUT]: draws the status line, cut to the terminal's width with CUT, in place.
show_status() {
    local line columns=80 size=''
    line=$("$runner" status --elapsed $((SECONDS - started)) --since "$since" -- "$dir") || return
    if [ -n "${1:-}" ]; then
        size=$(stty size <&2 2>/dev/null) && size=${size#* }
        [[ $size =~ ^[0-9]+$ ]] && ((size > 1)) && columns=$size
        printf '\r%s\033[K' "${line:0:columns-1}" >&2
    else
        printf '%s\n' "$line" >&2
    fi
}

erase_status() { [ -z "$progress" ] || printf '\r\033[K' >&2; }

# --- -w's resubmission: the shards lost while it waits, neither done nor queued (a node that
# failed, a task killed or out of time), are submitted again as soon as they are found, under
# the run's lock, at most resubmits times in all.
resubmits=2 resubmitted=0

# resubmit_lost QUEUED SBATCH_ARGS...: with squeue's lines QUEUED, submits the shards lost again,
# naming them; fails when none was.
resubmit_lost() {
    local queued=$1 lost
    shift
    ((resubmitted < resubmits)) || return 1
    lost=$("$runner" missing --queued -- "$dir" <<<"$queued" 2>/dev/null) && [ -n "$lost" ] || return 1
    # Under the lock they are listed again, and named: another submit that holds it submits them
    # itself.
    exec {lock}<"$dir" || return 1
    export NARCISSISTIC_RUN_LOCK=$lock
    erase_status
    if "$runner" lock -- "$dir" 2>/dev/null && queued=$(queue) &&
        lost=$("$runner" missing --queued -- "$dir" <<<"$queued") && [ -n "$lost" ]; then
        resubmitted=$((resubmitted + 1))
        local count noun=shards
        count=$(wc -l <<<"$lost")
        ((count > 1)) || noun=shard
        say "submits again the $count $noun lost ($resubmitted of at most $resubmits times)"
        submit_arrays "$@"
    else
        lost=''
    fi
    exec {lock}<&-
    unset NARCISSISTIC_RUN_LOCK
    [ -n "$lost" ]
}

# wait_for_arrays SBATCH_ARGS...
wait_for_arrays() {
    local pause=1 failures=0 next=0 queued listed
    [ -z "$progress" ] || trap 'erase_status; exit 130' INT TERM
    while true; do
        if ((SECONDS >= next)); then
            if queued=$(queue); then
                failures=0
                listed=$("$runner" queued -- "$dir" <<<"$queued") || exit 1
                # The shards submitted again are looked at soon, as at the start.
                if resubmit_lost "$queued" "$@"; then
                    listed=resubmitted
                    pause=1
                fi
                [ -n "$listed" ] || break
            elif ((++failures == 5)); then
                erase_status
                die 'squeue keeps failing: no longer waiting, the arrays go on'
            fi
            next=$((SECONDS + pause))
            ((pause < 30)) && pause=$((pause + 1))
        fi
        [ -z "$progress" ] || show_status cut
        sleep 1
    done
    erase_status
    trap - INT TERM
    show_status
}

submit() {
    local shards_option=() shards cores='' floor=$task_floor wait='' option
    dir=''
    OPTIND=1
    while getopts ':s:c:m:r:wd:' option; do
        case $option in
            s)
                shards=$(number "$OPTARG" 1 "$max_shards") ||
                    usage "-s wants a number of shards from 1 to $max_shards, not '$OPTARG'"
                shards_option=(-s "$shards")
                ;;
            c) cores=$(number "$OPTARG" 1 99999) || usage "-c wants a number of cores from 1 to 99999, not '$OPTARG'" ;;
            m) floor=$(number "$OPTARG" 0 86400) || usage "-m wants a number of seconds from 0 to 86400, not '$OPTARG'" ;;
            r) resubmits=$(number "$OPTARG" 0 99) || usage "-r wants a number of times from 0 to 99, not '$OPTARG'" ;;
            w) wait=1 ;;
            d)
                [ -n "$OPTARG" ] || usage '-d wants a directory'
                dir=$OPTARG
                ;;
            :) usage "-$OPTARG wants a value" ;;
            *) usage "unknown option '-$OPTARG'" ;;
        esac
    done
    shift $((OPTIND - 1))
    [ -n "$dir" ] || usage 'submit wants a work directory (-d DIR)'
    (($# >= 3)) || usage "submit wants BASE FIRST LAST, not $# arguments"
    [ $# -eq 3 ] || [ "$4" = -- ] || usage "submit wants BASE FIRST LAST, then -- before SBATCH_ARGS"
    local base first last
    base=$(number "$1" "$min_base" "$max_base") || usage "BASE must be a number from $min_base to $max_base, not '$1'"
    # narcissistic-run checks their range, which depends on the base.
    first=$(number "$2" 0 99999) || usage "FIRST must be a decimal number, not '$2'"
    last=$(number "$3" 0 99999) || usage "LAST must be a decimal number, not '$3'"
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
    [ -n "$cores" ] || cores=$(partition_cpus "$partition") ||
        die 'cannot read the CPUs of the partition from sinfo; name the cores with -c'
    local refusal
    refusal=$("$runner" init "${shards_option[@]}" -c "$cores" -m "$floor" -- "$dir" "$base" "$first" "$last" 2>&1 >/dev/null)
    case $? in
        0) ;;
        2)
            refusal=${refusal%%$'\n'*}
            die "${refusal#narcissistic-run*: }" 2
            ;;
        3)
            printf 'nothing to submit: base %d has no digit count from %d on\n' "$base" "$first"
            return 0
            ;;
        *) die "${refusal:-narcissistic-run cannot ready the work directory}" ;;
    esac
    # The run's lock, narcissistic-run's, held on a descriptor of the tool's while it submits, since
    # two submits at once could both list the same shards: every subcommand the tool runs shares
    # it, and nothing else that it starts holds it.
    exec {lock}<"$dir" || exit 1
    export NARCISSISTIC_RUN_LOCK=$lock
    "$runner" lock -- "$dir" || exit 1
    since=$("$runner" status --seconds-done -- "$dir") || exit 1
    started=$SECONDS
    submit_arrays "$@"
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
    while getopts ':d:' option; do
        case $option in
            d)
                [ -n "$OPTARG" ] || usage '-d wants a directory'
                dir=$OPTARG
                ;;
            :) usage "-$OPTARG wants a value" ;;
            *) usage "unknown option '-$OPTARG'" ;;
        esac
    done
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
    submit | merge)
        command=$1
        shift
        find_runner
        "$command" "$@"
        ;;
    -h | --help) usage_text ;;
    --version)
        find_runner
        version=$("$runner" --version) || die 'narcissistic-run does not tell its version'
        printf '%s %s\n' "$name" "${version##* }"
        ;;
    '') usage 'wants submit or merge' ;;
    *) usage "unknown command '$1'" ;;
esac
