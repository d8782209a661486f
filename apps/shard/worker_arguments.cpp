// The shard worker's usage, and its arguments read into a WorkerRequest.
#include "apps/shard/worker_arguments.hpp"

#include <string>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/plan_options.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"

namespace {

// getopt_long's codes of the long options that name a task, and of --sealed.
constexpr int last_option = 'l';
constexpr int plan_option = 'p';
// Case matters: this capital must stay apart from the small s that --plan takes for SHARDS, since
// both codes reach the same callback.
constexpr int sealed_option = 'S';

std::vector<option> worker_options() {
    return {{"last", no_argument, nullptr, last_option},
            {"plan", no_argument, nullptr, plan_option},
            {"sealed", no_argument, nullptr, sealed_option}};
}

std::string worker_usage() {
    const std::string name = worker_name;
    return name +
           " [--sealed] BASE DIGITS SHARD SHARDS   (1 <= SHARD <= SHARDS <= " + std::to_string(max_shards) +
           ")\n       " + name + " --last BASE\n       " + name +
           " --plan [-s SHARDS] [-m MIN_SECONDS] [-c CORES] BASE FIRST LAST\n       " + name +
           " --help | --version\n";
}

}  // namespace

WorkerRequest read_worker_arguments(int argc, char** argv) {
    const CommandLine arguments(worker_name, worker_usage());
    WorkerRequest request;
    // Counts how often --last and --plan are given, not which, so "--last --last" makes 2 and is
    // refused like "--last --plan".
    int task_options = 0;
    bool planned = false;
    const auto take = [&](int option, const char* value) {
        // The call stands before "|| planned" on purpose. The other way round, once one plan
        // option was seen the call would be skipped, and in "-s 4 -c 8" the 8 would never reach
        // the rules.
        planned = take_plan_option(arguments, option, value, {"SHARDS", "MIN_SECONDS", "CORES"},
                                   request.plan.rules) ||
                  planned;
        request.sealed = request.sealed || option == sealed_option;
        if (option == last_option) request.task = WorkerTask::last_count;
        if (option == plan_option) request.task = WorkerTask::plan;
        task_options += option == last_option || option == plan_option;
    };
    const std::vector<const char*> operands =
        arguments.read(argc, argv, std::string("h") + plan_options, worker_options(), take);
    // A repeated --sealed does no harm, being a flag and not counted; it is refused only beside
    // --last or --plan.
    if (task_options > 1 || (request.task != WorkerTask::shard && request.sealed))
        arguments.refuse("--last, --plan and --sealed go one at a time");
    if (planned && request.task != WorkerTask::plan) arguments.refuse("-s, -m and -c go with --plan only");
    // BASE DIGITS SHARD SHARDS, --last BASE or --plan BASE FIRST LAST.
    const std::size_t wanted = request.task == WorkerTask::shard  ? 4
                               : request.task == WorkerTask::plan ? 3
                                                                  : 1;
    if (operands.size() != wanted)
        arguments.refuse_operands(operands, request.task == WorkerTask::shard  ? "BASE DIGITS SHARD SHARDS"
                                            : request.task == WorkerTask::plan ? "BASE FIRST LAST"
                                                                               : "BASE");
    // BASE comes first because the highest FIRST or DIGITS allowed is computed from it.
    const int base = arguments.decimal("BASE", operands[0], min_base, max_base);
    request.shard.base = base;
    if (request.task == WorkerTask::plan) {
        request.plan.base = base;
        request.plan.first = arguments.decimal("FIRST", operands[1], 1, last_digit_count(base));
        // LAST may not lie below FIRST, but may lie past the base's last digit count, which FIRST
        // may not.
        request.plan.last = arguments.decimal("LAST", operands[2], request.plan.first, 1000000);
    } else if (request.task == WorkerTask::shard) {
        request.shard.digits = arguments.decimal("DIGITS", operands[1], 1, last_digit_count(base));
        // SHARDS is read before SHARD, though it comes after it on the command line, because it is
        // SHARD's upper limit: with 8 shards, 3 is taken and 9 refused.
        request.shard.shards = arguments.decimal("SHARDS", operands[3], 1, max_shards);
        request.shard.shard = arguments.decimal("SHARD", operands[2], 1, request.shard.shards);
    }
    return request;
}
