// The subcommands that the Slurm launcher runs: its SBATCH_ARGS read, the arrays listed and
// recorded, the shards Slurm has queued, the job of one task, and the merge of a run that went
// to Slurm. Each reads its arguments (argv[0] its name) as subcommands.hpp says.
#pragma once

#include "apps/command_line.hpp"
#include "run/merge.hpp"

int run_sbatch_args(const CommandLine& arguments, int argc, char** argv);
int run_arrays(const CommandLine& arguments, int argc, char** argv);
int run_submitted(const CommandLine& arguments, int argc, char** argv);
int run_queued(const CommandLine& arguments, int argc, char** argv);
int run_task_command(const CommandLine& arguments, int argc, char** argv);

// merge --queued: reads squeue's lines on standard input, the shards of DIR's arrays that Slurm
// has queued or running, and merges as request asks, naming those apart from the shards lost;
// then removes the logs of the tasks whose shards are done. Returns the status: 0 when the whole
// plan is in FILE, 1 otherwise, after a message when the queued shards cannot be told.
int run_queued_merge(MergeRequest request);
