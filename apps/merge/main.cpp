// narcissistic-merge: appends the lines of the finished digit counts of a work directory to FILE,
// or to standard output, as merge.hpp describes; with --missing it lists the shards still to
// search instead (merge_arguments.hpp has the usage).
#include "apps/command_line.hpp"
#include "apps/merge/merge_arguments.hpp"
#include "common/descriptor.hpp"
#include "run/merge.hpp"

int main(int argc, char** argv) {
    reserve_standard_descriptors();
    return run_merge(read_merge_arguments(argc, argv),
                     [](const std::string& message) { write_message(merge_name, message); });
}
