// The logs of a work directory's Slurm tasks, logs/K/I.log: each kept while it may tell why its
// shard is not done.
#pragma once

#include "run/plan_file.hpp"

// Removes the log of every task whose shard is done, whichever task wrote it: a task that failed
// is done with once a later one has stored its shard. Leaves anything else, and the logs of an
// array whose list cannot be read.
void remove_done_logs(WorkDirectory& directory, const Plan& plan);

// Removes the log of that task of the array when it is empty: the task ended well and wrote
// nothing.
void remove_empty_log(WorkDirectory& directory, int array, int task);
