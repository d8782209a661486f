// New Slurm arrays: the shards neither done nor queued listed, each array's log folder made
// afresh, and the words that submit it.
#include "run/slurm/arrays.hpp"

#include <algorithm>
#include <map>

#include "run/layout.hpp"
#include "run/work_directory.hpp"

// With most 100, 250 shards to submit make arrays of 100, 100 and 50. An array may mix digit
// counts, as the shards simply follow the plan's order.
std::string make_arrays(WorkDirectory& directory, const Plan& plan, const SlurmRecord& record,
                        const std::set<ShardName>& done, const std::set<ShardName>& queued, std::size_t most,
                        std::vector<NewArray>& arrays, const std::set<ShardName>* only) {
    arrays.clear();
    for (const CountPlan& count : plan.counts)
        for (int number = 1; number <= count.shards; ++number) {
            const ShardName shard = plan.shard(count, number);
            if (done.contains(shard) || queued.contains(shard) || (only && !only->contains(shard))) continue;
            // arrays.size() is read before the new array is added, so after a last recorded array
            // 4 the first new one is 5 and the next 6.
            if (arrays.empty() || arrays.back().shards.size() == most)
                arrays.push_back({record.last_recorded() + static_cast<int>(arrays.size()) + 1, {}});
            arrays.back().shards.push_back(shard);
        }
    for (const NewArray& array : arrays) {
        std::string list;
        for (const ShardName& shard : array.shards) list += shard_line(shard) + '\n';
        const std::string logs = layout::log_folder(array.number);
        // Each step runs only if the one before it worked, so problem() speaks of the step that
        // failed. Lists already written stay behind, but nothing here records their arrays.
        if (!directory.replace(layout::array_path(array.number), list) || !directory.remove_all(logs) ||
            !directory.make_folder(logs, 0700))
            return directory.problem();
    }
    return {};
}

// Being neither done nor queued makes a shard lost only if it was submitted before; one that never
// went to Slurm is not in submissions and is not counted.
std::optional<LostShards> lost_shards(SlurmRecord& record, const std::set<ShardName>& done,
                                      const std::set<ShardName>& queued, int times) {
    const std::optional<std::map<ShardName, int>> submissions = record.submissions();
    if (!submissions) return std::nullopt;
    LostShards lost;
    for (const auto& [shard, went] : *submissions) {
        if (done.contains(shard) || queued.contains(shard)) continue;
        // With times 2, a shard that went twice is to go again, and one that went three times is
        // only counted in past.
        if (went > times) {
            ++lost.past;
        } else {
            lost.again.insert(shard);
            lost.most_times = std::max(lost.most_times, went);
        }
    }
    return lost;
}

// The array must hold a shard, since the size is unsigned and 0 - 1 would wrap; make_arrays adds
// no array without one. 250 shards give the indices 0-249.
std::vector<std::string> sbatch_words(const NewArray& array, int base, const std::string& directory,
                                      const std::string& task) {
    const std::string number = std::to_string(array.number);
    // Slurm puts the task's index in place of %a, which gives each task its own log. task goes
    // into the shell command as it stands, so the caller must have quoted what needs it.
    return {"K=" + number,
            "--array=0-" + std::to_string(array.shards.size() - 1),
            "--chdir=" + directory,
            "--output=" + layout::log_path(array.number, "%a"),
            "--job-name=narcissistic-" + std::to_string(base),
            "--wrap=exec " + task + " . " + number};
}

// Between single quotes the shell takes every character literally except the quote itself, which
// is written by closing the quotes, adding an escaped one and opening them again. Empty text gives
// '', still one word.
std::string single_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}
