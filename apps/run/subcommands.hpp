// narcissistic-run's subcommands: each reads its own arguments (after the subcommand's name)
// and returns the program's status.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* run_name = "narcissistic-run";

struct Subcommand {
    const char* name;
    const char* synopsis;  // its arguments, for the program's usage
    int (*run)(int argc, char** argv);
};

// Every subcommand, in the order the usage lists them.
const std::vector<Subcommand>& subcommands();

// Runs the subcommand that argv[1] names, or answers --help and --version.
int run_subcommand(int argc, char** argv);
