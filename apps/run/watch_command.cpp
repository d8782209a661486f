// narcissistic-run watch: the one writer to a launcher's standard error while its jobs run, so
// that the run's status line and the messages of the jobs never write over each other.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/command_line.hpp"
#include "apps/run/commands.hpp"
#include "apps/run/job_slots.hpp"
#include "apps/run/subcommands.hpp"
#include "common/io.hpp"
#include "common/limits.hpp"
#include "output/status_line.hpp"
#include "run/run_status.hpp"

namespace {

constexpr int elapsed_option = 'E';
// The work directory is read again for the line at most this often: a read takes every shard.
constexpr auto status_every = std::chrono::seconds(1);
constexpr int poll_milliseconds = 200;

// The status line of the run of a work directory: its counts and shards from the directory, read
// again now and then, the time since the launcher started, and the time left at the pace of its
// jobs under GNU parallel, slots at a time, where their log tells it.
class RunLine {
  public:
    RunLine(std::string directory, long elapsed_before, int slots)
        : directory_(std::move(directory)), before_(elapsed_before), slots_(slots) {
        std::string problem;
        // The CPU seconds done before, which the time left leaves out.
        if (const std::optional<RunStatus> start = read_run_status(directory_, false, problem))
            done_before_ = start->seconds_done;
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
        started_ = now.count() - static_cast<double>(elapsed_before);
    }

    std::vector<std::string> parts(long seconds) {
        const auto now = std::chrono::steady_clock::now();
        if (!status_ || now - read_ >= status_every) {
            std::string problem;
            if (std::optional<RunStatus> status = read_run_status(directory_, false, problem))
                status_ = *status;
            pace_ = read_run_pace(directory_, started_, slots_);
            read_ = now;
        }
        if (!status_) return {};
        return status_parts(*status_, before_ + seconds, done_before_, pace_ ? &*pace_ : nullptr);
    }

  private:
    std::string directory_;
    long before_;
    int slots_;
    double started_ = 0;  // seconds since the epoch
    double done_before_ = -1;
    std::optional<RunStatus> status_;
    std::optional<RunPace> pace_;
    std::chrono::steady_clock::time_point read_;
};

}  // namespace

int run_watch(const CommandLine& arguments, int argc, char** argv) {
    long elapsed = 0;
    int jobs = 0;
    std::string logins = ":";
    const auto take = [&](int option, const char* value) {
        if (option == elapsed_option) elapsed = arguments.decimal("SECONDS", value, 0, 1 << 30);
        if (option == 'j') jobs = arguments.decimal("-j JOBS", value, 1, max_jobs);
        if (option == 'S') logins = value;
    };
    const std::vector<const char*> operands =
        arguments.read(argc, argv, "hj:S:", {{"elapsed", required_argument, nullptr, elapsed_option}}, take);
    check_operands(arguments, operands, 1, 1, "DIR");
    // Only the end of its input ends it, however the run is broken off, so that the last messages
    // get through; and it writes them in the background too, as the launcher would.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTTOU, SIGTTIN})
        std::signal(signal, SIG_IGN);
    StatusLine status;
    RunLine run(operands[0], elapsed, job_slots(logins, jobs));
    const auto parts = [&run](long seconds) { return run.parts(seconds); };
    std::string pending;
    status.show_parts(parts);
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, status.on() ? poll_milliseconds : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buffer[1 << 12];
            const long got = read_some(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
                 pending.erase(0, end + 1)) {
                status.make_way();
                write_all(STDERR_FILENO, std::string_view(pending).substr(0, end + 1));
            }
        }
        status.show_parts(parts);
    }
    if (!pending.empty()) {
        status.make_way();
        write_all(STDERR_FILENO, pending + '\n');
    }
    return 0;
}
