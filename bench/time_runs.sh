#!/usr/bin/env bash
# Times whole runs of the built program on fixed dialogues, with the results going to a file, and
# prints the median of the runs' seconds; then, with the count_candidates tool, the seconds,
# candidates checked, nodes visited and numbers found per digit count.
# Usage: bench/time_runs.sh BUILD_DIR [RUNS]   (BUILD_DIR configured with -DNARCISSISTIC_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [RUNS]}")
runs=${2:-5}
runs_word=runs
if [ "$runs" -eq 1 ]; then runs_word=run; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

dialogues=("10 1 60" "11 1 69" "16 1 20" "36 1 9")
for dialogue in "${dialogues[@]}"; do
    read -r base first last <<<"$dialogue"
    times=()
    for ((run = 0; run < runs; ++run)); do
        rm -f "$scratch/out.txt"
        start=$EPOCHREALTIME
        printf '%s\n%s\n%s\n%s\n' "$base" "$first" "$last" "$scratch/out.txt" | "$build/narcissistic" >/dev/null
        end=$EPOCHREALTIME
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
    numbers=$(grep -vc '^number of digits' "$scratch/out.txt" || true)
    printf 'base %s, digits %s to %s: median %.3f s of %d %s, %s numbers\n' "$base" "$first" "$last" "$median" "$runs" "$runs_word" "$numbers"
done
echo
for dialogue in "${dialogues[@]}"; do
    echo "base ${dialogue%% *}:"
    # shellcheck disable=SC2086
    "$build/bench/count_candidates" $dialogue
done
