// The merge of a work directory's finished shards into FILE: the counts of its plan, in order,
// each appended whole once all its shards are there and their seals hold, from where the last
// merge into FILE ended.
//
// The work directory holds
//   plan               "base BASE", then "DIGITS SHARDS SECONDS" per count (see plan_file.hpp);
//   shards/DIGITS.SHARD  the sealed output of each finished shard;
//   merged             the merge's record, "NEXT END from FROM start START fnv1a64 HASH check
//                      CHECK": the next count to append, the size of FILE after its last append
//                      ("-" when FILE is no regular file), and what the merges appended to FILE:
//                      the counts from FROM on, from byte START to END, with the checksum HASH;
//                      CHECK is the checksum of the record's text before it.
// The record is written before the first append and after each count, so a count appended
// whose record did not follow (a full disk) is found again by its bytes at the end of FILE.
// Before it appends, and before it says that the plan is done, the merge checks FILE against
// the record.
#pragma once

#include <string>

inline constexpr const char* merge_name = "narcissistic-merge";

struct MergeRequest {
    std::string directory;
    std::string file;           // empty: standard output
    bool list_missing = false;  // only print the shards still missing, "DIGITS SHARD SHARDS" each
    bool reset = false;         // only remove the record, so that the next merge starts afresh
};

// Runs the merge, with its messages on standard error. Returns 0 when every count of the plan is
// in FILE (or, for list_missing, when the list is written), 1 otherwise.
int run_merge(const MergeRequest& request);
