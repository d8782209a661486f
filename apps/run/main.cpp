// narcissistic-run: the one owner of a run's work directory, which both launchers run; its
// subcommands are in subcommands.cpp.
#include "apps/run/subcommands.hpp"

int main(int argc, char** argv) { return run_subcommand(argc, argv); }
