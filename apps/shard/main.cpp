// narcissistic-shard: searches one shard of one digit count, or prints the last count of a base
// or the plan of a run of counts (worker_arguments.hpp has the usage).
#include <string>

#include "apps/command_line.hpp"
#include "apps/shard/shard_worker.hpp"
#include "apps/shard/worker_arguments.hpp"

namespace {

std::string run_task(const WorkerRequest& request) {
    if (request.task == WorkerTask::last_count) return print_last_count(request.shard.base);
    if (request.task == WorkerTask::plan) return print_plan(request.plan);
    end_with_parent();
    return search_one_shard(request.shard, request.sealed);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string problem = run_task(read_worker_arguments(argc, argv));
    if (problem.empty()) return 0;
    write_message(worker_name, problem);
    return 1;
}
