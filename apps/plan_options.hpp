// The options that cut the counts of a run into shards, -s SHARDS, -m SECONDS and -c CORES, read
// one way for the shard worker's --plan and for narcissistic-run init.
#pragma once

#include "apps/command_line.hpp"
#include "search/cost/cost_plan.hpp"

// Their letters in getopt's form.
inline constexpr const char* plan_options = "s:m:c:";

// How a program's messages name the value of each.
struct PlanOptionNames {
    const char* shards;
    const char* seconds;
    const char* cores;
};

// Takes the option into rules when it is one of them, its value refused when out of its range;
// returns whether it was one.
bool take_plan_option(const CommandLine& arguments, int option, const char* value,
                      const PlanOptionNames& names, PlanRules& rules);
