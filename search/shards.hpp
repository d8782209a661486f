// A digit count cut into shards that are searched apart, each in its own process if need be, and
// whose lines, shard after shard, are the lines of the whole count in the order of the search.
#pragma once

#include <cstdint>

#include "search/digits.hpp"
#include "search/search_state.hpp"
#include "search/tables.hpp"

constexpr int max_shards = 4096;

// The subtrees at which the descent enters the level of one digit value, in the order of the
// search, each weighed by its number of multisets, and the window of them that a walk searches:
// those whose weights before them add up to from `from` up to, not including, `to`. The walk
// passes every other one by.
struct ShardWindow {
    int level = 0;
    double from = 0;
    double to = 0;
    // The subtrees of the level the walk has come to so far, their weights added up, and the free
    // places and the weight of the last of them.
    std::uint64_t seen = 0;
    double weighed = 0;
    int last_places = 0;
    double last_weight = 0;
};

// Runs descend on the same arguments, but enters only the subtrees of window.level inside the
// window, and counts and weighs them all in window.
void descend_window(const DigitCountTables& tables, SearchState& walk, const DigitVector& partial,
                    int remaining, int b, ShardWindow& window);

// The window of all the subtrees of one level, nothing seen yet, and their weights added up.
struct WeighedSubtrees {
    ShardWindow window;
    double total = 0;
};

// Walks the descent of the digit count of the tables, with a walk of its own, down to the highest
// level that has at least `subtrees` subtrees, or else to the level with the most, and weighs
// them.
WeighedSubtrees weigh_subtrees(const DigitCountTables& tables, std::uint64_t subtrees);

// Searches shard `shard` of `shards` (1 <= shard <= shards <= max_shards) of the digit count of
// the tables, from the all-zero sum: a run of consecutive subtrees of the highest level that has
// enough of them, of about the same weight as every other shard.
void search_shard(const DigitCountTables& tables, SearchState& walk, int shard, int shards);
