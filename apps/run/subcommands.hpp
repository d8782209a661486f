// narcissistic-run's subcommands: each reads its own arguments (after the subcommand's name)
// and returns the program's status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/command_line.hpp"

inline constexpr const char* run_name = "narcissistic-run";

struct Subcommand {
    const char* name;
    const char* synopsis;  // its arguments, for the program's usage
    int (*run)(int argc, char** argv);
};

// A subcommand's own reader of arguments: its name after the program's in messages, and its
// usage.
CommandLine subcommand_line(const char* subcommand, const std::string& usage);

// Refuses operands that are not from least to most, as wanted names them, or whose first, DIR,
// is empty; returns them.
std::vector<const char*> check_operands(const CommandLine& line, const std::vector<const char*>& operands,
                                        std::size_t least, std::size_t most, const char* wanted);

// Names the problem after the program's name on standard error; returns the status 1.
int report_failure(const std::string& problem);

// Every subcommand, in the order the usage lists them.
const std::vector<Subcommand>& subcommands();

// Runs the subcommand that argv[1] names, or answers --help and --version.
int run_subcommand(int argc, char** argv);
