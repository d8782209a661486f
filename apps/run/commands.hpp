// The functions of narcissistic-run's subcommands, which its table (subcommands.hpp) names and
// runs: each reads its own arguments, argv[0] its name, with the reader the table hands it, and
// returns the program's status.
#pragma once

#include "apps/command_line.hpp"
#include "run/merge.hpp"

// directory_commands.cpp: what every launcher runs, the work directory readied, its shards listed,
// collected and merged, its status, and its lock held for a launcher.
int run_init(const CommandLine& arguments, int argc, char** argv);
int run_missing(const CommandLine& arguments, int argc, char** argv);
int run_collect_command(const CommandLine& arguments, int argc, char** argv);
int run_merge_command(const CommandLine& arguments, int argc, char** argv);
int run_reset(const CommandLine& arguments, int argc, char** argv);
int run_status(const CommandLine& arguments, int argc, char** argv);
int run_temporary(const CommandLine& arguments, int argc, char** argv);
int run_remove(const CommandLine& arguments, int argc, char** argv);
int run_lock(const CommandLine& arguments, int argc, char** argv);
int run_joblog(const CommandLine& arguments, int argc, char** argv);
int run_id(const CommandLine& arguments, int argc, char** argv);

// watch_command.cpp: a launcher's messages carried to the terminal while its run goes on, the
// run's status line below them.
int run_watch(const CommandLine& arguments, int argc, char** argv);

// slurm_commands.cpp: the Slurm tool's SBATCH_ARGS read, the arrays listed and recorded, the
// shards Slurm has queued, and the job of one task.
int run_sbatch_args(const CommandLine& arguments, int argc, char** argv);
int run_arrays(const CommandLine& arguments, int argc, char** argv);
int run_submitted(const CommandLine& arguments, int argc, char** argv);
int run_queued(const CommandLine& arguments, int argc, char** argv);
int run_task_command(const CommandLine& arguments, int argc, char** argv);

// merge --queued and missing --queued, the merge of a run that went to Slurm: reads squeue's
// lines on standard input, the shards of DIR's arrays that Slurm has queued or running, and
// merges as request asks, naming those apart from the shards lost; a merge then removes the logs
// of the tasks whose shards are done. Returns the status: 0 when the whole plan is in FILE (or
// the shards lost are listed), 1 otherwise.
int run_queued_merge(MergeRequest request);
