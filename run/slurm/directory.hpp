// A work directory as its Slurm side opens it, with its plan and the record of its arrays; the
// shards that squeue lists as queued or running; and the merge of a run that went to Slurm.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/seal.hpp"
#include "run/merge.hpp"
#include "run/plan_file.hpp"
#include "run/slurm/record.hpp"
#include "run/work_directory.hpp"

// A work directory opened, and locked against other writers when asked, with its plan and the
// record of its arrays; on failure problem says why.
struct SlurmWorkDirectory {
    SlurmWorkDirectory(const std::string& name, bool locked);

    std::string where;  // "'DIR': ", which starts its messages
    WorkDirectory directory;
    Plan plan;
    std::optional<SlurmRecord> record;
    std::string problem;
};

// The shards of the open directory's arrays that squeue's lines (--noheader --array
// --format='%F %K') list as queued or running; nothing, with problem set, when the list of an
// array among them cannot be read.
std::optional<std::set<ShardName>> queued_shards(SlurmWorkDirectory& open, std::string_view squeue_lines,
                                                 std::string& problem);

// The merge of a run that went to Slurm, as request asks, the shards that Slurm has queued named
// apart from those lost (request.queued); then the logs of the tasks whose shards are done, a
// failed task's too once a later one has stored its shard, are removed.
MergeOutcome merge_slurm_run(const MergeRequest& request, const MessageSink& tell);
