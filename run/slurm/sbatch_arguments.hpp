// The words the Slurm tool hands to every sbatch after its own (SBATCH_ARGS), read as sbatch's
// getopt_long reads them, so that no spelling of them can undo what the tool sets itself: the
// array, its logs, its folder, its wait, the command it wraps and sbatch's parsable answer. The
// partition they name, which the plan's cores come from, is read the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SbatchArguments {
    // Empty when the words may go to every sbatch; else the sentence that refuses them, which
    // starts "SBATCH_ARGS must not ...".
    std::string refusal;
    // What the last --partition or -p names, as sbatch takes it; none when none does.
    std::optional<std::string> partition;
};

// Reads words as sbatch's options: short ones bundled, with a value attached or in the next
// word; long ones by any start that is no other's, with '=VALUE' or the value in the next word;
// an optional value only attached or after '='. Refuses, in any spelling, the options that the
// tool (named `tool` in the refusal) sets itself: --array, --output, --error, --chdir, --wait,
// --wrap and --parsable. Where sbatch's table cannot tell, the words are refused too, so that
// none of those options can pass as a value: an unknown option, a start of several, a value
// missing or not allowed, and any word that is no option nor an option's value ('--', a script
// and its arguments: the tool submits with --wrap).
SbatchArguments read_sbatch_arguments(const std::vector<std::string>& words, std::string_view tool);
