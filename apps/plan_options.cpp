// The options of a plan's cut, and their ranges.
#include "apps/plan_options.hpp"

#include "common/limits.hpp"

namespace {

// The longest a shard may be planned to take at least: a day.
constexpr int most_min_seconds = 86400;

}  // namespace

bool take_plan_option(const CommandLine& arguments, int option, const char* value,
                      const PlanOptionNames& names, PlanRules& rules) {
    if (option == 's') rules.fixed_shards = arguments.decimal(names.shards, value, 1, max_shards);
    if (option == 'm') rules.min_seconds = arguments.decimal(names.seconds, value, 0, most_min_seconds);
    if (option == 'c') rules.cores = arguments.decimal(names.cores, value, 1, max_cores);
    return option == 's' || option == 'm' || option == 'c';
}
