// The subcommands that the Slurm launcher runs: its SBATCH_ARGS read, the arrays listed and
// recorded, the shards Slurm has queued, and the job of one task. argv[0] is the subcommand's
// name. The merge takes the queued shards from squeue's lines as the arrays do.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "run/merge.hpp"

int run_sbatch_args(int argc, char** argv);
int run_arrays(int argc, char** argv);
int run_submitted(int argc, char** argv);
int run_queued(int argc, char** argv);
int run_task_command(int argc, char** argv);

// Reads squeue's lines on standard input: the shards of DIR's arrays that Slurm has queued or
// running. Nothing, after a message, when they cannot be told.
std::optional<std::set<ShardKey>> read_queued(const std::string& directory);

// Removes the logs of DIR's tasks whose shards are done.
void remove_logs_of_done_shards(const std::string& directory);
