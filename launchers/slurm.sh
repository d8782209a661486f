#!/usr/bin/env bash
# Searches a range of digit counts on a Slurm cluster. `submit` cuts the counts into shards by the
# worker's cost plan and submits them as job arrays, each task one run of the shard worker, whose
# sealed lines it leaves in the work directory under the shard's name once the worker succeeded;
# `merge` appends every whole count to FILE through the merge program, and names the shards
# still missing and how to submit them again.
# Usage: slurm.sh submit [-s SHARDS] [-c CORES] [-w] -d DIR BASE FIRST LAST [-- SBATCH_ARGS...]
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
    printf 'usage: %s submit [-s SHARDS] [-c CORES] [-w] -d DIR BASE FIRST LAST [-- SBATCH_ARGS...]\n' "$name"
    printf '       %s merge -d DIR FILE\n' "$name"
    printf '       %s --help | --version\n' "$name"
    printf '  submit: cuts the digit counts FIRST to LAST of BASE into shards and submits, as Slurm job\n'
    printf '  arrays, every shard that DIR holds no result for and that is not queued or running\n'
    printf '    -s SHARDS  shards per digit count, 1 to %d (default: by the expected cost)\n' "$max_shards"
    printf '    -c CORES   the cores the plan is cut for (default: the CPUs of the partition)\n'
    printf '    -w         waits for the arrays to end; status 1 when a shard failed\n'
    printf '    -d DIR     the work directory, on a filesystem that every node sees\n'
    printf '    SBATCH_ARGS go to every sbatch (a partition, --time, --hold, ...)\n'
    printf '  merge: appends to FILE, in order, every digit count whose shards are all in DIR, and\n'
    printf '  names the shards missing; status 1 while any is\n'
}

say() { printf '%s: %s\n' "$name" "$1" >&2; }

