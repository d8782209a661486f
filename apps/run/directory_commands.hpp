// The subcommands that every launcher runs: the work directory readied, its shards listed,
// collected and merged, its status, and its lock held for a launcher. Each reads its arguments
// (argv[0] its name) as subcommands.hpp says.
#pragma once

#include "apps/command_line.hpp"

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
