// narcissistic-shard: searches one shard of one digit count, or prints the last count of a base
// or the plan of a run of counts (worker_arguments.hpp has the usage).
#include "apps/shard/shard_worker.hpp"
#include "apps/shard/worker_arguments.hpp"

int main(int argc, char** argv) {
    const WorkerRequest request = read_worker_arguments(argc, argv);
    if (request.task == WorkerTask::last_count) return print_last_count(request.shard.base);
    if (request.task == WorkerTask::plan) return print_plan(request.plan);
    end_with_parent();
    return search_one_shard(request.shard, request.sealed);
}
