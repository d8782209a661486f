// narcissistic-merge [--missing] DIR [FILE]: appends the lines of the finished digit counts of
// the work directory DIR to FILE, or to standard output, as merge.hpp describes; with --missing
// it lists the shards still to search instead.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/merge/merge.hpp"
#include "common/version.hpp"

namespace {

constexpr const char* program_name = "narcissistic-merge";

int usage(std::FILE* stream, int status) {
    std::fprintf(stream,
                 "usage: %s DIR [FILE]\n"
                 "       %s --missing DIR\n"
                 "       %s --help | --version\n"
                 "  appends to FILE (default: standard output), in order, every digit count of the plan in\n"
                 "  DIR/plan whose sealed shards DIR/shards/DIGITS.SHARD are all there, from where the last\n"
                 "  merge ended; names every shard missing. Status 0 when the whole plan is in FILE, 1 when\n"
                 "  not, 2 for bad arguments. --missing prints 'DIGITS SHARD SHARDS' for each shard still\n"
                 "  missing, status 0.\n",
                 program_name, program_name, program_name);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program_name, narcissistic_version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    MergeRequest request;
    int first_operand = 1;
    if (argc > 1 && std::strcmp(argv[1], "--missing") == 0) {
        request.list_missing = true;
        first_operand = 2;
    }
    const int operands = argc - first_operand;
    if (operands < 1 || operands > (request.list_missing ? 1 : 2) || argv[first_operand][0] == '\0') {
        std::fprintf(stderr, "%s: wants %s, not %d arguments\n", program_name,
                     request.list_missing ? "DIR" : "DIR and maybe FILE", operands);
        return usage(stderr, 2);
    }
    request.directory = argv[first_operand];
    if (operands == 2) {
        request.file = argv[first_operand + 1];
        if (request.file.empty()) {
            std::fprintf(stderr, "%s: FILE must not be empty\n", program_name);
            return usage(stderr, 2);
        }
    }
    return run_merge(request);
}
