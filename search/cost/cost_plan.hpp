// The cut of a run of digit counts into shards: how many shards each count gets, so that the
// jobs are long enough to repay their start and short enough that the last of them does not keep
// the run waiting.
#pragma once

#include <vector>

// One digit count of a plan: its shards and the expected CPU seconds of each.
struct PlannedCount {
    int digits = 0;
    int shards = 0;
    double shard_seconds = 0;
};

// How a run is cut: fixed_shards (1 to max_shards) for every count, or 0 to cut each by its
// expected cost; the fewest seconds a shard should take; and the cores the run will have, or 0
// where they are not known.
struct PlanRules {
    int fixed_shards = 0;
    double min_seconds = 1;
    int cores = 0;
};

// The shards of each of the counts whose expected CPU seconds are count_seconds, in the same
// order. With fixed shards every count gets that many. Otherwise a count is cut so that a shard is
// expected to take at most a third of 1 % of all the counts' seconds (an even cut of a count may
// be off by a factor of three, so the longest job stays within 1 % of the run) and, where the
// cores are known, at most 2 % of the run's seconds spread over them, its ideal wall time: on
// many cores the longest jobs, not the run's share, decide the wall time. But a count is cut into
// no more shards than leave each at least min_seconds, and into 1 to max_shards.
std::vector<int> cut_counts(const std::vector<double>& count_seconds, const PlanRules& rules);

// The plan of the digit counts first to last of the base (1 <= first <= last), cut as cut_counts
// does, from the expected seconds of expected_count_seconds. It stops at last_digit_count(base).
std::vector<PlannedCount> plan_counts(int base, int first, int last, const PlanRules& rules);
