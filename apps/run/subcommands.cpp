// The table of narcissistic-run's subcommands, the program's usage, --help and --version, and the
// one writer of what the subcommands tell.
#include "apps/run/subcommands.hpp"

#include <cstdio>
#include <cstring>

#include "apps/run/commands.hpp"
#include "common/version.hpp"

std::vector<const char*> check_operands(const CommandLine& arguments,
                                        const std::vector<const char*>& operands, std::size_t least,
                                        std::size_t most, const char* wanted) {
    // The count is checked before operands[0] is looked at, so least must be 1 or more for the
    // next test to have an operand to read. A call with 3, 3 and "DIR K JOBID" refuses two
    // operands as well as four.
    if (operands.size() < least || operands.size() > most) arguments.refuse_operands(operands, wanted);
    // An empty DIR is easily passed by a script that quotes an unset variable. It is refused here,
    // before a subcommand tries to open it.
    if (*operands[0] == '\0') arguments.refuse("DIR must not be empty");
    return operands;
}

// A plain function of one string, so that it can be handed to the library's calls, such as
// run_merge and run_task, as the place their messages go.
void tell(const std::string& message) { write_message(run_name, message); }

// Returning the status lets a caller tell the problem and leave in one statement, "return
// report_failure(problem)".
int report_failure(const std::string& problem) {
    tell(problem);
    return 1;
}

int finish_output() {
    // Printed lines may still sit in stdio's buffer, so a full disk or a closed pipe may show only
    // at this flush. A subcommand that prints with printf and returns 0 without coming here could
    // report success for lines that never got out.
    return std::fflush(stdout) == 0 ? 0 : report_failure("cannot write to standard output");
}

int write_line(const std::string& line) {
    // A negative count is printf's own failure; one that the buffer hides until later is left to
    // finish_output.
    if (std::printf("%s\n", line.c_str()) < 0) return report_failure("cannot write to standard output");
    return finish_output();
}

const std::vector<Subcommand>& subcommands() {
    // Built on the first call and kept until the program ends, so the reference returned, and the
    // references to its entries, stay good. The order of the entries is the order of the usage. A
    // new subcommand needs only an entry here: the lookup in run_subcommand, the usage and its own
    // help all read this table. Names must differ, since the lookup stops at the first match.
    static const std::vector<Subcommand> all = {
        {"init",
         "[--tool NAME] [-j JOBS] [-S LOGINS | --slurm [-r TIMES]] [-c CORES] [-s SHARDS] [-m SECONDS] DIR "
         "BASE FIRST LAST [FILE]",
         "  makes DIR, or takes it up when it is this run's: a new or empty DIR gets the plan of the\n"
         "  digit counts FIRST to LAST of BASE, cut for CORES (-c; by default the jobs at a time of GNU\n"
         "  parallel over LOGINS, N for each N/LOGIN and JOBS or this machine's cores for every other),\n"
         "  with shards of at least SECONDS (-m, default 1; 4 over LOGINS, since a job over ssh takes\n"
         "  about 0.4 s to start; 30 with --slurm, since Slurm starts a task about every 3 s a CPU), or\n"
         "  SHARDS per count (-s); with --slurm, -r TIMES (0 to 99) is the Slurm tool's, checked here.\n"
         "  Status 2 when DIR is another run's or not a work directory, 3 when FIRST lies past the\n"
         "  last count of BASE; status 1, and nothing made, when FILE can be neither written nor made.\n"
         "  With --tool, first, the messages are the launcher NAME's\n",
         run_init},
        {"missing", "[--queued] DIR",
         "  prints 'DIGITS SHARD SHARDS' for every shard of DIR's plan not done; with --queued,\n"
         "  reads squeue's lines on standard input, as merge does, and prints only the shards\n"
         "  lost, neither done nor queued, naming them on standard error as merge does\n",
         run_missing},
        {"collect", "DIR [FILE]",
         "  stores every sealed shard of the worker's output on standard input in DIR, and appends\n"
         "  each digit count to FILE (default: standard output) once it and those before are done\n",
         run_collect_command},
        {"merge", "[--queued] DIR [FILE]",
         "  appends to FILE (default: standard output), in order, every digit count of DIR whose\n"
         "  shards are all done, from where the last merge ended; status 0 when the whole plan is\n"
         "  in FILE, 1 when not. With --queued, reads squeue's lines (--noheader --array\n"
         "  --format='%F %K') on standard input and names the shards missing that Slurm has queued\n"
         "  or running apart from those lost\n",
         run_merge_command},
        {"reset", "DIR",
         "  removes the merge's record, so that the next merge writes the whole plan into a new FILE\n",
         run_reset},
        {"status", "[--elapsed SECONDS] [--since SECONDS_DONE] [--seconds-done] DIR",
         "  prints where the run of DIR stands: counts written, numbers (without --since), shards\n"
         "  done; with --elapsed the time, and with --since, the CPU seconds done when the run\n"
         "  started, the time left; --seconds-done prints the CPU seconds of the shards done\n",
         run_status},
        {"temporary", "",
         "  makes a new empty folder for a work directory under TMPDIR (or /tmp) and prints its path\n",
         run_temporary},
        {"remove", "DIR",
         "  removes the work directory DIR and everything in it, never through a link, once it has its\n"
         "  lock; one that holds anything that is not the run's is refused and left as it is\n",
         run_remove},
        {"lock", "DIR",
         "  takes DIR's lock on the descriptor that NARCISSISTIC_RUN_LOCK names, the launcher's own, "
         "open on\n"
         "  DIR: the subcommands run with it share the lock, and every other run is refused, until the\n"
         "  launcher closes it; status 1 when another run has DIR\n",
         run_lock},
        {"watch", "[--elapsed SECONDS] [-j JOBS] [-S LOGINS] DIR",
         "  passes the lines of its standard input on to standard error until the input ends; while\n"
         "  standard error is a terminal and the launcher has its foreground, draws below them the\n"
         "  status line of the run of DIR, redrawn every second, its clock from SECONDS on, and its\n"
         "  time left from the pace of the jobs that GNU parallel runs over LOGINS, JOBS on each, as\n"
         "  init takes them\n",
         run_watch},
        {"joblog", "DIR", "  prints the path of DIR's job log, made with its header when missing\n",
         run_joblog},
        {"id", "DIR", "  prints the id of the work directory DIR\n", run_id},
        {"sbatch-args", "[--tool NAME] -- SBATCH_ARGS...",
         "  reads SBATCH_ARGS as sbatch reads them, and refuses them with status 2 when they hold an\n"
         "  option that the Slurm tool NAME sets itself or one that cannot be told; else prints the\n"
         "  partition that the last --partition names, if any\n",
         run_sbatch_args},
        {"arrays", "[--most N] [--again TIMES] DIR",
         "  reads squeue's lines (--noheader --array --format='%F %K') on standard input, lists the\n"
         "  shards of DIR neither done nor queued into new arrays of at most N shards, and prints\n"
         "  each array's words: K=NUMBER, then the arguments of sbatch that submit it, each word\n"
         "  ended by a NUL, and an empty word after the array's last; nothing when none is left.\n"
         "  With --again, only the shards lost that went to Slurm at most TIMES times, after a first\n"
         "  word 'LISTED WENT PAST': how many are listed, the most times one of them went, and how\n"
         "  many lost went more often\n",
         run_arrays},
        {"submitted", "DIR K JOBID", "  records that array K of DIR went to Slurm as job JOBID\n",
         run_submitted},
        {"queued", "DIR",
         "  reads squeue's lines (--noheader --array --format='%F %K') on standard input and prints\n"
         "  'DIGITS SHARD SHARDS' for every shard of DIR that Slurm has queued or running\n",
         run_queued},
        {"task", "DIR K",
         "  the job of a task of Slurm array K: searches the shard that line SLURM_ARRAY_TASK_ID + 1\n"
         "  of its list names and stores it in DIR, then removes the task's log when it is empty\n",
         run_task_command},
    };
    return all;
}

