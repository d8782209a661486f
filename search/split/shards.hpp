// A digit count cut into shards that are searched apart, each in its own process if need be, and
// whose lines, shard after shard, are the lines of the whole count in the order of the search.
#pragma once

#include <cstdint>

#include "search/descent/subtree_window.hpp"
#include "search/tables.hpp"
#include "search/walk.hpp"

// The window of all the subtrees of one level, nothing seen yet, and their weights added up.
struct WeighedSubtrees {
    SubtreeWindow window;
    double total = 0;
};

// Walks the descent of the digit count of the tables, with a walk of its own, down to the highest
// level that has at least `subtrees` subtrees, or else to the level with the most, and weighs
// them.
WeighedSubtrees weigh_subtrees(const DigitCountTables& tables, std::uint64_t subtrees);

// Searches shard `shard` of `shards` (1 <= shard <= shards <= max_shards) of the digit count of
// the tables, from the all-zero sum: a run of consecutive subtrees of the highest level that has
// enough of them, of about the same weight as every other shard.
void search_shard(const DigitCountTables& tables, SearchWalk& walk, int shard, int shards);
