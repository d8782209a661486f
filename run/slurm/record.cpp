#include "run/slurm/record.hpp"

#include "common/limits.hpp"
#include "run/layout.hpp"
#include "run/work_directory.hpp"

namespace {

// Slurm's job ids are 32-bit numbers.
constexpr long long most_job = 4294967295;
constexpr int most_array = 1 << 30;
// More lines than any list or jobs file holds, and more bytes in each than any line.
constexpr std::size_t most_bytes = std::size_t{64} << 20;

// The words of a line, split at blanks.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> all;
    while (true) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) return all;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        all.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

// Calls take with each line of text, without its line end, the last one too when it has none;
// returns whether it had one.
template <typename Take>
bool for_each_line(std::string_view text, Take take) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        take(text.substr(0, end));
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

// Reads line as "DIGITS SHARD SHARDS", a shard of the plan; returns whether it is one.
bool read_shard_line(std::string_view line, const Plan& plan, ShardName& shard) {
    const std::vector<std::string_view> word = words(line);
    const int first = plan.counts.front().digits;
    shard.base = plan.base;
    return word.size() == 3 && read_number(word[0], first, plan.counts.back().digits, shard.digits) &&
           read_number(word[2], 1, max_shards, shard.shards) &&
           shard.shards == plan.counts[static_cast<std::size_t>(shard.digits - first)].shards &&
           read_number(word[1], 1, shard.shards, shard.shard);
}

}  // namespace

std::vector<ListedTask> read_squeue_lines(std::string_view text) {
    std::vector<ListedTask> tasks;
    for_each_line(text, [&](std::string_view line) {
        const std::vector<std::string_view> word = words(line);
        ListedTask task;
        if (word.size() == 2 && read_number(word[0], 1LL, most_job, task.job) &&
            read_number(word[1], 0LL, most_job, task.index))
            tasks.push_back(task);
    });
    return tasks;
}

std::string shard_line(const ShardName& shard) {
    return std::to_string(shard.digits) + ' ' + std::to_string(shard.shard) + ' ' +
           std::to_string(shard.shards);
}

SlurmRecord::SlurmRecord(WorkDirectory& directory, const Plan& plan) : directory_(directory), plan_(plan) {
    bool missing = false;
    const std::optional<std::string> text = directory_.read(layout::jobs, missing, most_bytes);
    if (!text) {
        if (!missing) problem_ = std::string("cannot read ") + layout::jobs + ": " + directory_.problem();
        jobs_read_ = missing;
        return;
    }
    bool damaged = false;
    const bool whole = for_each_line(*text, [&](std::string_view line) {
        const std::vector<std::string_view> word = words(line);
        long long job = 0;
        int array = 0;
        damaged = damaged || word.size() != 2 || !read_number(word[0], 1LL, most_job, job) ||
                  !read_number(word[1], 1, most_array, array) || !jobs_.emplace(array, job).second;
    });
    if (damaged || !whole)
        problem_ = std::string(layout::jobs) + " is damaged: its lines are not \"JOBID K\"";
    jobs_read_ = problem_.empty();
}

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
    const bool whole = for_each_line(*text, [&](std::string_view line) {
        damaged = damaged || !read_shard_line(line, plan_, shards.emplace_back());
    });
    if (damaged || !whole) {
        problem_ = path + " is damaged: its lines are not \"DIGITS SHARD SHARDS\" of the plan";
        return nullptr;
    }
    return &(lists_[array] = std::move(shards));
}

std::optional<std::set<ShardName>> SlurmRecord::queued(const std::vector<ListedTask>& tasks) {
    std::map<long long, int> arrays;  // by job
    for (const auto& [array, job] : jobs_) arrays[job] = array;
    std::set<ShardName> shards;
    for (const ListedTask& task : tasks) {
        const auto array = arrays.find(task.job);
        if (array == arrays.end()) continue;
        const std::vector<ShardName>* const shards_of = list(array->second);
        if (shards_of == nullptr) return std::nullopt;
        if (task.index < static_cast<long long>(shards_of->size()))
            shards.insert((*shards_of)[static_cast<std::size_t>(task.index)]);
    }
    return shards;
}

bool SlurmRecord::record(int array, long long job) {
    // A jobs file that could not be read is never written over.
    if (!jobs_read_) return false;
    if (array <= last_recorded())
        return problem_ = "array " + std::to_string(array) + " comes before array " +
                          std::to_string(last_recorded()) + ", recorded already",
               false;
    if (list(array) == nullptr) return false;
    std::string text;
    for (const auto& [known, known_job] : jobs_)
        text += std::to_string(known_job) + ' ' + std::to_string(known) + '\n';
    text += std::to_string(job) + ' ' + std::to_string(array) + '\n';
    if (!directory_.replace(layout::jobs, text)) return problem_ = directory_.problem(), false;
    jobs_.emplace(array, job);
    return true;
}
