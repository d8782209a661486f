// The collect of a run: the jobs' output read as it comes, each whole sealed shard stored, and
// every count merged into FILE as soon as it and every count before it are done.
#include "run/collect.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "common/io.hpp"
#include "common/limits.hpp"
#include "common/seal.hpp"
#include "run/layout.hpp"
#include "run/merge.hpp"
#include "run/plan_file.hpp"
#include "run/shard_store.hpp"
#include "run/work_directory.hpp"

namespace {

// What the collect keeps of the plan, the shards done and the lines since the last seal, as the
// jobs' output comes in line by line.
class Collect {
  public:
    Collect(const CollectRequest& request, const MessageSink& tell)
        : request_(request), tell_(tell), directory_(request.directory) {}

    // Takes the directory's lock, reads its plan and shards done, and merges what earlier runs
    // left done; returns false, after telling why, when it cannot.
    bool start();
    // Takes in one line of the jobs' output, without its line end; returns false once a merge
    // has failed.
    bool take_line(std::string_view line);
    // Merges once more, naming the counts not done; returns whether the whole plan is in FILE.
    bool finish() { return merge(true).finished; }

  private:
    // The lines since the last seal end in the shard that seal names: stores it when they hold it.
    bool take_shard(const SealedShard& sealed, std::string_view seal);
    // Merges what is complete; with last, names the counts not done. Returns the merge's status.
    MergeOutcome merge(bool last);

    const CollectRequest& request_;
    const MessageSink& tell_;
    WorkDirectory directory_;
    Plan plan_;
    std::map<int, int> shards_left_;  // per digit count of the plan, its shards not done
    std::set<ShardName> done_;
    std::set<ShardName> named_left_out_;  // the shards in the directory that a merge named left out
    std::string pending_;                 // the lines since the last seal, each with its line end
    std::vector<std::size_t> starts_;     // where each of them starts in pending_
};

bool Collect::start() {
    if (!directory_.is_open()) return tell_(directory_.problem()), false;
    if (!directory_.lock()) return tell_("'" + request_.directory + "': " + directory_.problem()), false;
    if (const std::string problem = load_plan(directory_, request_.directory, plan_); !problem.empty())
        return tell_(problem), false;
    for (const CountPlan& count : plan_.counts) shards_left_[count.digits] = count.shards;
    done_ = done_shards(directory_, plan_);
    for (const ShardName& shard : done_) --shards_left_[shard.digits];
    return !merge(false).failed;
}

MergeOutcome Collect::merge(bool last) {
    MergeRequest request;
    request.reset_command = request_.reset_command;
    request.directory = request_.directory;
    request.file = request_.file;
    request.name_shards = false;
    request.name_counts = last;
    request.named_left_out = &named_left_out_;
    return merge_locked_directory(directory_, request, tell_);
}

bool Collect::take_shard(const SealedShard& sealed, std::string_view seal) {
    const ShardName& name = sealed.name;
    const auto left = shards_left_.find(name.digits);
    const std::size_t lines = static_cast<std::size_t>(sealed.lines);
    const bool planned =
        name.base == plan_.base && left != shards_left_.end() &&
        name.shards ==
            plan_.counts[static_cast<std::size_t>(name.digits - plan_.counts.front().digits)].shards;
    if (!planned || lines > starts_.size()) return true;
    // A job broken off may have left lines before these: the seal covers its own lines only.
    std::string text = lines > 0 ? pending_.substr(starts_[starts_.size() - lines]) : std::string();
    text += seal;
    text += '\n';
    // And its cut last line runs into the first line of these, since GNU parallel puts no line
    // end between the outputs of its jobs: the seal then holds for an end of that line.
    // No line of the program is longer than a number of the most digits, so only that end of it
    // is tried.
    const std::size_t first_end = lines > 0 ? text.find('\n') : 0;
    std::string_view body;
    const auto holds = [&](std::size_t cut) {
        return unseal(std::string_view(text).substr(cut), name, body).empty();
    };
    std::size_t cut = first_end > max_digit_count + 1 ? first_end - max_digit_count - 1 : 1;
    if (holds(0)) cut = 0;
    while (cut > 0 && cut < first_end && !holds(cut)) ++cut;
    if (cut == first_end) cut = 0;
    if (const std::string problem = store_shard(directory_, name, std::string_view(text).substr(cut));
        !problem.empty()) {
        tell_("shard " + std::to_string(name.shard) + " of " + std::to_string(name.digits) +
              " digits is left out: " + problem);
        return true;
    }
    if (done_.insert(name).second && --left->second == 0) return !merge(false).failed;
    return true;
}

bool Collect::take_line(std::string_view line) {
    bool going_on = true;
    // A seal may follow the cut last line of a job broken off, on the same line.
    const std::string_view seal = line.substr(std::min(line.find("#sealed "), line.size()));
    if (const std::optional<SealedShard> sealed = read_seal(seal)) {
        going_on = take_shard(*sealed, seal);
    } else if (pending_.size() < layout::most_shard_bytes) {
        starts_.push_back(pending_.size());
        pending_ += line;
        pending_ += '\n';
        return true;
    }
    pending_.clear();
    starts_.clear();
    return going_on;
}

}  // namespace

int run_collect(const CollectRequest& request, const MessageSink& tell) {
    // The launcher ends the run by ending the jobs, whose output then ends: neither the terminal's
    // keys nor a hang-up break a count off halfway through FILE.
    for (const int signal : {SIGINT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) std::signal(signal, SIG_IGN);
    Collect collect(request, tell);
    if (!collect.start()) return 1;
    std::string line;
    char buffer[1 << 16];
    for (long got; (got = read_some(request.input, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            tell(std::string("cannot read the jobs' output: ") + std::strerror(errno));
            break;
        }
        for (std::string_view bytes(buffer, static_cast<std::size_t>(got)); !bytes.empty();) {
            const std::size_t end = bytes.find('\n');
            line += bytes.substr(0, end);
            // No shard has a line that long: it is cut, and its seal will not hold.
            if (line.size() > layout::most_shard_bytes) line.clear();
            if (end == std::string_view::npos) break;
            bytes.remove_prefix(end + 1);
            if (!collect.take_line(line)) return 1;
            line.clear();
        }
    }
    return collect.finish() ? 0 : 1;
}
