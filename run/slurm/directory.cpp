// The Slurm side's work directory, the shards it has queued, and the merge of its run.
#include "run/slurm/directory.hpp"

#include "run/slurm/logs.hpp"

// Each step is tried only if those before it worked, and the first failure sets problem. record
// stays empty unless the plan was read, so a caller has to look at problem before using it.
SlurmWorkDirectory::SlurmWorkDirectory(const std::string& name, bool locked)
    : where("'" + name + "': "), directory(name) {
    if (!directory.is_open()) {
        problem = directory.problem();
    } else if (locked && !directory.lock()) {
        // The lock's message gets where in front, while load_plan's already starts with the
        // directory's name.
        problem = where + directory.problem();
    } else if (problem = load_plan(directory, name, plan); problem.empty()) {
        record.emplace(directory, plan);
        if (!record->problem().empty()) problem = where + record->problem();
    }
}

std::optional<std::set<ShardName>> queued_shards(SlurmWorkDirectory& open, std::string_view squeue_lines,
                                                 std::string& problem) {
    // open must have been opened without a problem, as its record is used here without a test.
    std::optional<std::set<ShardName>> queued = open.record->queued(read_squeue_lines(squeue_lines));
    if (!queued) problem = open.where + open.record->problem();
    return queued;
}

MergeOutcome merge_slurm_run(const MergeRequest& request, const MessageSink& tell) {
    const MergeOutcome outcome = merge_work_directory(request, tell);
    WorkDirectory directory(request.directory);
    Plan plan;
    // Clearing the logs comes after the merge, whatever its outcome, and does not change that
    // outcome: if the directory or its plan cannot be read, the logs just stay.
    if (directory.is_open() && load_plan(directory, request.directory, plan).empty())
        remove_done_logs(directory, plan);
    return outcome;
}
