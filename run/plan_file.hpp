// The plan of a work directory: the base, and the digit counts in order with their shards; and
// the line that names a shard of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/seal.hpp"

class WorkDirectory;

struct CountPlan {
    int digits = 0;
    int shards = 0;
    double shard_seconds = 0;  // the CPU seconds expected of each shard
};

struct Plan {
    int base = 0;
    std::vector<CountPlan> counts;  // consecutive digit counts, lowest first

    // The shard of that number of the count.
    ShardName shard(const CountPlan& count, int number) const {
        return {base, count.digits, number, count.shards};
    }
};

// The plan's first line, the run's arguments: "base BASE FIRST LAST", and " -s SHARDS" when the
// shards of a count were given (fixed_shards > 0).
std::string plan_header(int base, int first, int last, int fixed_shards);

// Reads a plan: a first line "base BASE", anything after BASE ignored, then one line
// "DIGITS SHARDS SECONDS" per count, the counts consecutive and within the base's last possible
// count, 1 <= SHARDS <= max_shards. Returns an empty string when it is one, otherwise what is wrong.
std::string read_plan(std::string_view text, Plan& plan);

// Reads and checks the plan of a work directory. Returns an empty string when it is one,
// otherwise what is wrong, the directory's name first.
std::string load_plan(WorkDirectory& directory, const std::string& name, Plan& plan);

// "DIGITS SHARD SHARDS": a shard of the plan as the lists of the Slurm arrays, and the subcommands
// that list shards (missing, queued), name it.
std::string shard_line(const ShardName& shard);

// Reads line as "DIGITS SHARD SHARDS", words between blanks, a shard of the plan; returns whether
// it is one, with shard set.
bool read_shard_line(std::string_view line, const Plan& plan, ShardName& shard,
                     std::string_view blanks = " \t");
