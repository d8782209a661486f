#!/usr/bin/env bash
# Searches a range of digit counts with one run of the program per count under GNU parallel, on
# this machine's cores or over ssh, and writes the counts' lines in order: exactly what one run
# over the whole range writes. A work directory keeps every finished count, so an interrupted run
# started again with the same arguments redoes only the counts that had not finished.
# Usage: parallel_search.sh [-j JOBS] [-S LOGINS] [-d WORKDIR] BASE FIRST LAST [FILE]
set -uo pipefail

usage() {
    printf 'usage: %s [-j JOBS] [-S LOGINS] [-d WORKDIR] BASE FIRST LAST [FILE]\n' "${0##*/}" >&2
    printf '  runs the program (NARCISSISTIC, or narcissistic on PATH) once per digit count\n' >&2
    exit 2
}

die() {
    printf '%s: %s\n' "${0##*/}" "$1" >&2
    exit "${2:-1}"
}

# number TEXT LOWEST HIGHEST: prints TEXT as a decimal number, or fails when it is none or out of
# range. Leading zeros are read as decimal, never as octal.
number() {
    [[ $1 =~ ^0*([0-9]{1,4})$ ]] || return 1
    local value=$((10#${BASH_REMATCH[1]}))
    ((value >= $2 && value <= $3)) && printf '%d' "$value"
}

jobs_option=() logins='' work_arg=''
while getopts ':j:S:d:' option; do
    case $option in
        j) jobs=$(number "$OPTARG" 1 9999) || usage; jobs_option=(-j "$jobs") ;;
        S) logins=$OPTARG ;;
        d) work_arg=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || [ $# -eq 4 ] || usage
base=$(number "$1" 2 36) || usage
first=$(number "$2" 1 99) || usage
last=$(number "$3" "$first" 99) || usage
file=${4:-}
[ -z "$file" ] || file=$(realpath -m -- "$file") || usage

program=${NARCISSISTIC:-$(command -v narcissistic)} || die 'no narcissistic on PATH; name it in NARCISSISTIC'
program=$(realpath -- "$program") && [ -x "$program" ] || die "cannot run the program '$program'"
command -v parallel >/dev/null || die 'GNU parallel is not installed'

# The work directory holds, for a count n, count-n once its job has finished (its lines, empty
# when no number can reach n) and count-n.part while its lines arrive; "merged" holds the next
# count to write and the length FILE had before it; "arguments" the run it belongs to.
if [ -n "$work_arg" ]; then
    mkdir -p -- "$work_arg" && work=$(realpath -- "$work_arg") || die "cannot use the work directory '$work_arg'"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/parallel_search.XXXXXX") || die 'cannot make a work directory'
fi

# write_durably TARGET TEXT: replaces TARGET by TEXT at once, so an interruption leaves the old or
# the new content, never a mix; on disk before the rename, so a crash cannot leave it empty.
write_durably() {
    printf '%s\n' "$2" >"$1.new" && sync -- "$1.new" && mv -- "$1.new" "$1"
}

arguments=$(printf 'base %s\nfirst %s\nlast %s\nfile %s\n' "$base" "$first" "$last" "$file")
if [ -e "$work/arguments" ]; then
    [ "$(cat -- "$work/arguments")" = "$arguments" ] ||
        die "$work was started with other arguments:"$'\n'"$(cat -- "$work/arguments")" 2
else
    length=0
    [ -z "$file" ] || [ ! -e "$file" ] || length=$(stat -c %s -- "$file") || die "cannot read '$file'"
    write_durably "$work/merged" "$first $length" && write_durably "$work/arguments" "$arguments" ||
        die "cannot write in $work"
fi
rm -rf -- "$work"/count-*.part "$work"/*.new "$work"/program.*

read -r next length <"$work/merged" && [[ $next =~ ^[0-9]+$ && $length =~ ^[0-9]+$ ]] ||
    die "$work/merged is damaged"
# A count whose appending was cut off is cut back out of FILE, to be appended again whole.
if [ -n "$file" ] && [ -e "$file" ]; then
    (($(stat -c %s -- "$file") >= length)) || die "'$file' is shorter than when this run wrote to it"
    truncate -s "$length" -- "$file" || die "cannot cut '$file' back to $length bytes"
elif [ -n "$file" ] && ((length > 0)); then
    die "'$file' is gone since this run wrote to it"
fi

# Whether every count that one run writes has been written: all of them, or all before the first
# that no number reaches, after which a run stops for good.
merge_complete() {
    ((next > last)) || { [ -e "$work/count-$next" ] && [ ! -s "$work/count-$next" ]; }
}

# Writes every finished count that follows the counts written so far, in order. The position is
# recorded after each count, FILE's new length with it, so each count is written once.
merge_ready() {
    local lines
    while ! merge_complete && [ -e "$work/count-$next" ]; do
        lines=$work/count-$next
        if [ -n "$file" ]; then
            cat -- "$lines" >>"$file" && sync -- "$file" || die "cannot append to '$file'"
        else
            cat -- "$lines" || die 'cannot write to standard output'
        fi
        length=$((length + $(stat -c %s -- "$lines")))
        next=$((next + 1))
        write_durably "$work/merged" "$next $length" || die "cannot write in $work"
    done
}

# Prints the counts to run, costliest first. A count's cost rises steeply up to about two thirds
# of the last count that any number reaches (the program's own stopping rule) and falls about one
# and a half times as fast above it, as count_candidates shows for bases 11 to 13; so counts are
# ordered by their distance from that peak, distances above it weighted by 1.5. With 15 jobs this
# order ends those bases within a few percent of ordering by the measured times.
costliest_first() {
    awk -v base="$base" '
        BEGIN {
            reachable = 1
            while (log(reachable + 1) + (reachable + 1) * log(base - 1) >= reachable * log(base) - 1e-9)
                reachable++
            peak = 2 * reachable / 3
        }
        { distance = $1 <= peak ? peak - $1 : 1.5 * ($1 - peak); print distance, $1 }' |
        sort -n -k1,1 -k2,2 | cut -d' ' -f2
}

# Counts without a finished job, below the first finished one that no number reaches.
counts_to_run() {
    local n
    for ((n = next; n <= last; ++n)); do
        if [ -e "$work/count-$n" ]; then
            [ -s "$work/count-$n" ] || break
        else
            echo "$n"
        fi
    done
}

# Each job answers the dialogue for one count and prints the results to the console, with
# "finished" on a line of its own once the program has ended well. Its standard output comes
# back to this machine even from a remote one, where an output file would stay. The line end
# before "finished" closes the prompts when no number line follows them; the last one closes a
# line that a killed program broke off. The syntax suits any login shell.
if [ -n "$logins" ]; then
    # GNU parallel copies the program to each machine, to the path after "/./" relative to the
    # login directory, and removes it again; this machine runs it from the same relative path.
    stage=$(mktemp -d "$work/program.XXXXXX") && cp -- "$program" "$stage/narcissistic" ||
        die "cannot copy the program to $work"
    run=./${stage##*/}/narcissistic
    remote=(-S "$logins" --basefile "$work/./${stage##*/}/narcissistic" --cleanup)