# companion VARIABLE PROGRAM: prints the absolute path of a companion program: the one the
# environment variable names, else the one beside this tool, else the one on PATH; ends the run
# when there is none.
companion() {
    local path=${!1:-}
    if [ -z "$path" ]; then
        path=$(dirname -- "$0")/$2
        [ -f "$path" ] && [ -x "$path" ] || path=$(command -v -- "$2") ||
            die "cannot find $2 beside this tool or on PATH; name it in $1"
    fi
    [[ $path == /* ]] || path=$PWD/$path
    [ -f "$path" ] && [ -x "$path" ] || die "cannot run '$path'"
    printf '%s' "$path"
}

# --- The work directory DIR holds
#   plan              "base BASE FIRST LAST [-s SHARDS]" (the arguments), then the worker's plan;
#   job.sh            the job script: runs the shard that its list names for the array index;
#   arrays/K          the list of the K-th array submitted, "DIGITS SHARD SHARDS" for each index;
#   jobs              "JOBID K" for every array submitted;
#   shards/D.S        a finished shard's sealed lines (D.S.part while the worker runs);
#   logs/JOBID_INDEX.log  what a task wrote to standard error; removed when it ended well and
#                     wrote nothing.

# open_work_directory DIR: sets dir to DIR made absolute; ends the run when DIR is no work
# directory of this tool.
open_work_directory() {
    dir=$1
    [[ $dir == /* ]] || dir=$PWD/$dir
    [ -f "$dir/plan" ] && [[ $(head -n 1 -- "$dir/plan") == "base "* ]] ||
        die "'$1' is not a work directory of $name" 2
}

# queued_shards: prints "DIGITS SHARD SHARDS" for every task of the work directory's arrays that
# Slurm still has queued or running.
queued_shards() {
    [ -s "$dir/jobs" ] || return 0
    squeue --me --noheader --array --format='%F %K' | awk -v arrays="$dir/arrays/" '
        FNR == NR { list[$1] = $2; next }
        ($1 in list) && $2 ~ /^[0-9]+$/ {
            file = arrays list[$1]
            if (!(file in read)) {
                read[file] = 1
                for (n = 0; (getline line < file) > 0; n++) shard[file, n] = line
            }
            print shard[file, $2]
        }' "$dir/jobs" -
}

# job_script WORKER BASE: prints the job script, which runs the worker for the shard that line
# SLURM_ARRAY_TASK_ID + 1 of its list names, in the work directory.
job_script() {
    cat <<EOF
#!/bin/bash
# One shard per array task: the lines go to a .part file, which takes the shard's name only once
# the worker has succeeded, so that a shard broken off never counts as done.
set -u
read -r digits shard shards < <(sed -n "\$((SLURM_ARRAY_TASK_ID + 1))p" "\$1")
result=shards/\$digits.\$shard
$(printf '%q' "$1") --sealed $2 "\$digits" "\$shard" "\$shards" >"\$result.part"
status=\$?
if [ "\$status" -ne 0 ]; then
    rm -f "\$result.part"
    echo "shard \$shard of \$shards of \$digits digits failed with status \$status" >&2
    exit "\$status"
fi
mv "\$result.part" "\$result" || exit 1
log=logs/\${SLURM_ARRAY_JOB_ID}_\$SLURM_ARRAY_TASK_ID.log
[ -s "\$log" ] || rm -f "\$log"
EOF
}

# submit_array SHARD_LINES SBATCH_ARGS...: submits the shards as one job array and records it.
submit_array() {
    local lines=$1 k job count
    shift
    k=$(($(wc -l <"$dir/jobs") + 1))
    printf '%s\n' "$lines" >"$dir/arrays/$k" || die "cannot write '$dir/arrays/$k'"
    count=$(wc -l <"$dir/arrays/$k")
    job=$(sbatch --parsable --array="0-$((count - 1))" --job-name="narcissistic-$base" --chdir="$dir" \
        --output="logs/%A_%a.log" "$@" "$dir/job.sh" "arrays/$k") || die "sbatch refused an array of $count shards"
    job=${job%%;*}
    printf '%s %s\n' "$job" "$k" >>"$dir/jobs" || die "cannot record job $job in '$dir/jobs'"
    printf 'submitted job array %s: %d shard%s, digit counts %s to %s\n' "$job" "$count" \
        "$( ((count == 1)) || echo s)" "${lines%% *}" "$(tail -n 1 <<<"$lines" | cut -d' ' -f1)"
}

# wait_for_arrays: returns once Slurm has none of the work directory's tasks queued or running,
# asking less often the longer it waits, up to every half minute. When squeue fails five times in
# a row it gives up; the arrays go on.
wait_for_arrays() {
    local pause=1 failures=0 queued
    while true; do
        if queued=$(queued_shards); then
            failures=0
            [ -n "$queued" ] || return 0
        elif ((++failures == 5)); then
            die 'squeue keeps failing: no longer waiting, the arrays go on'
        fi
        sleep "$pause"
        ((pause < 30)) && pause=$((pause + 1))
    done
}

# partition_cpus SBATCH_ARGS...: prints the CPUs of the partitions the arrays go to, those the
# arguments name or else the cluster's default one, as sinfo counts them.
partition_cpus() {
    local partition=''
    while (($# > 0)); do
        case $1 in
            --partition=*) partition=${1#*=} ;;
            --partition | -p)
                partition=${2:-}
                shift
                ;;
            -p*) partition=${1#-p} ;;
        esac
        shift
    done
    # %C is "allocated/idle/other/total"; the default partition's name ends in '*'.
    if [ -n "$partition" ]; then
        sinfo --noheader --partition="$partition" --format='%C'
    else
        sinfo --noheader --format='%P %C' | awk '$1 ~ /\*$/ { print $2 }'
    fi | awk -F / '{ cpus += $4 } END { if (cpus > 0) print cpus; else exit 1 }'
}

# own_option ARGUMENT: whether ARGUMENT, among the SBATCH_ARGS, is one of sbatch's options that
# this tool sets itself: --array, --output, --error, --chdir and --wait, also by their short
# names and, as sbatch takes long options, by any start of their names.
own_option() {
    local long own
    case $1 in
        -a* | -o* | -e* | -D* | -W) return 0 ;;
        --?*)
            long=${1#--}
            long=${long%%=*}
            for own in array output error chdir wait; do [[ $own == "$long"* ]] && return 0; done
            ;;
    esac
    return 1
}

submit() {
    local shards_option=() shards cores='' wait='' dir_arg='' option
    OPTIND=1
    while getopts ':s:c:wd:' option; do
        case $option in
            s)
                shards=$(number "$OPTARG" 1 $max_shards) ||
                    usage "-s wants a number of shards from 1 to $max_shards, not '$OPTARG'"
                shards_option=(-s "$shards")
                ;;
            c) cores=$(number "$OPTARG" 1 99999) || usage "-c wants a number of cores from 1 to 99999, not '$OPTARG'" ;;
            w) wait=1 ;;
            d)
                [ -n "$OPTARG" ] || usage '-d wants a directory'
                dir_arg=$OPTARG
                ;;
            :) usage "-$OPTARG wants a value" ;;
            *) usage "unknown option '-$OPTARG'" ;;
        esac
    done
    shift $((OPTIND - 1))
    [ -n "$dir_arg" ] || usage 'submit wants a work directory (-d DIR)'
    (($# >= 3)) || usage "submit wants BASE FIRST LAST, not $# arguments"
    [ $# -eq 3 ] || [ "$4" = -- ] || usage "submit wants BASE FIRST LAST, then -- before SBATCH_ARGS"
    base=$(number "$1" "$min_base" "$max_base") || usage "BASE must be a number from $min_base to $max_base, not '$1'"
    local first last
    # The worker's plan checks their range, which depends on the base.
    first=$(number "$2" 0 99999) || usage "FIRST must be a decimal number, not '$2'"
    last=$(number "$3" 0 99999) || usage "LAST must be a decimal number, not '$3'"
    shift $(($# == 3 ? 3 : 4))
    local argument
    for argument; do
        ! own_option "$argument" ||
            usage "SBATCH_ARGS must not hold '$argument': $name sets the array, its logs, its folder and its wait itself"
    done

    local worker merger
    worker=$(companion NARCISSISTIC_SHARD narcissistic-shard)
    merger=$(companion NARCISSISTIC_MERGE narcissistic-merge)
    local arguments="base $base $first $last${shards_option[*]:+ ${shards_option[*]}}" plan
    # The plan is cut for the cores the arrays will have; it also shows whether the worker runs
    # here at all.
    [ -n "$cores" ] || cores=$(partition_cpus "$@") ||
        die 'cannot read the CPUs of the partition from sinfo; name the cores with -c'
    plan=$("$worker" --plan "${shards_option[@]}" -c "$cores" "$base" "$first" "$last" 2>&1)
    case $? in
        0) ;;
        2)
            plan=$(head -n 1 <<<"$plan")
            usage "${plan#narcissistic-shard: }"
            ;;
        *) die "the shard worker '$worker' does not work: $(head -n 1 <<<"$plan")" ;;
    esac
    local max_array
    max_array=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
    [[ $max_array =~ ^[1-9][0-9]*$ ]] || die 'cannot read MaxArraySize from scontrol show config'

    dir=$dir_arg
    [[ $dir == /* ]] || dir=$PWD/$dir
    mkdir -p -- "$dir" 2>/dev/null && [ -d "$dir" ] || die "cannot make the work directory '$dir_arg'" 2
    exec {lock}<"$dir" && flock -n "$lock" || die "'$dir_arg' is in use by another run of $name"
    if [ -f "$dir/plan" ]; then
        local theirs
        theirs=$(head -n 1 -- "$dir/plan")
        [ "$theirs" = "$arguments" ] || die "'$dir_arg' belongs to another run: $theirs" 2
    elif [ -n "$(ls -A -- "$dir")" ]; then
        die "'$dir_arg' is not empty and not a work directory of $name; give it a new or empty one" 2
    else
        mkdir -p -- "$dir/shards" "$dir/logs" "$dir/arrays" && : >>"$dir/jobs" &&
            printf '%s\n%s\n' "$arguments" "$plan" >"$dir/plan.new" && mv -- "$dir/plan.new" "$dir/plan" ||
            die "cannot set up the work directory '$dir_arg'"
    fi
    job_script "$worker" "$base" >"$dir/job.sh.new" && chmod +x "$dir/job.sh.new" &&
        mv -- "$dir/job.sh.new" "$dir/job.sh" || die "cannot write '$dir/job.sh'"

    local missing queued todo
    missing=$("$merger" --missing "$dir") || die "cannot list the shards missing in '$dir_arg'"
    # Without squeue's answer a shard could run twice.
    queued=$(queued_shards) || die 'cannot ask squeue which shards are queued or running'
    todo=$(grep -vxF -f <(printf '%s\n' "$queued") <<<"$missing")
    if [ -z "$todo" ]; then
        printf 'nothing to submit: every shard is done, queued or running\n'
    else
        local lines
        while [ -n "$todo" ]; do
            lines=$(head -n "$max_array" <<<"$todo")
            todo=$(tail -n +$((max_array + 1)) <<<"$todo")
            submit_array "$lines" "$@"
        done
    fi
    [ -n "$wait" ] || return 0
    # Another submit may go on while this one waits.
    exec {lock}<&-
    wait_for_arrays
    missing=$("$merger" --missing "$dir") || die "cannot list the shards missing in '$dir_arg'"
    [ -z "$missing" ] ||
        die "$(wc -l <<<"$missing") shards did not end well (their logs are in '$dir/logs'); merge names them"
}

merge() {
    local dir_arg='' option
    OPTIND=1
    while getopts ':d:' option; do
        case $option in
            d)
                [ -n "$OPTARG" ] || usage '-d wants a directory'
                dir_arg=$OPTARG
                ;;
            :) usage "-$OPTARG wants a value" ;;
            *) usage "unknown option '-$OPTARG'" ;;
        esac
    done
    shift $((OPTIND - 1))
    [ -n "$dir_arg" ] || usage 'merge wants a work directory (-d DIR)'
    [ $# -eq 1 ] && [ -n "$1" ] || usage "merge wants FILE, not $# arguments"
    local merger
    merger=$(companion NARCISSISTIC_MERGE narcissistic-merge)
    open_work_directory "$dir_arg"
    "$merger" "$dir" "$1"
    local status=$?
    [ "$status" -eq 1 ] || return "$status"
    local missing
    missing=$("$merger" --missing "$dir" 2>/dev/null) && [ -n "$missing" ] || return 1
    local count queued
    count=$(wc -l <<<"$missing")
    queued=$(queued_shards 2>/dev/null | grep -cxF -f <(printf '%s\n' "$missing"))
    if ((queued == count)); then
        say "all $count shards missing are queued or running: merge again once they have ended"
        return 1
    fi
    ((queued == 0)) || say "$queued of the $count shards missing are queued or running"
    # The arguments line is "base BASE FIRST LAST [-s SHARDS]".
    local base first last shards_option
    read -r _ base first last shards_option < <(head -n 1 -- "$dir/plan")
    say "to search the others, submit again: $name submit ${shards_option:+$shards_option }-d $(printf '%q' \
        "$dir_arg") $base $first $last [-- SBATCH_ARGS...]"
    return 1
}

case ${1:-} in
    submit | merge)
        command=$1
        shift
        "$command" "$@"
        ;;
    -h | --help) usage_text ;;
    --version)
        version=$("$(companion NARCISSISTIC_SHARD narcissistic-shard)" --version) ||
            die 'the shard worker does not tell its version'
        printf '%s %s\n' "$name" "${version##* }"
        ;;
    '') usage 'wants submit or merge' ;;
    *) usage "unknown command '$1'" ;;
esac
