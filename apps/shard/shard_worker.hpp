// The shard worker's tasks. Each writes its lines to standard output and returns an empty
// string, or what went wrong when standard output failed; it stops at the first line that fails.
#pragma once

#include <string>

#include "common/seal.hpp"
#include "search/cost/cost_plan.hpp"

inline constexpr const char* worker_name = "narcissistic-shard";

// The run of digit counts that --plan cuts into shards, and how.
struct PlanRequest {
    int base = 0;
    int first = 0;
    int last = 0;
    PlanRules rules;
};

// Prints the last digit count at which the base can have a narcissistic number.
std::string print_last_count(int base);

// Prints the plan of a run, a line "DIGITS SHARDS SECONDS" per count: its shards, and the
// expected CPU seconds of each.
std::string print_plan(const PlanRequest& request);

// Run as a job of GNU parallel, has the system end this process when GNU parallel ends (killed
// with -9, it cannot end its jobs itself), or ends it at once when GNU parallel has gone already.
void end_with_parent();

// Searches one shard of a digit count of the base, 1 <= digits <= last_digit_count(base), and
// writes its lines, the count's header line first in shard 1, so that the outputs of shards 1 to
// SHARDS, one after the other, are what the program writes for that count alone. With sealed the
// lines end in a seal line (common/seal.hpp) for the merge to check.
std::string search_one_shard(const ShardName& shard, bool sealed);
