// narcissistic-run's subcommands, each spelled once in one table: its name, its synopsis and its
// help, which make both its own usage and the program's, and the function that runs it. What the
// subcommands tell on standard error goes out here, in the program's name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/command_line.hpp"

inline constexpr const char* run_name = "narcissistic-run";

struct Subcommand {
    const char* name;
    const char* synopsis;  // its arguments
    const char* help;      // what it does: whole lines, each indented by two blanks
    // Reads its own arguments, argv[0] its name, with arguments, which is named
    // "narcissistic-run NAME" and holds its usage; returns the program's status.
    int (*run)(const CommandLine& arguments, int argc, char** argv);
};

// Refuses operands that are not from least to most, as wanted names them, or whose first, DIR,
// is empty; returns them.
std::vector<const char*> check_operands(const CommandLine& arguments,
                                        const std::vector<const char*>& operands, std::size_t least,
                                        std::size_t most, const char* wanted);

// Writes the message in the program's name, "narcissistic-run: message": the sink of the run's
// library for every subcommand.
void tell(const std::string& message);

// Tells the problem; returns the status 1.
int report_failure(const std::string& problem);

// Flushes standard output; returns the status: 0, or 1 after telling that it failed.
int finish_output();

// Writes line and a line end to standard output; returns the status, as finish_output.
int write_line(const std::string& line);

// Every subcommand, in the order the usage lists them.
const std::vector<Subcommand>& subcommands();

// Runs the subcommand that argv[1] names, or answers --help and --version.
int run_subcommand(int argc, char** argv);