namespace {

std::string usage() {
    // These seven characters set the indent of the lines after the first.
    std::string text = "usage: ";
    // While text is still just "usage: ", 7 characters long, the first subcommand goes straight
    // after it; each later one starts with seven blanks, so that the program's names line up in a
    // column. An empty synopsis, as temporary has, adds no blank after the name.
    for (const Subcommand& command : subcommands())
        text += std::string(text.size() > 7 ? "       " : "") + run_name + " " + command.name +
                (*command.synopsis != '\0' ? " " : "") + command.synopsis + "\n";
    // The options of the program itself are not in the table, so their line is added by hand and
    // must follow run_subcommand when that changes.
    text += std::string("       ") + run_name + " --help | --version\n" +
            "  readies, runs and merges the shards of a work directory DIR; see narcissistic-run(1)\n";
    return text;
}

// The reader of a subcommand's arguments: named after the program and the subcommand, with the
// subcommand's usage, "narcissistic-run NAME SYNOPSIS" and its help.
CommandLine arguments_of(const Subcommand& command) {
    // Messages of merge are thus told as "narcissistic-run merge", while those that go through
    // tell carry the program's name alone.
    const std::string name = std::string(run_name) + " " + command.name;
    // The synopsis and the help are joined into one text, with a line end between them; the help
    // brings its own indents and its last line end.
    return CommandLine(name, name + " " + command.synopsis + "\n" + command.help);
}

}  // namespace

int run_subcommand(int argc, char** argv) {
    // Without an argument the empty string stands in, so that the comparisons below have something
    // to read. It matches no entry, as no name in the table is empty.
    const char* asked = argc > 1 ? argv[1] : "";
    // The whole name must match; an abbreviation is unknown. The subcommand gets the arguments
    // moved on by one, so that its own name is its argv[0]: "narcissistic-run submitted DIR 4 812"
    // has argc 5, and run_submitted sees argc 4, with "submitted" first and three operands after
    // it.
    for (const Subcommand& command : subcommands())
        if (std::strcmp(asked, command.name) == 0)
            return command.run(arguments_of(command), argc - 1, argv + 1);
    // Answered only when it is the sole argument; "--help merge" falls through to the unknown
    // subcommand message. The result is a truth value turned into a status: false, with everything
    // written and flushed, is 0, and a failure of either step is 1.
    if (argc == 2 && (std::strcmp(asked, "--help") == 0 || std::strcmp(asked, "-h") == 0))
        return std::fputs(usage().c_str(), stdout) == EOF || std::fflush(stdout) != 0;
    // The same rule as for --help, except that printf reports a failure by a negative count where
    // fputs returns EOF.
    if (argc == 2 && std::strcmp(asked, "--version") == 0)
        return std::printf("%s %s\n", run_name, narcissistic_version) < 0 || std::fflush(stdout) != 0;
    // Reached with no argument, with a name the table lacks, or with --help or --version in
    // company of others. The message tells the first case from the rest, as there is no name to
    // quote in it.
    write_message(run_name, argc < 2 ? std::string("wants a subcommand")
                                     : "unknown subcommand '" + std::string(asked) + "'");
    // Here the usage goes to standard error, since a script that reads standard output should not
    // take it for the answer it wanted.
    std::fputs(usage().c_str(), stderr);
    // Status 2 marks a wrong call, apart from the 1 that report_failure gives when the work itself
    // fails.
    return 2;
}
