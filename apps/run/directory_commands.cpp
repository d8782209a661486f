// The subcommands every launcher runs, their arguments read into the run library's requests.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/plan_options.hpp"
#include "apps/run/commands.hpp"
#include "apps/run/job_slots.hpp"
#include "apps/run/subcommands.hpp"
#include "common/decimal.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "run/collect.hpp"
#include "run/init.hpp"
#include "run/layout.hpp"
#include "run/merge.hpp"
#include "run/output_file.hpp"
#include "run/plan_file.hpp"
#include "run/remove_directory.hpp"
#include "run/run_status.hpp"
#include "run/slurm/arrays.hpp"
#include "run/work_directory.hpp"

namespace {

// getopt_long's codes of the long options of status.
constexpr int elapsed_option = 'E';
constexpr int since_option = 'S';
constexpr int seconds_done_option = 'D';
constexpr int queued_option = 'Q';
constexpr int slurm_option = 'L';

// The shortest shard a plan cuts by default, in expected seconds: one that takes at least ten
// times what its job takes to start spends most of its time searching. A job over ssh starts in
// about 0.4 s; Slurm's default scheduler starts a task about every 3 s a CPU (48 empty tasks
// took 11.8 s on the 12 CPUs of a test's cluster in a box).
constexpr double ssh_floor = 4;
constexpr double slurm_floor = 30;

// Reads operands that are DIR and then, when allowed, one more that is FILE.
std::vector<const char*> read_directory_operands(const CommandLine& arguments,
                                                 const std::vector<const char*>& operands,
                                                 bool file_allowed) {
    check_operands(arguments, operands, 1, file_allowed ? 2 : 1, file_allowed ? "DIR and maybe FILE" : "DIR");
    if (operands.size() == 2 && *operands[1] == '\0') arguments.refuse("FILE must not be empty");
    return operands;
}

// The command that resets a merge's record, which the merge's refusals advise.
std::string reset_command() { return std::string(run_name) + " reset"; }

// The merge of DIR into FILE as the subcommand's arguments ask.
MergeRequest merge_request(const std::vector<const char*>& operands) {
    MergeRequest request;
    request.reset_command = reset_command();
    request.directory = operands[0];
    if (operands.size() == 2) request.file = operands[1];
    return request;
}

// The merge of DIR, and of FILE when file_allowed, as the arguments of a subcommand that takes
// --queued ask; queued tells whether it was given.
MergeRequest merge_request(const CommandLine& arguments, int argc, char** argv, bool file_allowed,
                           bool& queued) {
    const auto take = [&](int option, const char*) { queued = queued || option == queued_option; };
    return merge_request(read_directory_operands(
        arguments, arguments.read(argc, argv, "h", {{"queued", no_argument, nullptr, queued_option}}, take),
        file_allowed));
}

}  // namespace

int run_init(const CommandLine& arguments, int argc, char** argv) {
    // A launcher hands its own arguments on as they were given: their problems are named in its
    // name, and its --help tells the rest.
    const bool for_tool = argc > 2 && std::strcmp(argv[1], "--tool") == 0;
    const std::string tool = for_tool ? argv[2] : run_name;
    if (for_tool) {
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    const CommandLine tools(tool, "see '" + tool + " --help'\n");
    const CommandLine& reader = for_tool ? tools : arguments;
    InitRequest request;
    // The merge that an older version's directory is advised is narcissistic-run's, whoever runs init.
    request.merge_command = std::string(run_name) + " merge";
    int jobs = 0;
    const char* logins = nullptr;
    bool floor_given = false;
    bool slurm = false;
    bool resubmits_given = false;
    const auto take = [&](int option, const char* value) {
        take_plan_option(reader, option, value, {"-s SHARDS", "-m SECONDS", "-c CORES"}, request.rules);
        if (option == 'j') jobs = reader.decimal("-j JOBS", value, 1, max_jobs);
        if (option == 'S' && *value == '\0') reader.refuse("-S wants at least one login");
        if (option == 'S') logins = value;
        // Checked here, before anything is submitted; the arrays it is used for read it again.
        if (option == 'r') reader.decimal("-r TIMES", value, 0, most_resubmits);
        floor_given = floor_given || option == 'm';
        slurm = slurm || option == slurm_option;
        resubmits_given = resubmits_given || option == 'r';
    };
    const std::vector<const char*> operands = reader.read(
        argc, argv,
        std::string("h") + plan_options + "j:S:r:", {{"slurm", no_argument, nullptr, slurm_option}}, take);
    check_operands(reader, operands, 4, 5, "DIR BASE FIRST LAST and maybe FILE");
    if (slurm && (jobs != 0 || logins != nullptr)) reader.refuse("--slurm takes neither -j nor -S");
    if (resubmits_given && !slurm) reader.refuse("-r goes with --slurm");
    if (request.rules.cores == 0) request.rules.cores = job_slots(logins ? logins : ":", jobs);
    if (!floor_given && (logins != nullptr || slurm))
        request.rules.min_seconds = slurm ? slurm_floor : ssh_floor;
    request.directory = operands[0];
    request.base = reader.decimal("BASE", operands[1], min_base, max_base);
    // The counts go up to the base's last, or to the program's most digits, as the program stops
    // there by itself.
    const int highest = std::max(last_digit_count(request.base), max_asked_digit_count);
    request.first = reader.decimal("FIRST", operands[2], 1, highest);
    request.last = reader.decimal("LAST", operands[3], request.first, highest, "FIRST");
    // The launcher's FILE is named before anything is made.
    if (operands.size() == 5) {
        if (*operands[4] == '\0') reader.refuse("FILE must not be empty");
        if (const std::string problem = output_file_problem(operands[4]); !problem.empty())
            return write_message(tool, problem), 1;
    }
    const int status =
        init_work_directory(request, [&tool](const std::string& message) { write_message(tool, message); });
    // What the Slurm tool says on standard output in place of the arrays it submits.
    if (status == init_nothing_to_search && slurm)
        std::printf("nothing to submit: base %d has no digit count from %d on\n", request.base,
                    request.first);
    return status;
}

int run_missing(const CommandLine& arguments, int argc, char** argv) {
    bool queued = false;
    MergeRequest request = merge_request(arguments, argc, argv, false, queued);
    request.list_missing = true;
    return queued ? run_queued_merge(request) : run_merge(request, tell);
}

int run_collect_command(const CommandLine& arguments, int argc, char** argv) {
    const std::vector<const char*> operands =
        read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), true);
    CollectRequest request;
    request.reset_command = reset_command();
    request.directory = operands[0];
    if (operands.size() == 2) request.file = operands[1];
    return run_collect(request, tell);
}

