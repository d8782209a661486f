// One task of a Slurm array: its shard searched, sealed and stored, and its log removed when empty.
#include "run/slurm/task.hpp"

#include "run/plan_file.hpp"
#include "run/shard_store.hpp"
#include "run/slurm/logs.hpp"
#include "run/slurm/record.hpp"
#include "run/work_directory.hpp"
#include "search/split/sealed_shard.hpp"

int run_task(const TaskRequest& request, const MessageSink& tell) {
    const std::string task = "task " + std::to_string(request.task) + " of array " +
                             std::to_string(request.array) +
                             (request.job.empty() ? "" : " (job " + request.job + ")");
    const auto fail = [&](const std::string& problem) {
        tell(task + ": " + problem);
        return 1;
    };
    WorkDirectory directory(request.directory);
    if (!directory.is_open()) return fail(directory.problem());
    Plan plan;
    if (const std::string problem = load_plan(directory, request.directory, plan); !problem.empty())
        return fail(problem);
    SlurmRecord record(directory, plan);
    const std::vector<ShardName>* const list = record.list(request.array);
    if (list == nullptr) return fail(record.problem());
    if (static_cast<std::size_t>(request.task) >= list->size())
        return fail("its list has only " + std::to_string(list->size()) + " shards");
    const ShardName& shard = (*list)[static_cast<std::size_t>(request.task)];
    const std::string sealed = search_sealed(shard);
    // The tasks of a run store their shards side by side, but not while another run (a merge, a
    // submit) has the directory.
    if (!directory.lock(WorkDirectory::Lock::shared)) return fail(directory.problem());
    if (const std::string problem = store_shard(directory, shard, sealed); !problem.empty())
        return fail("cannot store shard " + std::to_string(shard.shard) + " of " +
                    std::to_string(shard.shards) + " of " + std::to_string(shard.digits) +
                    " digits: " + problem);
    remove_empty_log(directory, request.array, request.task);
    return 0;
}
