// The shard worker's arguments:
//   narcissistic-shard [--sealed] BASE DIGITS SHARD SHARDS
//   narcissistic-shard --last BASE
//   narcissistic-shard --plan [-s SHARDS] [-m MIN_SECONDS] [-c CORES] BASE FIRST LAST
//   narcissistic-shard --help | --version
// every number decimal, DIGITS and FIRST up to the base's last count.
#pragma once

#include "apps/shard/shard_worker.hpp"
#include "common/seal.hpp"

enum class WorkerTask { shard, last_count, plan };

// What the arguments ask for: with last_count only shard.base is set, with plan only plan.
struct WorkerRequest {
    WorkerTask task = WorkerTask::shard;
    ShardName shard;
    bool sealed = false;
    PlanRequest plan;
};

// Reads the arguments. Ends the run after --help or --version, and with a message naming a bad
// argument, the usage and status 2.
WorkerRequest read_worker_arguments(int argc, char** argv);
