// The shards of a run read back from the output of its jobs: every whole sealed shard stored as
// done, and each count appended to FILE as soon as it and every count before it are.
#pragma once

#include <string>

#include "run/messages.hpp"

struct CollectRequest {
    std::string directory;
    std::string file;  // empty: standard output
    int input = 0;     // the descriptor the jobs' output is read from
    // The command that resets the merge's record, which the merge's refusals advise (merge.hpp).
    std::string reset_command;
};

// Reads the input to its end: the outputs of sealed shards one after another, in any order,
// and whatever a job broken off wrote between them, which is left out. Stores each shard of the
// plan whose seal holds, and merges whenever a count is complete, and once more at the end,
// naming the counts not done, and tells what it leaves out. Returns 0 when the whole plan is in
// FILE, 1 otherwise; ends early, with 1, once a merge has failed.
int run_collect(const CollectRequest& request, const MessageSink& tell);
