// The job of one task of a Slurm array: the shard that its index names in the array's list,
// searched in this process and stored as done.
#pragma once

#include <string>

#include "common/seal.hpp"
#include "run/messages.hpp"

struct TaskRequest {
    std::string directory;  // the work directory
    int array = 0;          // K, of arrays/K
    int task = 0;           // its index in the array
    std::string job;        // the array's job id, for its messages
};

// Searches the task's shard and stores it (shard_store.hpp); then removes the task's log when
// it is empty. Returns 0, or 1 after telling why, the task named first.
int run_task(const TaskRequest& request, const MessageSink& tell);
