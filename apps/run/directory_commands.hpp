// The subcommands that every launcher runs: the work directory readied, its shards listed,
// collected and merged, its status, and its lock held for a launcher. argv[0] is the subcommand's name.
#pragma once

int run_init(int argc, char** argv);
int run_missing(int argc, char** argv);
int run_collect_command(int argc, char** argv);
int run_merge_command(int argc, char** argv);
int run_reset(int argc, char** argv);
int run_status(int argc, char** argv);
int run_temporary(int argc, char** argv);
int run_remove(int argc, char** argv);
int run_lock(int argc, char** argv);
int run_joblog(int argc, char** argv);
int run_id(int argc, char** argv);
