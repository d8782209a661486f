// A finished shard kept in the work directory: its sealed lines under the shard's name, whole
// or not at all. Every way a shard gets done (a job's output read back, a task of a scheduler)
// ends here.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "common/seal.hpp"
#include "run/plan_file.hpp"

// Stores sealed, the whole sealed output of the shard named, as done: checked against its seal,
// then written under a temporary name and renamed. Returns an empty string when it is stored,
// otherwise what is wrong.
std::string store_shard(WorkDirectory& directory, const ShardName& name, std::string_view sealed);

// Returns the shards of the plan that are done: those of the counts merged already, and every
// other one stored whole, its seal holding.
std::set<ShardName> done_shards(WorkDirectory& directory, const Plan& plan);
