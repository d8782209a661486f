// The names of a work directory's files, spelled once for every program and launcher that
// uses one. A work directory holds
//   plan          the run's arguments, "base BASE FIRST LAST" and " -s SHARDS" when they were
//                 given, then a line "DIGITS SHARDS SECONDS" per count (plan_file.hpp);
//   id            the directory's own name for things kept elsewhere (16 hexadecimal digits);
//   shards/D.S    the sealed lines of every finished shard;
//   merged        the merge's record (merge.hpp);
//   joblog        GNU parallel's log of the jobs of every run, appended;
//   arrays/K      the shards of the K-th Slurm array, "DIGITS SHARD SHARDS" a line;
//   jobs          "JOBID K" for every array that went to Slurm;
//   logs/K/I.log  what task I of array K wrote, removed once its shard is done.
// Every file is replaced through a temporary name of the same folder (work_directory.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace layout {

// Far more than any plan, or the lines of any shard, can take: a count's numbers are few.
inline constexpr std::size_t most_plan_bytes = std::size_t{1} << 20;
inline constexpr std::size_t most_shard_bytes = std::size_t{64} << 20;

inline constexpr const char* plan = "plan";
inline constexpr const char* id = "id";
inline constexpr const char* shards = "shards";
inline constexpr const char* record = "merged";
inline constexpr const char* joblog = "joblog";
inline constexpr const char* arrays = "arrays";
inline constexpr const char* jobs = "jobs";
inline constexpr const char* logs = "logs";

// Whether text is what an id file holds: 16 lower-case hexadecimal digits and a line end,
// nothing else, since launchers build names of folders elsewhere from it.
inline bool is_id_text(std::string_view text) {
    return text.size() == 17 && text.back() == '\n' &&
           text.find_first_not_of("0123456789abcdef") == text.size() - 1;
}

// "shards/41.3"
inline std::string shard_path(int digits, int shard) {
    return std::string(shards) + '/' + std::to_string(digits) + '.' + std::to_string(shard);
}

// "arrays/4"
inline std::string array_path(int array) { return std::string(arrays) + '/' + std::to_string(array); }

// "logs/4", the folder of array 4's task logs, and "logs/4/17.log", the log of its task 17;
// sbatch is given "logs/4/%a.log", its pattern of every task's index.
inline std::string log_folder(int array) { return std::string(logs) + '/' + std::to_string(array); }
inline std::string log_path(int array, std::string_view task) {
    return log_folder(array) + '/' + std::string(task) + ".log";
}
inline std::string log_path(int array, int task) { return log_path(array, std::to_string(task)); }

// Files that older versions of the tools kept in a work directory, and none keeps now.
inline bool is_older_versions(std::string_view name) {
    return name == ".narcissistic-parallel" || name == "job.sh";
}

}  // namespace layout
