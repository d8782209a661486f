// Where a run stands, read from its work directory alone, and the line that tells it.
#include "run/run_status.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "common/line_forms.hpp"
#include "common/seal.hpp"
#include "run/layout.hpp"
#include "run/lines.hpp"
#include "run/merge_record.hpp"
#include "run/plan_file.hpp"
#include "run/shard_store.hpp"
#include "run/work_directory.hpp"

namespace {

// The result lines of a shard's sealed output: neither the header nor the seal.
long numbers_of(std::string_view text) {
    long numbers = 0;
    // Each comparison adds 0 or 1. Empty lines, the header and lines that start with "#" add
    // nothing.
    for (const TextLine& line : Lines(text))
        numbers += !line.text.empty() && !line.text.starts_with(header_label) && !line.text.starts_with("#");
    return numbers;
}

}  // namespace

std::optional<RunStatus> read_run_status(const std::string& name, bool numbers, std::string& problem) {
    WorkDirectory directory(name);
    if (!directory.is_open()) return problem = directory.problem(), std::nullopt;
    Plan plan;
    if (problem = load_plan(directory, name, plan); !problem.empty()) return std::nullopt;
    // No record with an empty problem means that nothing is merged yet, so problem, not record,
    // tells whether the reading failed.
    const std::optional<MergeRecord> record = load_record(directory, plan, problem);
    if (!problem.empty()) return problem = "'" + name + "': " + problem, std::nullopt;
    // Done means what it means to the merge: stored whole, its seal holding, or merged already.
    const std::set<ShardName> done = done_shards(directory, plan);

    RunStatus status;
    status.base = plan.base;
    status.counts = static_cast<int>(plan.counts.size());
    const int first = plan.counts.front().digits;
    // record->next is the first count not merged, and the counts are consecutive, so the
    // difference is how many are written: from 5 with next 8, the counts 5, 6 and 7, which makes
    // 3.
    status.counts_written = record ? record->next - first : 0;
    // Leaving -1 behind is what makes status_parts show the numbers, even when there are none.
    if (numbers) status.numbers = 0;
    bool missing = false;
    for (const CountPlan& count : plan.counts) {
        status.shards += count.shards;
        // Progress is weighed by expected CPU seconds as well as by shards, because a shard of one
        // count may cost far more than one of another.
        status.seconds += count.shards * count.shard_seconds;
        const bool written = count.digits - first < status.counts_written;
        for (int shard = 1; shard <= count.shards; ++shard) {
            if (!done.contains(plan.shard(count, shard))) continue;
            ++status.shards_done;
            status.seconds_done += count.shard_seconds;
            // Only written counts go on to be read, since a shard can be done long before its
            // count is merged.
            if (!numbers || !written) continue;
            const std::string path = layout::shard_path(count.digits, shard);
            // done_shards takes the shards of merged counts as done without reading them, so one
            // may prove unreadable here; it then adds nothing and the status still comes back.
            if (const std::optional<std::string> text =
                    directory.read(path, missing, layout::most_shard_bytes))
                status.numbers += numbers_of(*text);
        }
    }
    return status;
}

