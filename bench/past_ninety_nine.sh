#!/usr/bin/env bash
# Searches the digit counts past the program's 99 that bases 15 and 16 can reach, 100 to 106 and
# 100 to 116, with the parallel search tool, and prints for each base how many counts were
# written, how many numbers they hold (none) and the CPU and wall time taken.
# Usage: bench/past_ninety_nine.sh BUILD_DIR [JOBS]   (needs GNU time, Debian's time)
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [JOBS]}")
jobs=${2:-$(nproc)}
tool=$(realpath "$(dirname "$0")/../launchers/parallel_search.sh")
export NARCISSISTIC_SHARD=$build/narcissistic-shard NARCISSISTIC_RUN=$build/narcissistic-run
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for base in 15 16; do
    last=$("$NARCISSISTIC_SHARD" --last "$base")
    /usr/bin/time -f '%U %S %e' -o "$scratch/time" "$tool" -j "$jobs" "$base" 100 "$last" "$scratch/base-$base.txt"
    read -r user system wall <"$scratch/time"
    counts=$(grep -c '^number of digits' "$scratch/base-$base.txt")
    numbers=$(grep -vc '^number of digits' "$scratch/base-$base.txt" || true)
    printf 'base %s, digits 100 to %s: %s counts, %s numbers, %.1f s of CPU, %.1f s on %s jobs\n' \
        "$base" "$last" "$counts" "$numbers" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
        "$wall" "$jobs"
done
