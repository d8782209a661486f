#!/usr/bin/env bash
# Measures the CPU seconds of the digit counts FIRST to LAST of BASE with the shard worker and
# prints a line "BASE DIGITS SECONDS" per count, the input of bench/fit_cost_model: a count that
# today's model expects under a minute is searched whole, any other through SAMPLES of its shards
# spread over it, their mean time by the number of shards. The shards are as many as leave each
# at least 2 expected seconds (a power of two, at least 16), at most 2048, and SHARDS only where
# each is then expected at least 5 s: a shard of 4096 pays about a quarter of a second for the
# cut itself (base 14 at 69 digits, 34 s whole, 0.24 s a shard of 4096 and 0.03 s one of 2048),
# which would swamp a count of minutes.
# Usage: bench/measure_counts.sh BUILD_DIR BASE FIRST LAST [SAMPLES [SHARDS]]
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR BASE FIRST LAST [SAMPLES [SHARDS]]}")
base=$2 first=$3 last=$4 samples=${5:-12} shards=${6:-4096}
worker=$build/narcissistic-shard
TIMEFORMAT='%3U %3S'

# cpu_seconds ARGUMENTS...: the user and system seconds of one run of the worker.
cpu_seconds() {
    local times
    times=$({ time "$worker" "$@" >/dev/null; } 2>&1)
    awk '{ print $1 + $2 }' <<<"$times"
}

for ((digits = first; digits <= last; ++digits)); do
    read -r _ _ expected < <("$worker" --plan -s 1 "$base" "$digits" "$digits")
    if awk -v s="$expected" 'BEGIN { exit !(s < 60) }'; then
        printf '%s %s %s\n' "$base" "$digits" "$(cpu_seconds "$base" "$digits" 1 1)"
        continue
    fi
    shards_of_count=$(awk -v s="$expected" -v most="$shards" 'BEGIN {
        if (s / most >= 5) { print most; exit }
        n = 16
        while (n * 2 <= 2048 && s / (n * 2) >= 2) n *= 2
        print n }')
    total=0
    for ((i = 0; i < samples; ++i)); do
        shard=$((1 + i * (shards_of_count - 1) / (samples - 1)))
        total=$(awk -v t="$total" -v s="$(cpu_seconds "$base" "$digits" "$shard" "$shards_of_count")" 'BEGIN { print t + s }')
    done
    printf '%s %s %s\n' "$base" "$digits" "$(awk -v t="$total" -v n="$samples" -v s="$shards_of_count" 'BEGIN { print t / n * s }')"
done
