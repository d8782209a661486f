#include "apps/run/directory_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/run/job_slots.hpp"
#include "apps/run/slurm_commands.hpp"
#include "apps/run/subcommands.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "run/collect.hpp"
#include "run/init.hpp"
#include "run/layout.hpp"
#include "run/merge.hpp"
#include "run/plan_file.hpp"
#include "run/remove_directory.hpp"
#include "run/run_status.hpp"
#include "run/work_directory.hpp"

namespace {

// getopt_long's codes of the long options of status.
constexpr int elapsed_option = 'E';
constexpr int since_option = 'S';
constexpr int seconds_done_option = 'D';
constexpr int queued_option = 'Q';

// Reads operands that are DIR and then, when allowed, one more that is FILE.
std::vector<const char*> read_directory_operands(const CommandLine& line, const std::vector<const char*>& operands,
                                                 bool file_allowed) {
    check_operands(line, operands, 1, file_allowed ? 2 : 1, file_allowed ? "DIR and maybe FILE" : "DIR");
    if (operands.size() == 2 && *operands[1] == '\0') line.refuse("FILE must not be empty");
    return operands;
}

// The merge of DIR into FILE as the subcommand's arguments ask.
MergeRequest merge_request(const std::vector<const char*>& operands) {
    MergeRequest request;
    request.program = run_name;
    request.directory = operands[0];
    if (operands.size() == 2) request.file = operands[1];
    return request;
}

int write_line(const std::string& line) {
    if (std::printf("%s\n", line.c_str()) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", run_name);
    return 1;
}

}  // namespace

int run_init(int argc, char** argv) {
    // A launcher hands its own arguments on as they were given: their problems are named in its
    // name, and its --help tells the rest.
    const bool for_tool = argc > 2 && std::strcmp(argv[1], "--tool") == 0;
    const std::string tool = for_tool ? argv[2] : run_name;
    if (for_tool) {
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    const CommandLine unnamed = subcommand_line(
        "init",
        "[--tool NAME] [-j JOBS] [-S LOGINS] [-c CORES] [-s SHARDS] [-m SECONDS] DIR BASE FIRST LAST\n"
        "  makes DIR, or takes it up when it is this run's: a new or empty DIR gets the plan of the\n"
        "  digit counts FIRST to LAST of BASE, cut for CORES (-c; by default the jobs at a time of GNU\n"
        "  parallel over LOGINS, N for each N/LOGIN and JOBS or this machine's cores for every other),\n"
        "  with shards of at least SECONDS (-m, default 1, or 4 over LOGINS, since a job over ssh\n"
        "  takes about 0.4 s to start), or SHARDS per count (-s); status 2 when DIR is another run's\n"
        "  or not a work directory, 3 when FIRST lies past the last count of BASE. With --tool, first,\n"
        "  the messages are the launcher NAME's\n");
    const CommandLine line = for_tool ? CommandLine(tool, "see '" + tool + " --help'\n") : unnamed;
    InitRequest request;
    request.program = tool;
    int jobs = 0;
    const char* logins = nullptr;
    bool floor_given = false;
    const auto take = [&](int option, const char* value) {
        if (option == 's') request.rules.fixed_shards = line.decimal("-s SHARDS", value, 1, max_shards);
        if (option == 'm') request.rules.min_seconds = line.decimal("-m SECONDS", value, 0, 86400);
        if (option == 'c') request.rules.cores = line.decimal("-c CORES", value, 1, max_cores);
        if (option == 'j') jobs = line.decimal("-j JOBS", value, 1, max_jobs);
        if (option == 'S' && *value == '\0') line.refuse("-S wants at least one login");
        if (option == 'S') logins = value;
        floor_given = floor_given || option == 'm';
    };
    const std::vector<const char*> operands = line.read(argc, argv, "hs:m:c:j:S:", {}, take);
    check_operands(line, operands, 4, 4, "DIR BASE FIRST LAST");
    if (request.rules.cores == 0) request.rules.cores = job_slots(logins ? logins : ":", jobs);
    if (logins != nullptr && !floor_given) request.rules.min_seconds = 4;
    request.directory = operands[0];
    request.base = line.decimal("BASE", operands[1], min_base, max_base);
    // The counts go up to the base's last, or to the program's most digits, as the program stops
    // there by itself.
    const int highest = std::max(last_digit_count(request.base), max_asked_digit_count);
    request.first = line.decimal("FIRST", operands[2], 1, highest);
    request.last = line.decimal("LAST", operands[3], request.first, highest, "FIRST");
    return init_work_directory(request);
}

int run_missing(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "missing",
        "[--queued] DIR\n"
        "  prints 'DIGITS SHARD SHARDS' for every shard of DIR's plan not done; with --queued,\n"
        "  reads squeue's lines on standard input, as merge does, and prints only the shards\n"
        "  lost, neither done nor queued, naming them on standard error as merge does\n");
    bool queued = false;
    const auto take = [&](int option, const char*) { queued = queued || option == queued_option; };
    MergeRequest request = merge_request(read_directory_operands(
        line, line.read(argc, argv, "h", {{"queued", no_argument, nullptr, queued_option}}, take), false));
    request.list_missing = true;
    std::optional<std::set<ShardKey>> shards;
    if (queued && !(shards = read_queued(request.directory))) return 1;
    request.queued = shards ? &*shards : nullptr;
    return run_merge(request);
}

int run_collect_command(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "collect", "DIR [FILE]\n"
                   "  stores every sealed shard of the worker's output on standard input in DIR, and appends\n"
                   "  each digit count to FILE (default: standard output) once it and those before are done\n");
    const std::vector<const char*> operands = read_directory_operands(line, line.read(argc, argv, "h", {}, {}), true);
    CollectRequest request;
    request.program = run_name;
    request.directory = operands[0];
    if (operands.size() == 2) request.file = operands[1];
    return run_collect(request);
}