else
    run=$(printf '%q' "$program")
    remote=()
fi
job="printf '$base\\n{}\\n{}\\n\\n' | $run && printf '\\nfinished\\n'; echo"

prompts() {
    printf 'enter the number base (2 to 36) : enter the number of digits to start with (1 to 99) : '
    printf 'enter the number of digits to end with (%d to 99) : ' "$1"
    printf 'enter output file name or <Enter> for console : '
}

# Reads the jobs' output, each line tagged with its count, and keeps each count's lines in its part
# file. A count is finished only when its first line starts with its prompts and "finished" ends
# it; a job broken off, whose last line may run into the next job's first, never is.
collect_and_merge() {
    local tagged n line expected
    local -A opened=() spoilt=()
    while IFS= read -r tagged; do
        n=${tagged%%$'\t'*} line=${tagged#*$'\t'}
        [[ $n =~ ^[0-9]+$ ]] || continue
        if [ -z "${opened[$n]:-}" ]; then
            opened[$n]=1
            : >"$work/count-$n.part"
            expected=$(prompts "$n")
            if [[ $line == "$expected"* ]]; then line=${line#"$expected"}; else spoilt[$n]=1; fi
        fi
        if [ "$line" = finished ]; then
            [ -n "${spoilt[$n]:-}" ] && continue
            sync -- "$work/count-$n.part" && mv -- "$work/count-$n.part" "$work/count-$n" ||
                die "cannot write in $work"
            merge_ready
        elif [ -n "$line" ]; then
            printf '%s\n' "$line" >>"$work/count-$n.part" || die "cannot write in $work"
        fi
    done
}

# Interrupted, the jobs end and what finished is kept; the report below says how to resume.
trap : INT TERM
merge_ready
if ! merge_complete; then
    (cd "$work" && counts_to_run | costliest_first |
        parallel --will-cite --tag "${jobs_option[@]}" "${remote[@]}" "$job") | collect_and_merge
    [ -z "$logins" ] || rm -rf -- "$stage"
    # The merge ran in a subshell; its position is read back from the work directory.
    read -r next length <"$work/merged"
fi

if merge_complete; then
    [ -n "$work_arg" ] || rm -rf -- "$work"
    exit 0
fi
resume="resume with -d $work"
[ -n "$work_arg" ] || resume="$resume (kept for that)"
missing=$(counts_to_run | paste -sd' ')
[ -n "$missing" ] || die "nothing written from $next digits on; $resume"
die "digit counts not done: $missing; $resume"
