// The record of the arrays that went to Slurm, and the shards squeue lists.
#include "run/slurm/record.hpp"

#include "common/decimal.hpp"
#include "common/limits.hpp"
#include "run/layout.hpp"
#include "run/lines.hpp"
#include "run/work_directory.hpp"

namespace {

// More lines than any list or jobs file holds, and more bytes in each than any line.
constexpr std::size_t most_bytes = std::size_t{64} << 20;

// The blanks between the words of squeue's lines and of the wing's files.
constexpr std::string_view blanks = " \t\r";

}  // namespace

// Each line stands alone: one that does not parse is skipped and the next is still read. "812 7"
// gives job 812, index 7, while "812 N/A" fails at the second number. Lines keep their order, and
// repeated ones stay.
std::vector<ListedTask> read_squeue_lines(std::string_view text) {
    std::vector<ListedTask> tasks;
    for (const TextLine& line : Lines(text)) {
        const std::vector<std::string_view> words = words_of(line.text, blanks);
        ListedTask task;
        if (words.size() == 2 && read_decimal(words[0], 1LL, most_job_id, task.job) &&
            read_decimal(words[1], 0LL, most_job_id, task.index))
            tasks.push_back(task);
    }
    return tasks;
}

SlurmRecord::SlurmRecord(WorkDirectory& directory, const Plan& plan) : directory_(directory), plan_(plan) {
    bool missing = false;
    const std::optional<std::string> text = directory_.read(layout::jobs, missing, most_bytes);
    if (!text) {
        if (!missing) problem_ = std::string("cannot read ") + layout::jobs + ": " + directory_.problem();
        // A missing jobs file counts as read, with no arrays, so the first record() may create it;
        // any other failure to read bars record() from writing.
        jobs_read_ = missing;
        return;
    }
    bool damaged = false;
    for (const TextLine& line : Lines(*text)) {
        const std::vector<std::string_view> words = words_of(line.text, blanks);
        long long job = 0;
        int array = 0;
        // Once damaged is set, the rest of the condition is skipped and no later line is stored.
        // The emplace also catches a repeated array: "812 3" followed by "815 3" is damage.
        damaged = damaged || !line.ended || words.size() != 2 ||
                  !read_decimal(words[0], 1LL, most_job_id, job) ||
                  !read_decimal(words[1], 1, most_array, array) || !jobs_.emplace(array, job).second;
    }
    if (damaged) problem_ = std::string(layout::jobs) + " is damaged: its lines are not \"JOBID K\"";
    jobs_read_ = problem_.empty();
}

// A list is read from disk once and then served from lists_. A failure is not kept, so the next
// call reads the file again. The pointer stays valid as long as this record, since adding to a
// std::map moves no other element.
const std::vector<ShardName>* SlurmRecord::list(int array) {
    if (const auto known = lists_.find(array); known != lists_.end()) return &known->second;
    const std::string path = layout::array_path(array);
    bool missing = false;
    const std::optional<std::string> text = directory_.read(path, missing, most_bytes);
    if (!text) {
        problem_ = "cannot read " + path + ": " + directory_.problem();
        return nullptr;
    }
    std::vector<ShardName> shards;
    bool damaged = false;
    // Every line adds one shard, so a shard's position is its task's index: the first line belongs
    // to task 0.
    for (const TextLine& line : Lines(*text))
        damaged = damaged || !line.ended || !read_shard_line(line.text, plan_, shards.emplace_back(), blanks);
    if (damaged) {
        problem_ = path + " is damaged: its lines are not \"DIGITS SHARD SHARDS\" of the plan";
        return nullptr;
    }
    return &(lists_[array] = std::move(shards));
}

std::optional<std::set<ShardName>> SlurmRecord::queued(const std::vector<ListedTask>& tasks) {
    std::map<long long, int> arrays;  // by job
    // jobs_ goes from array to job; squeue gives the job, so the map is turned round.
    for (const auto& [array, job] : jobs_) arrays[job] = array;
    std::set<ShardName> shards;
    for (const ListedTask& task : tasks) {
        const auto array = arrays.find(task.job);
        // A job that jobs does not name is not from this directory's arrays.
        if (array == arrays.end()) continue;
        const std::vector<ShardName>* const shards_of = list(array->second);
        if (shards_of == nullptr) return std::nullopt;
        // Compared as long long, since an index may exceed an int; one past the list's end is
        // ignored.
        if (task.index < static_cast<long long>(shards_of->size()))
            shards.insert((*shards_of)[static_cast<std::size_t>(task.index)]);
    }
    return shards;
}

std::optional<std::map<ShardName, int>> SlurmRecord::submissions() {
    std::map<ShardName, int> times;
    for (const auto& [array, job] : jobs_) {
        const std::vector<ShardName>* const shards = list(array);
        if (shards == nullptr) return std::nullopt;
        // A shard listed in arrays 1 and 3 counts 2; one in no recorded array has no entry at all.
        for (const ShardName& shard : *shards) ++times[shard];
    }
    return times;
}

bool SlurmRecord::record(int array, long long job) {
    // A jobs file that could not be read is never written over.
    if (!jobs_read_) return false;
    // Numbers must rise but may leave gaps: after array 4, 4 is refused and 6 is taken. With none
    // recorded the bound is 0, so the first is at least 1.
    if (array <= last_recorded())
        return problem_ = "array " + std::to_string(array) + " comes before array " +
                          std::to_string(last_recorded()) + ", recorded already",
               false;
    // Checked before jobs is written, so that jobs never gains an array whose list cannot be read.
    if (list(array) == nullptr) return false;
    std::string text;
    for (const auto& [known, known_job] : jobs_)
        text += std::to_string(known_job) + ' ' + std::to_string(known) + '\n';
    text += std::to_string(job) + ' ' + std::to_string(array) + '\n';
    if (!directory_.replace(layout::jobs, text)) return problem_ = directory_.problem(), false;
    // Added only once the file is replaced, so a failed write leaves jobs_ as it was.
    jobs_.emplace(array, job);
    return true;
}
