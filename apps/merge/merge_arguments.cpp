#include "apps/merge/merge_arguments.hpp"

#include <string>
#include <vector>

#include "apps/command_line.hpp"

namespace {

// getopt_long's code of --missing.
constexpr int missing_option = 'M';

std::string merge_usage() {
    const std::string name = merge_name;
    return name + " DIR [FILE]\n       " + name + " --missing DIR\n       " + name +
           " --help | --version\n"
           "  appends to FILE (default: standard output), in order, every digit count of the plan in\n"
           "  DIR/plan whose sealed shards DIR/shards/DIGITS.SHARD are all there, from where the last\n"
           "  merge ended; names every shard missing. Status 0 when the whole plan is in FILE, 1 when\n"
           "  not, 2 for bad arguments. --missing prints 'DIGITS SHARD SHARDS' for each shard still\n"
           "  missing, status 0.\n";
}

}  // namespace

MergeRequest read_merge_arguments(int argc, char** argv) {
    const CommandLine line(merge_name, merge_usage());
    MergeRequest request;
    const std::vector<const char*> operands =
        line.read(argc, argv, "h", {{"missing", no_argument, nullptr, missing_option}},
                  [&request](int option, const char*) { request.list_missing = option == missing_option; });
    const std::size_t most = request.list_missing ? 1 : 2;
    if (operands.empty() || operands.size() > most || *operands[0] == '\0') {
        line.refuse(std::string("wants ") + (request.list_missing ? "DIR" : "DIR and maybe FILE") + ", not " +
                    std::to_string(operands.size()) + " arguments");
    }
    request.directory = operands[0];
    if (operands.size() == 2) {
        request.file = operands[1];
        if (request.file.empty()) line.refuse("FILE must not be empty");
    }
    return request;
}
