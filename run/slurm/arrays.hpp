// New Slurm arrays of a work directory: the shards neither done nor queued listed into arrays/K,
// each array with a log folder made afresh, and the arguments that submit it.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/seal.hpp"
#include "run/plan_file.hpp"
#include "run/slurm/record.hpp"

// The most times -r lets a wait submit a lost shard again.
inline constexpr int most_resubmits = 99;

// The shards lost: neither done nor queued, though they went to Slurm in an array recorded.
struct LostShards {
    std::set<ShardName> again;  // those that went at most `times` times, to be submitted again
    int most_times = 0;         // the most times any of them went
    std::size_t past = 0;       // the others, which went more often
};

// Sorts the shards lost by the times they went to Slurm; nothing, with record's problem() set,
// when a list of its arrays cannot be read.
std::optional<LostShards> lost_shards(SlurmRecord& record, const std::set<ShardName>& done,
                                      const std::set<ShardName>& queued, int times);

struct NewArray {
    int number = 0;                 // K, of arrays/K
    std::vector<ShardName> shards;  // the task of index I searches shards[I]
};

// Lists the plan's shards that are neither done nor queued (and, when only is given, among
// only), in plan order, into new arrays of at most `most` shards, numbered on from the last array
// recorded: the list of an array never recorded is written over. Makes each array's log folder
// afresh, mode 0700, whatever was there removed without following a link, so that nothing planted
// under the name of a log to come is written through. Returns an empty string, with arrays set
// (none when nothing is left), or what went wrong.
std::string make_arrays(WorkDirectory& directory, const Plan& plan, const SlurmRecord& record,
                        const std::set<ShardName>& done, const std::set<ShardName>& queued, std::size_t most,
                        std::vector<NewArray>& arrays, const std::set<ShardName>* only = nullptr);

// The words that submit the array, as arguments of sbatch, after a first word "K=NUMBER": its
// indices, the work directory (absolute) as the tasks' folder, their logs, the job's name, and
// the job itself, `exec TASK . K`: task is the shell's command that runs one task of array K in
// the work directory, given as "." and K after it.
std::vector<std::string> sbatch_words(const NewArray& array, int base, const std::string& directory,
                                      const std::string& task);

// Returns text single-quoted for the shell: 'it'\''s'.
std::string single_quoted(std::string_view text);
