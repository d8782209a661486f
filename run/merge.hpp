// The merge of a work directory's finished shards into FILE: the counts of its plan, in order,
// each appended whole once all its shards are there and their seals hold, from where the last
// merge into FILE ended.
//
// The work directory (layout.hpp) holds its plan, the sealed shards and the merge's record,
// "NEXT END from FROM start START fnv1a64 HASH check CHECK": the next count to append, the size
// of FILE after its last append ("-" when FILE is no regular file), and what the merges appended
// to FILE: the counts from FROM on, from byte START to END, with the checksum HASH; CHECK is the
// checksum of the record's text before it.
// The record is written before the first append and after each count, so a count appended
// whose record did not follow (a full disk) is found again by its bytes at the end of FILE.
// Before it appends, and before it says that the plan is done, the merge checks that FILE holds
// every count from the plan's first to NEXT - 1: against the record's hash, or, where the record
// cannot tell (one of an older form, or counts that went to a pipe or a terminal before FILE was
// a regular file), against the shards of those counts.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/seal.hpp"
#include "run/messages.hpp"

struct MergeRequest {
    // The command that resets the record, DIR after it, which the messages that refuse FILE
    // advise: "narcissistic-run reset", say.
    std::string reset_command;
    std::string directory;
    std::string file;           // empty: standard output
    bool list_missing = false;  // only print the shards still missing, "DIGITS SHARD SHARDS" each
                                // (with queued, those lost only, and name them as lost)
    bool reset = false;         // only remove the record, so that the next merge starts afresh
    bool name_shards = true;    // name the shards missing of each count
    bool name_counts = true;    // name the counts not in FILE
    // The shards a scheduler still has queued or running, named apart from those lost; none
    // when there is no scheduler.
    const std::set<ShardName>* queued = nullptr;
    // For a caller that merges again and again in one run: the shards left out that were named
    // already, which are not named again; the merge adds those it names. None: name every one.
    std::set<ShardName>* named_left_out = nullptr;
};

// How a merge ended: whether the whole plan is in FILE (or, for list_missing and reset, whether
// that was done), and whether it failed, rather than only found counts not done.
struct MergeOutcome {
    bool finished = false;
    bool failed = false;
};

class WorkDirectory;

// "DIGITS digits: K of SHARDS shards lost: 2 5-7", for each digit count with shards in lost, as
// the merge names them.
std::vector<std::string> lost_shard_lines(const std::set<ShardName>& lost);

// Runs the merge once it has the directory's lock (but to list what is missing, which needs none),
// and tells what is wrong and what is not done.
MergeOutcome merge_work_directory(const MergeRequest& request, const MessageSink& tell);

// The same on a directory already open and locked by the caller.
MergeOutcome merge_locked_directory(WorkDirectory& directory, const MergeRequest& request,
                                    const MessageSink& tell);

// The same, as a program's status: 0 when finished, 1 otherwise.
int run_merge(const MergeRequest& request, const MessageSink& tell);
