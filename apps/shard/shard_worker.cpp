// The shard worker's tasks: a shard searched, sealed or not, a base's last count, the plan of a
// run; and its end with GNU parallel's.
#include "apps/shard/shard_worker.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/last_digit_count.hpp"
#include "common/line_forms.hpp"
#include "search/cost/cost_plan.hpp"
#include "search/split/sealed_shard.hpp"

namespace {

// What ends a task once a line cannot be written, from wherever in the search it is written.
struct OutputFailed {
    int error;
};

// Writes a line and its line end.
void write_output_line(const char* line) {
    if (std::fputs(line, stdout) == EOF || std::fputc('\n', stdout) == EOF) throw OutputFailed{errno};
}

// Runs the task, whose lines go to standard output, and flushes them; returns what went wrong,
// or an empty string.
template <typename Task>
std::string with_output(Task task) {
    try {
        task();
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw OutputFailed{errno};
    } catch (const OutputFailed& failed) {
        return std::string("cannot write to standard output: ") + std::strerror(failed.error);
    }
    return {};
}

}  // namespace

std::string print_last_count(int base) {
    return with_output([base] {
        char line[16];
        std::snprintf(line, sizeof line, "%d", last_digit_count(base));
        write_output_line(line);
    });
}

std::string print_plan(const PlanRequest& request) {
    return with_output([&request] {
        for (const PlannedCount& count :
             plan_counts(request.base, request.first, request.last, request.rules))
            write_output_line(plan_line(count.digits, count.shards, count.shard_seconds).c_str());
    });
}

void end_with_parent() {
    // GNU parallel names itself to its jobs; a worker started by anything else, a shell's
    // background job say, is left to outlive it.
    const char* const named = std::getenv("PARALLEL_PID");
    const pid_t parent = ::getppid();
    if (named == nullptr || std::to_string(parent) != named) return;
    // One that has gone since would have left this process to another, which the signal never reaches.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != parent) std::exit(1);
}

std::string search_one_shard(const ShardName& shard, bool sealed) {
    return with_output([&shard, sealed] { search_shard_lines(shard, sealed, write_output_line); });
}