int run_merge_command(const CommandLine& arguments, int argc, char** argv) {
    bool queued = false;
    const MergeRequest request = merge_request(arguments, argc, argv, true, queued);
    return queued ? run_queued_merge(request) : run_merge(request, tell);
}

int run_reset(const CommandLine& arguments, int argc, char** argv) {
    MergeRequest request =
        merge_request(read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), false));
    request.reset = true;
    return run_merge(request, tell);
}

int run_status(const CommandLine& arguments, int argc, char** argv) {
    long elapsed = -1;
    double since = -1;
    bool seconds_done = false;
    const auto take = [&](int option, const char* value) {
        if (option == elapsed_option) elapsed = arguments.decimal("SECONDS", value, 0, 1 << 30);
        if (option == since_option) since = arguments.decimal("SECONDS_DONE", value, 0, 1 << 30);
        seconds_done = seconds_done || option == seconds_done_option;
    };
    const std::vector<const char*> operands =
        read_directory_operands(arguments,
                                arguments.read(argc, argv, "h",
                                               {{"elapsed", required_argument, nullptr, elapsed_option},
                                                {"since", required_argument, nullptr, since_option},
                                                {"seconds-done", no_argument, nullptr, seconds_done_option}},
                                               take),
                                false);
    if (seconds_done && (elapsed >= 0 || since >= 0)) arguments.refuse("--seconds-done goes alone");
    std::string problem;
    const std::optional<RunStatus> status = read_run_status(operands[0], !seconds_done && since < 0, problem);
    if (!status) return report_failure(problem);
    if (seconds_done) return write_line(std::to_string(static_cast<long>(status->seconds_done)));
    return write_line(status_line(*status, elapsed, since));
}

int run_temporary(const CommandLine& arguments, int argc, char** argv) {
    if (!arguments.read(argc, argv, "h", {}, {}).empty()) arguments.refuse("wants no operands");
    std::string problem;
    const std::string made = make_temporary_directory(problem);
    return made.empty() ? report_failure(problem) : write_line(made);
}

int run_remove(const CommandLine& arguments, int argc, char** argv) {
    const std::string directory =
        read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), false)[0];
    const std::string problem = remove_work_directory(directory);
    return problem.empty() ? 0 : report_failure(problem);
}

int run_lock(const CommandLine& arguments, int argc, char** argv) {
    const std::string directory =
        read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    if (!work.is_open()) return report_failure(work.problem());
    if (!work.lock()) return report_failure("'" + directory + "': " + work.problem());
    if (!work.holds_launchers_lock())
        return report_failure("'" + directory + "': " + lock_variable + " names no descriptor open on it");
    return 0;
}

int run_joblog(const CommandLine& arguments, int argc, char** argv) {
    const std::string directory =
        read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    const bool ready =
        work.is_open() && work.lock() &&
        (work.holds_file(layout::joblog) ||
         work.replace(layout::joblog,
                      "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"));
    if (!ready) return report_failure("'" + directory + "': " + work.problem());
    return write_line(directory + "/" + layout::joblog);
}

int run_id(const CommandLine& arguments, int argc, char** argv) {
    const std::string directory =
        read_directory_operands(arguments, arguments.read(argc, argv, "h", {}, {}), false)[0];
    WorkDirectory work(directory);
    bool missing = false;
    const std::optional<std::string> id = work.is_open() ? work.read(layout::id, missing, 64) : std::nullopt;
    if (!id) return report_failure("'" + directory + "' has no id: " + work.problem());
    if (!layout::is_id_text(*id))
        return report_failure("'" + directory + "' has a damaged id: remove '" + directory + "/" +
                              layout::id + "', and the next init makes a new one");
    return write_line(id->substr(0, 16));
}
