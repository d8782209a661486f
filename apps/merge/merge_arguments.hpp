// The merge's arguments:
//   narcissistic-merge DIR [FILE]
//   narcissistic-merge --missing DIR
//   narcissistic-merge --reset DIR
//   narcissistic-merge --help | --version
#pragma once

#include "run/merge.hpp"

inline constexpr const char* merge_name = "narcissistic-merge";

// Reads the arguments. Ends the run after --help or --version, and with a message naming a bad
// argument, the usage and status 2.
MergeRequest read_merge_arguments(int argc, char** argv);
