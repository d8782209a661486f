#include "run/run_status.hpp"

#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "common/line_forms.hpp"
#include "common/seal.hpp"
#include "run/layout.hpp"
#include "run/merge_record.hpp"
#include "run/plan_file.hpp"
#include "run/shard_store.hpp"
#include "run/work_directory.hpp"

namespace {

// The result lines of a shard's sealed output: neither the header nor the seal.
long numbers_of(std::string_view text) {
    long numbers = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        numbers += !line.empty() && !line.starts_with(header_label) && !line.starts_with("#");
        at = end + 1;
    }
    return numbers;
}

}  // namespace

std::optional<RunStatus> read_run_status(const std::string& name, bool numbers, std::string& problem) {
    WorkDirectory directory(name);
    if (!directory.is_open()) return problem = directory.problem(), std::nullopt;
    Plan plan;
    if (problem = load_plan(directory, name, plan); !problem.empty()) return std::nullopt;
    const std::optional<Record> record = load_record(directory, plan, problem);
    if (!problem.empty()) return problem = "'" + name + "': " + problem, std::nullopt;
    // Done means what it means to the merge: stored whole, its seal holding, or merged already.
    const std::set<ShardKey> done = done_shards(directory, plan);

    RunStatus status;
    status.base = plan.base;
    status.counts = static_cast<int>(plan.counts.size());
    const int first = plan.counts.front().digits;
    status.counts_written = record ? record->next - first : 0;
    if (numbers) status.numbers = 0;
    bool missing = false;
    for (const CountPlan& count : plan.counts) {
        status.shards += count.shards;
        status.seconds += count.shards * count.shard_seconds;
        const bool written = count.digits - first < status.counts_written;
        for (int shard = 1; shard <= count.shards; ++shard) {
            if (!done.contains({count.digits, shard})) continue;
            ++status.shards_done;
            status.seconds_done += count.shard_seconds;
            if (!numbers || !written) continue;
            const std::string path = layout::shard_path(count.digits, shard);
            if (const std::optional<std::string> text = directory.read(path, missing, layout::most_shard_bytes))
                status.numbers += numbers_of(*text);
        }
    }
    return status;
}

std::vector<std::string> status_parts(const RunStatus& status, long elapsed, double seconds_done_before) {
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
    const double done_now = status.seconds_done - seconds_done_before;
    if (seconds_done_before >= 0 && status.shards_done < status.shards && done_now > 0 && elapsed > 0)
        parts.push_back(", about " +
                        clock_text(std::lround(elapsed * (status.seconds - status.seconds_done) / done_now)) +
                        " left");
    return parts;
}

std::string status_line(const RunStatus& status, long elapsed, double seconds_done_before) {
    std::string line;
    for (const std::string& part : status_parts(status, elapsed, seconds_done_before)) line += part;
    return line;
}
