// The subcommands of the Slurm tool: its SBATCH_ARGS, the arrays, their record, the shards queued,
// a task, and the merge of a run that went to Slurm.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/run/commands.hpp"
#include "apps/run/subcommands.hpp"
#include "common/decimal.hpp"
#include "common/io.hpp"
#include "run/merge.hpp"
#include "run/plan_file.hpp"
#include "run/shard_store.hpp"
#include "run/slurm/arrays.hpp"
#include "run/slurm/directory.hpp"
#include "run/slurm/logs.hpp"
#include "run/slurm/record.hpp"
#include "run/slurm/sbatch_arguments.hpp"
#include "run/slurm/task.hpp"
#include "run/work_directory.hpp"

namespace {

// Values the option parser hands back for the long options --most, --tool and --again. The short
// options here are just "h", so these letters only have to differ from that one and from each
// other.
constexpr int most_option = 'M';
constexpr int tool_option = 'T';
constexpr int again_option = 'A';

// Reads standard input to its end; false, with errno set, when it fails.
bool read_standard_input(std::string& text) {
    // Up to 65536 bytes a read; longer input takes several turns of the loop.
    char buffer[1 << 16];
    // Zero from read_some means the end of the input and a negative count a failure. On a failure
    // text keeps what came before it, so a caller must go by the result and not by whether text is
    // empty.
    for (long got; (got = read_some(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
        if (got < 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The shards of the open directory's arrays that squeue's lines on standard input list.
std::optional<std::set<ShardName>> queued_shards(SlurmWorkDirectory& open) {
    // Nothing comes back both when standard input cannot be read and when its lines cannot be
    // matched to the directory's arrays. Either way the problem has been told by then, so callers
    // just return 1. An empty set is a different answer: squeue lists none of these shards.
    std::string lines;
    // The comma below drops the status that report_failure returns and yields the empty optional
    // instead.
    if (!read_standard_input(lines))
        return report_failure(std::string("cannot read squeue's lines: ") + std::strerror(errno)),
               std::nullopt;
    std::string problem;
    // With three arguments this is the library's overload, which does the matching, not a call of
    // this function to itself.
    std::optional<std::set<ShardName>> queued = queued_shards(open, lines, problem);
    if (!queued) report_failure(problem);
    return queued;
}

// The program's own path, for the jobs to run.
std::string own_path() {
    // readlink ends nothing with a NUL, so the string is built from the length it returns. A
    // failure gives the empty string, which run_arrays takes as the sign to stop.
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Writes one array's words, each ended by a NUL, and then the empty word that ends the array.
bool write_words(const std::vector<std::string>& words) {
    // Writing size() + 1 bytes takes in the NUL that c_str() holds after the text. NULs keep
    // blanks and line ends inside a word intact, but no word may be empty, since a reader would
    // take it for the end of the array. The single word "5 2 1" goes out as six bytes, then the
    // closing NUL as a seventh.
    for (const std::string& word : words)
        if (std::fwrite(word.c_str(), 1, word.size() + 1, stdout) != word.size() + 1) return false;
    return std::fputc('\0', stdout) != EOF;
}

}  // namespace

// The request is a copy, so setting its queued pointer leaves the caller's own request alone. The
// inner block ends the life of the opened directory before the merge starts, while the set of
// shards, declared outside it, lives on.
int run_queued_merge(MergeRequest request) {
    std::optional<std::set<ShardName>> queued;
    {
        SlurmWorkDirectory open(request.directory, false);
        if (!open.problem.empty()) return report_failure(open.problem);
        if (!(queued = queued_shards(open))) return 1;
    }
    // The pointer leads to the local set above, so it holds only until this function returns; both
    // merges below run within that time.
    request.queued = &*queued;
    // The list of the shards lost changes nothing, the logs included.
    if (request.list_missing) return run_merge(request, tell);
    return merge_slurm_run(request, tell).finished ? 0 : 1;
}

int run_sbatch_args(const CommandLine& arguments, int argc, char** argv) {
    // The name that refusals give the launcher unless --tool replaces it.
    std::string tool = "narcissistic-slurm";
    const auto take = [&](int option, const char* value) {
        if (option == tool_option) tool = value;
    };
    // No check_operands here: the operands are sbatch's words, not a DIR, and there may be none at
    // all.
    const std::vector<const char*> operands =
        arguments.read(argc, argv, "h", {{"tool", required_argument, nullptr, tool_option}}, take);
    const SbatchArguments read =
        read_sbatch_arguments(std::vector<std::string>(operands.begin(), operands.end()), tool);
    if (!read.refusal.empty()) arguments.refuse(read.refusal);
    // An empty partition name prints nothing, just as when no --partition was given, so the
    // launcher sees a line only when there is a name to use.
    if (read.partition && !read.partition->empty()) std::printf("%s\n", read.partition->c_str());
    return finish_output();
}

int run_arrays(const CommandLine& arguments, int argc, char** argv) {
    // Without --most an array may be as long as the highest N that the option itself accepts.
    std::size_t most = static_cast<std::size_t>(most_array);
    // Below zero stands for no --again, because 0 is a TIMES that may be asked for.
    int again = -1;
    const auto take = [&](int option, const char* value) {
        if (option == most_option)
            most = static_cast<std::size_t>(arguments.decimal("N", value, 1, most_array));
        if (option == again_option) again = arguments.decimal("TIMES", value, 0, most_resubmits);
    };
    const std::vector<const char*> operands =
        arguments.read(argc, argv, "h",
                       {{"most", required_argument, nullptr, most_option},
                        {"again", required_argument, nullptr, again_option}},
                       take);
    check_operands(arguments, operands, 1, 1, "DIR");
    // Opened with true here and in run_submitted, the two that use open.record; run_queued and
    // run_queued_merge pass false.
    SlurmWorkDirectory open(operands[0], true);
    if (!open.problem.empty()) return report_failure(open.problem);
    // Squeue's lines are read before any log is removed or array made, so input that cannot be
    // read or matched ends the command with those steps undone.
    const std::optional<std::set<ShardName>> queued = queued_shards(open);
    if (!queued) return 1;
    remove_done_logs(open.directory, open.plan);
    // One reading of the done shards serves both lost_shards and make_arrays, so the two choose
    // from the same picture of the directory.
    const std::set<ShardName> done = done_shards(open.directory, open.plan);
    std::optional<LostShards> lost;
    if (again >= 0) {
        if (!(lost = lost_shards(*open.record, done, *queued, again)))
            return report_failure(open.where + open.record->problem());
        // Named as the merge names them, before they go again.
        for (const std::string& line : lost_shard_lines(lost->again)) tell(line);
        // The counts go out as an array of one word, ahead of the real ones. With 5 shards listed,
        // 2 the most times one of them went and 1 past TIMES, the word is "5 2 1", followed by the
        // empty word. It is written even when no array follows.
        if (!write_words({std::to_string(lost->again.size()) + ' ' + std::to_string(lost->most_times) + ' ' +
                          std::to_string(lost->past)}))
            return report_failure("cannot write to standard output");
    }
    // make_arrays fills this list and returns a problem, empty when all went well. A null last
    // argument leaves the choice to every shard neither done nor queued; with --again the list of
    // lost shards narrows it.
    std::vector<NewArray> arrays;
    if (const std::string problem = make_arrays(open.directory, open.plan, *open.record, done, *queued, most,
                                                arrays, lost ? &lost->again : nullptr);
        !problem.empty())
        return report_failure(open.where + problem);
    const std::string program = own_path();
    if (program.empty())
        return report_failure(std::string("cannot read the program's own path: ") + std::strerror(errno));
    // Made absolute so that the words name the same directory wherever the jobs start, not just
    // from the launcher's current one.
    const std::string directory = std::filesystem::absolute(operands[0]).string();
    // The program's path is quoted because it becomes part of a command for a shell, where a blank
    // in it would split it. With no arrays the loop writes nothing, which tells the launcher that
    // nothing is left to submit.
    for (const NewArray& array : arrays)
        if (!write_words(sbatch_words(array, open.plan.base, directory, single_quoted(program) + " task")))
            return report_failure("cannot write to standard output");
    return finish_output();
}

int run_submitted(const CommandLine& arguments, int argc, char** argv) {
    const std::vector<const char*> operands = arguments.read(argc, argv, "h", {}, {});
    check_operands(arguments, operands, 3, 3, "DIR K JOBID");
    const int array = arguments.decimal("K", operands[1], 1, most_array);
    // Job ids are read as long long by read_decimal directly, so the range check and the refusal
    // are spelled out here.
    long long job = 0;
    if (!read_decimal(std::string_view(operands[2]), 1LL, most_job_id, job))
        arguments.refuse(std::string("JOBID must be a Slurm job id, not '") + operands[2] + "'");
    SlurmWorkDirectory open(operands[0], true);
    if (!open.problem.empty()) return report_failure(open.problem);
    if (!open.record->record(array, job)) return report_failure(open.where + open.record->problem());
    // Looked up only after record() has accepted the array number. The message takes the first and
    // last shards' digits as the range, so it relies on a list that is not empty and runs in order
    // of digits.
    const std::vector<ShardName>& shards = *open.record->list(array);
    // Three shards of 5, 5 and 6 digits sent as job 812 give "submitted job array 812: 3 shards,
    // digit counts 5 to 6".
    std::printf("submitted job array %lld: %zu shard%s, digit counts %d to %d\n", job, shards.size(),
                shards.size() == 1 ? "" : "s", shards.front().digits, shards.back().digits);
    return finish_output();
}

int run_queued(const CommandLine& arguments, int argc, char** argv) {
    const std::vector<const char*> operands = arguments.read(argc, argv, "h", {}, {});
    check_operands(arguments, operands, 1, 1, "DIR");
    SlurmWorkDirectory open(operands[0], false);
    if (!open.problem.empty()) return report_failure(open.problem);
    const std::optional<std::set<ShardName>> queued = queued_shards(open);
    if (!queued) return 1;
    // The set gives each shard once and in its own order, whatever the order of squeue's lines. An
    // empty set prints nothing and still ends with status 0.
    for (const ShardName& shard : *queued) std::printf("%s\n", shard_line(shard).c_str());
    return finish_output();
}

int run_task_command(const CommandLine& arguments, int argc, char** argv) {
    const std::vector<const char*> operands = arguments.read(argc, argv, "h", {}, {});
    check_operands(arguments, operands, 2, 2, "DIR K");
    const char* const index = std::getenv("SLURM_ARRAY_TASK_ID");
    // The code below reads index without another test, so it counts on refuse not returning.
    if (index == nullptr) arguments.refuse("runs as a task of a Slurm array, with SLURM_ARRAY_TASK_ID set");
    const char* const job = std::getenv("SLURM_ARRAY_JOB_ID");
    TaskRequest request;
    request.directory = operands[0];
    request.array = arguments.decimal("K", operands[1], 1, most_array);
    // Counted from 0, unlike K: task 0 takes the first line of the array's list.
    request.task = arguments.decimal("SLURM_ARRAY_TASK_ID", index, 0, most_array);
    // A missing job id is no reason to refuse; the task then runs with an empty one.
    request.job = job != nullptr ? job : "";
    return run_task(request, tell);
}
