// The b-file writer's usage, and the base read from its arguments.
#include "apps/bfile/bfile_arguments.hpp"

#include <string>
#include <vector>

#include "apps/bfile/bfile_writer.hpp"
#include "apps/command_line.hpp"
#include "common/limits.hpp"

// Turns the command line into one base within limits, settling options first, then the operand
// count, then the number's range; each failed check ends the run.
int read_bfile_arguments(int argc, char** argv) {
    const std::string name = bfile_name;
    const CommandLine arguments(name,
                                name + " BASE\n       " + name + " --help | --version\n" +
                                    "  writes the b-file of the base-BASE narcissistic numbers (BASE from " +
                                    std::to_string(min_base) + " to " + std::to_string(max_base) +
                                    ") in the lines on\n  standard input\n");
    // No options are declared here, so the empty callback is never called: "-5" is refused as an
    // unknown option.
    const std::vector<const char*> operands = arguments.read(argc, argv, "", {}, [](int, const char*) {});
    // refuse does not return, so operands[0] exists below.
    if (operands.empty()) arguments.refuse("no base given");
    if (operands.size() > 1)
        arguments.refuse("one argument only, the base; unexpected '" + std::string(operands[1]) + "'");
    return arguments.decimal("BASE", operands[0], min_base, max_base);
}
