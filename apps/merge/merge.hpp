// The merge of a work directory's finished shards into FILE: the counts of its plan, in order,
// each appended whole once all its shards are there and their seals hold, from where the last
// merge into FILE ended.
//
// The work directory holds
//   plan               "base BASE", then "DIGITS SHARDS SECONDS" per count (see plan_file.hpp);
//   shards/DIGITS.SHARD  the sealed output of each finished shard;
//   merged             the merge's record, "NEXT END": the next count to append, and the size
//                      of FILE after its last append ("-" when FILE is no regular file).
// The record is written before the first append and after each count, so a count appended
// whose record did not follow (a full disk) is found again by its bytes at the end of FILE.
#pragma once

#include <string>

inline constexpr const char* merge_name = "narcissistic-merge";

struct MergeRequest {
    std::string directory;
    std::string file;           // empty: standard output
    bool list_missing = false;  // only print the shards still missing, "DIGITS SHARD SHARDS" each
};

// Runs the merge, with its messages on standard error. Returns 0 when every count of the plan is
// in FILE (or, for list_missing, when the list is written), 1 otherwise.
int run_merge(const MergeRequest& request);
