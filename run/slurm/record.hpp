// What a work directory keeps of the Slurm arrays it went to: jobs, "JOBID K" for every array K
// submitted, and arrays/K, the shard of each of its tasks; and from these and squeue's lines, the
// shards that Slurm still has queued or running.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/seal.hpp"
#include "run/plan_file.hpp"

// Slurm's job ids are 32-bit numbers; far more arrays, and far more tasks in one, than any run
// makes.
inline constexpr long long most_job_id = 4294967295;
inline constexpr int most_array = 1 << 30;

// A task that squeue lists: its array's job id and its index in the array.
struct ListedTask {
    long long job = 0;
    long long index = 0;
};

// Reads squeue's lines of the form "--noheader --array --format='%F %K'", "JOBID INDEX" each;
// a job that is no array task ("N/A" for its index) and any other line are left out.
std::vector<ListedTask> read_squeue_lines(std::string_view text);

class SlurmRecord {
  public:
    // Reads the jobs of the directory, whose plan is plan; none when it has no jobs file. On
    // failure problem() says why.
    SlurmRecord(WorkDirectory& directory, const Plan& plan);

    const std::string& problem() const { return problem_; }

    // The highest array number recorded, 0 when there is none.
    int last_recorded() const { return jobs_.empty() ? 0 : jobs_.rbegin()->first; }

    // The shards of array K's list, a task's by its index; nothing, with problem() set, when it
    // cannot be read or names a shard that is not the plan's.
    const std::vector<ShardName>* list(int array);

    // Returns the shards of the directory's arrays among the tasks; nothing, with problem() set,
    // when the list of an array among them cannot be read.
    std::optional<std::set<ShardName>> queued(const std::vector<ListedTask>& tasks);

    // How many times each shard went to Slurm, in the arrays recorded; nothing, with problem()
    // set, when a list among them cannot be read.
    std::optional<std::map<ShardName, int>> submissions();

    // Records in jobs that array K, whose list is there and which comes after every array
    // recorded, went to Slurm as job. Returns false, with problem() set, when it cannot.
    bool record(int array, long long job);

  private:
    WorkDirectory& directory_;
    const Plan& plan_;
    bool jobs_read_ = false;
    std::map<int, long long> jobs_;  // by array
    std::map<int, std::vector<ShardName>> lists_;
    std::string problem_;
};
