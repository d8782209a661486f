#include "apps/run/subcommands.hpp"

#include <cstdio>
#include <cstring>

#include "apps/run/directory_commands.hpp"
#include "apps/run/slurm_commands.hpp"
#include "apps/run/watch_command.hpp"
#include "common/version.hpp"

CommandLine subcommand_line(const char* subcommand, const std::string& usage) {
    const std::string name = std::string(run_name) + " " + subcommand;
    return CommandLine(name, name + " " + usage);
}

std::vector<const char*> check_operands(const CommandLine& line, const std::vector<const char*>& operands,
                                        std::size_t least, std::size_t most, const char* wanted) {
    if (operands.size() < least || operands.size() > most) line.refuse_operands(operands, wanted);
    if (*operands[0] == '\0') line.refuse("DIR must not be empty");
    return operands;
}

int report_failure(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", run_name, problem.c_str());
    return 1;
}

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> all = {
        {"init", "[-s SHARDS] [-c CORES] [-m SECONDS] DIR BASE FIRST LAST", run_init},
        {"missing", "DIR", run_missing},
        {"collect", "DIR [FILE]", run_collect_command},
        {"merge", "[--queued] DIR [FILE]", run_merge_command},
        {"reset", "DIR", run_reset},
        {"status", "[--elapsed SECONDS] [--since SECONDS_DONE] [--seconds-done] DIR", run_status},
        {"temporary", "", run_temporary},
        {"remove", "DIR", run_remove},
        {"lock", "DIR", run_lock},
        {"watch", "[--elapsed SECONDS] DIR", run_watch},
        {"joblog", "DIR", run_joblog},
        {"id", "DIR", run_id},
        {"sbatch-args", "[--tool NAME] -- SBATCH_ARGS...", run_sbatch_args},
        {"arrays", "[--most N] DIR", run_arrays},
        {"submitted", "DIR K JOBID", run_submitted},
        {"queued", "DIR", run_queued},
        {"task", "DIR K", run_task_command},
    };
    return all;
}

namespace {

std::string usage() {
    std::string text = "usage: ";
    for (const Subcommand& command : subcommands())
        text += std::string(text.size() > 7 ? "       " : "") + run_name + " " + command.name +
                (*command.synopsis != '\0' ? " " : "") + command.synopsis + "\n";
    text += std::string("       ") + run_name + " --help | --version\n" +
            "  readies, runs and merges the shards of a work directory DIR; see narcissistic-run(1)\n";
    return text;
}

}  // namespace

int run_subcommand(int argc, char** argv) {
    const char* asked = argc > 1 ? argv[1] : "";
    for (const Subcommand& command : subcommands())
        if (std::strcmp(asked, command.name) == 0) return command.run(argc - 1, argv + 1);
    if (argc == 2 && (std::strcmp(asked, "--help") == 0 || std::strcmp(asked, "-h") == 0))
        return std::fputs(usage().c_str(), stdout) == EOF || std::fflush(stdout) != 0;
    if (argc == 2 && std::strcmp(asked, "--version") == 0)
        return std::printf("%s %s\n", run_name, narcissistic_version) < 0 || std::fflush(stdout) != 0;
    if (argc < 2) {
        std::fprintf(stderr, "%s: wants a subcommand\n%s", run_name, usage().c_str());
    } else {
        std::fprintf(stderr, "%s: unknown subcommand '%s'\n%s", run_name, asked, usage().c_str());
    }
    return 2;
}
