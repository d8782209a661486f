// narcissistic-run: the one owner of a run's work directory, which both launchers run; its
// subcommands are in subcommands.cpp.
#include "apps/run/subcommands.hpp"
#include "common/descriptor.hpp"

int main(int argc, char** argv) {
    reserve_standard_descriptors();
    return run_subcommand(argc, argv);
}