// The pace is only an aid to the estimate, so whatever keeps it from being read gives nothing,
// without a reason.
std::optional<RunPace> read_run_pace(const std::string& name, double started, int slots) {
    WorkDirectory directory(name);
    Plan plan;
    bool missing = false;
    const std::optional<std::string> log =
        directory.is_open() && load_plan(directory, name, plan).empty()
            ? directory.read(layout::joblog, missing, layout::most_shard_bytes)
            : std::nullopt;
    if (!log) return std::nullopt;
    RunPace pace;
    pace.slots = slots;
    // "Seq Host Starttime JobRuntime Send Receive Exitval Signal Command", tab-separated; the
    // command ends in the shard's "BASE DIGITS SHARD SHARDS".
    for (std::size_t at = 0; at < log->size();) {
        // A last line without a line end runs to the end of the log; at then passes the log's size
        // and the loop stops.
        const std::size_t end = std::min(log->find('\n', at), log->size());
        const std::string line = log->substr(at, end - at);
        at = end + 1;
        double start = 0, seconds = 0;
        int status = 0, signal = 0, used = 0;
        int base = 0, digits = 0, shard = 0, shards = 0;
        // Only the four stored values count towards the result: skipped fields and %n do not. The
        // heading line fails at its first field, which is no number. Jobs begun before started
        // belong to an earlier run, and failed or killed ones say nothing about the pace.
        if (std::sscanf(line.c_str(), "%*d\t%*[^\t]\t%lf\t%lf\t%*d\t%*d\t%d\t%d\t%n", &start, &seconds,
                        &status, &signal, &used) != 4 ||
            start < started || status != 0 || signal != 0)
            continue;
        // What follows the last character that is neither digit nor space is the run of numbers
        // that ends the command. If there is no such character, npos + 1 wraps to 0 and the whole
        // line is read.
        const std::size_t words = line.find_last_not_of(" 0123456789");
        if (std::sscanf(line.c_str() + words + 1, "%d %d %d %d", &base, &digits, &shard, &shards) != 4)
            continue;
        // A job counts only if its base, digits and number of shards all fit the plan, so that its
        // real seconds are set against the right expected ones.
        for (const CountPlan& count : plan.counts)
            if (count.digits == digits && count.shards == shards && base == plan.base) {
                pace.job_seconds += seconds;
                pace.planned_seconds += count.shard_seconds;
            }
    }
    // seconds_left divides by both of these, so a pace that is handed out has them above zero.
    if (pace.planned_seconds <= 0 || slots <= 0) return std::nullopt;
    return pace;
}

// Say 600 of the plan's seconds are to come, ended jobs took 220 where 200 were planned, and 4
// slots have run for 100 seconds. Then 600 * 220 / 200 = 660 are to come, 4 * 100 - 220 = 180 of
// them are spent on jobs still going, and (660 - 180) / 4 = 120 are left.
double seconds_left(const RunStatus& status, const RunPace& pace, long elapsed) {
    const double to_come = (status.seconds - status.seconds_done) * pace.job_seconds / pace.planned_seconds;
    // Ended jobs can add up to more than the slots' time so far, as the log and elapsed are read
    // apart; the work under way then counts as none.
    const double going = std::max(0.0, pace.slots * static_cast<double>(elapsed) - pace.job_seconds);
    return std::max(0.0, to_come - going) / pace.slots;
}

std::vector<std::string> status_parts(const RunStatus& status, long elapsed, double seconds_done_before,
                                      const RunPace* pace) {
    // Each later part brings its own leading ", ", so that the parts can be joined as they are and
    // dropped from the end without leaving a comma behind.
    std::vector<std::string> parts{"base " + std::to_string(status.base) + ": " +
                                   std::to_string(status.counts_written) + " of " +
                                   std::to_string(status.counts) + " counts written"};
    if (status.numbers >= 0)
        parts.push_back(", " + std::to_string(status.numbers) +
                        (status.numbers == 1 ? " number" : " numbers"));
    parts.push_back(", " + std::to_string(status.shards_done) + " of " + std::to_string(status.shards) +
                    " shards done");
    if (elapsed < 0) return parts;
    parts.push_back(", " + clock_text(elapsed));
    // Only what was done since this run started is measured against elapsed; a resumed run would
    // otherwise look faster than it is.
    const double done_now = status.seconds_done - seconds_done_before;
    // No estimate is given without a starting point, with no shard left, or before a second has
    // passed.
    if (seconds_done_before < 0 || status.shards_done == status.shards || elapsed <= 0) return parts;
    if (pace != nullptr) {
        parts.push_back(", about " + clock_text(std::lround(seconds_left(status, *pace, elapsed))) + " left");
    } else if (done_now > 0) {
        // With 900 seconds planned, 300 done, 100 of them before the start, and 60 elapsed, 60 *
        // 600 / 200 gives 180 seconds left.
        parts.push_back(", about " +
                        clock_text(std::lround(elapsed * (status.seconds - status.seconds_done) / done_now)) +
                        " left");
    }
    return parts;
}

std::string status_line(const RunStatus& status, long elapsed, double seconds_done_before,
                        const RunPace* pace) {
    std::string line;
    for (const std::string& part : status_parts(status, elapsed, seconds_done_before, pace)) line += part;
    return line;
}
