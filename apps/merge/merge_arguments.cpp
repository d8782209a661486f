// The merge's usage, and its arguments read into a MergeRequest.
#include "apps/merge/merge_arguments.hpp"

#include <string>
#include <vector>

#include "apps/command_line.hpp"

namespace {

// getopt_long's codes of --missing and --reset.
constexpr int missing_option = 'M';
constexpr int reset_option = 'R';

std::string merge_usage() {
    // A std::string from the start, because merge_name is a plain char pointer and + between it
    // and a literal would not compile.
    const std::string name = merge_name;
    return name + " DIR [FILE]\n       " + name + " --missing DIR\n       " + name + " --reset DIR\n       " +
           name +
           " --help | --version\n"
           "  appends to FILE (default: standard output), in order, every digit count of the plan in\n"
           "  DIR/plan whose sealed shards DIR/shards/DIGITS.SHARD are all there, from where the last\n"
           "  merge ended; names every shard missing. Status 0 when the whole plan is in FILE, 1 when\n"
           "  not, 2 for bad arguments. --missing prints 'DIGITS SHARD SHARDS' for each shard still\n"
           "  missing, status 0. --reset removes the merge's record, so that the next merge appends the\n"
           "  whole plan, to a new FILE.\n";
}

}  // namespace

// Options are read first into two flags, and only then are the operands judged, since the flags
// decide how many are allowed. The code relies on refuse and refuse_operands ending the run:
// operands[0] is read right after the count check with no further test.
MergeRequest read_merge_arguments(int argc, char** argv) {
    const CommandLine arguments(merge_name, merge_usage());
    MergeRequest request;
    request.reset_command = std::string(merge_name) + " --reset";
    const std::vector<const char*> operands = arguments.read(
        argc, argv, "h",
        {{"missing", no_argument, nullptr, missing_option}, {"reset", no_argument, nullptr, reset_option}},
        [&request](int option, const char*) {
            // Runs once per option, so the flags are or-ed: a later --reset must not clear an
            // earlier --missing, or the check for both below would miss the pair.
            request.list_missing = request.list_missing || option == missing_option;
            request.reset = request.reset || option == reset_option;
        });
    if (request.list_missing && request.reset) arguments.refuse("--missing and --reset go one at a time");
    const bool directory_only = request.list_missing || request.reset;
    // FILE has a meaning only for a real merge: "DIR FILE" passes without options, but with
    // --missing its two operands exceed the 1 allowed.
    const std::size_t most = directory_only ? 1 : 2;
    if (operands.empty() || operands.size() > most)
        arguments.refuse_operands(operands, directory_only ? "DIR" : "DIR and maybe FILE");
    if (*operands[0] == '\0') arguments.refuse("DIR must not be empty");
    request.directory = operands[0];
    // An empty request.file stands for standard output, so an empty FILE is refused rather than
    // silently sending the lines there.
    if (operands.size() == 2) {
        request.file = operands[1];
        if (request.file.empty()) arguments.refuse("FILE must not be empty");
    }
    return request;
}