int run_merge_command(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "merge", "[--queued] DIR [FILE]\n"
                 "  appends to FILE (default: standard output), in order, every digit count of DIR whose\n"
                 "  shards are all done, from where the last merge ended; status 0 when the whole plan is\n"
                 "  in FILE, 1 when not. With --queued, reads squeue's lines (--noheader --array\n"
                 "  --format='%F %K') on standard input and names the shards missing that Slurm has queued\n"
                 "  or running apart from those lost\n");
    bool queued = false;
    const auto take = [&](int option, const char*) { queued = queued || option == queued_option; };
    MergeRequest request = merge_request(read_directory_operands(
        line, line.read(argc, argv, "h", {{"queued", no_argument, nullptr, queued_option}}, take), true));
    std::optional<std::set<ShardKey>> shards;
    if (queued && !(shards = read_queued(request.directory))) return 1;
    request.queued = shards ? &*shards : nullptr;
    const int status = run_merge(request);
    remove_logs_of_done_shards(request.directory);
    return status;
}

int run_reset(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "reset", "DIR\n  removes the merge's record, so that the next merge writes the whole plan into a new FILE\n");
    MergeRequest request = merge_request(read_directory_operands(line, line.read(argc, argv, "h", {}, {}), false));
    request.reset = true;
    return run_merge(request);
}

int run_status(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "status", "[--elapsed SECONDS] [--since SECONDS_DONE] [--seconds-done] DIR\n"
                  "  prints where the run of DIR stands: counts written, numbers (without --since), shards\n"
                  "  done; with --elapsed the time, and with --since, the CPU seconds done when the run\n"
                  "  started, the time left; --seconds-done prints the CPU seconds of the shards done\n");
    long elapsed = -1;
    double since = -1;
    bool seconds_done = false;
    const auto take = [&](int option, const char* value) {
        if (option == elapsed_option) elapsed = line.decimal("SECONDS", value, 0, 1 << 30);
        if (option == since_option) since = line.decimal("SECONDS_DONE", value, 0, 1 << 30);
        seconds_done = seconds_done || option == seconds_done_option;
    };
    const std::vector<const char*> operands = read_directory_operands(
        line,
        line.read(argc, argv, "h",
                  {{"elapsed", required_argument, nullptr, elapsed_option},
                   {"since", required_argument, nullptr, since_option},
                   {"seconds-done", no_argument, nullptr, seconds_done_option}},
                  take),
        false);
    if (seconds_done && (elapsed >= 0 || since >= 0)) line.refuse("--seconds-done goes alone");
    std::string problem;
    const std::optional<RunStatus> status = read_run_status(operands[0], !seconds_done && since < 0, problem);
    if (!status) return report_failure(problem);
    if (seconds_done) return write_line(std::to_string(static_cast<long>(status->seconds_done)));
    return write_line(status_line(*status, elapsed, since));
}

int run_temporary(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "temporary",
        "\n  makes a new empty folder for a work directory under TMPDIR (or /tmp) and prints its path\n");
    if (!line.read(argc, argv, "h", {}, {}).empty()) line.refuse("wants no operands");
    std::string problem;
    const std::string made = make_temporary_directory(problem);
    return made.empty() ? report_failure(problem) : write_line(made);
}

int run_remove(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "remove",
        "DIR\n  removes the work directory DIR and everything in it, never through a link, once it has its\n"
        "  lock; one that holds anything that is not the run's is refused and left as it is\n");
    const std::string directory = read_directory_operands(line, line.read(argc, argv, "h", {}, {}), false)[0];
    const std::string problem = remove_work_directory(directory);
    return problem.empty() ? 0 : report_failure(problem);
}

int run_lock(int argc, char** argv) {
    const CommandLine line = subcommand_line(
        "lock",
        "DIR\n"
        "  takes DIR's lock on the descriptor that NARCISSISTIC_RUN_LOCK names, the launcher's own, open on\n"
        "  DIR: the subcommands run with it share the lock, and every other run is refused, until the\n"
        "  launcher closes it; status 1 when another run has DIR\n");
    const std::string directory = read_directory_operands(line, line.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    if (!work.is_open()) return report_failure(work.problem());
    if (!work.lock()) return report_failure("'" + directory + "': " + work.problem());
    if (!work.holds_launchers_lock())
        return report_failure("'" + directory + "': " + lock_variable + " names no descriptor open on it");
    return 0;
}

int run_joblog(int argc, char** argv) {
    const CommandLine line =
        subcommand_line("joblog", "DIR\n  prints the path of DIR's job log, made with its header when missing\n");
    const std::string directory = read_directory_operands(line, line.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    const bool ready =
        work.is_open() && work.lock() &&
        (work.holds_file(layout::joblog) ||
         work.replace(layout::joblog,
                      "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"));
    if (!ready) return std::fprintf(stderr, "%s: '%s': %s\n", run_name, directory.c_str(), work.problem().c_str()), 1;
    return write_line(directory + "/" + layout::joblog);
}

int run_id(int argc, char** argv) {
    const CommandLine line = subcommand_line("id", "DIR\n  prints the id of the work directory DIR\n");
    const std::string directory = read_directory_operands(line, line.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    bool missing = false;
    const std::optional<std::string> id = work.is_open() ? work.read(layout::id, missing, 64) : std::nullopt;
    if (!id) return report_failure("'" + directory + "' has no id: " + work.problem());
    if (!layout::is_id_text(*id))
        return report_failure("'" + directory + "' has a damaged id: remove '" + directory + "/" +
                              layout::id + "', and the next init makes a new one");
    return write_line(id->substr(0, 16));
}
