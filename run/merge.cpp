// The merge: FILE checked against the record before anything goes in, each whole count appended
// in order with the record after it, and the counts and shards not done named.
#include "run/merge.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/line_forms.hpp"
#include "common/seal.hpp"
#include "run/layout.hpp"
#include "run/lines.hpp"
#include "run/merge_record.hpp"
#include "run/output_file.hpp"
#include "run/plan_file.hpp"
#include "run/work_directory.hpp"

namespace {

// Whether bytes are the lines of the counts from to next - 1: their headers, in order and each
// once, are the only ones there.
bool holds_counts(std::string_view bytes, int from, int next) {
    int expected = from;
    for (const TextLine& line : Lines(bytes))
        if (line.text.starts_with(header_label) && (expected == next || line.text != header_line(expected++)))
            return false;
    return expected == next;
}

// "3 7-9 12": the shard numbers, runs of them as ranges.
std::string shard_list(const std::vector<int>& shards) {
    std::string list;
    for (std::size_t i = 0; i < shards.size();) {
        std::size_t j = i;
        while (j + 1 < shards.size() && shards[j + 1] == shards[j] + 1) ++j;
        if (!list.empty()) list += ' ';
        list += std::to_string(shards[i]);
        if (j > i) {
            list += '-';
            list += std::to_string(shards[j]);
        }
        i = j + 1;
    }
    return list;
}

// "41 42 45": the digit counts from first to last.
std::string count_list(int first, int last) {
    std::string list;
    for (int digits = first; digits <= last; ++digits) {
        if (digits > first) list += ' ';
        list += std::to_string(digits);
    }
    return list;
}

class Merge {
  public:
    Merge(WorkDirectory& directory, const MergeRequest& request, const MessageSink& tell)
        : request_(request), tell_(tell), directory_(directory) {}

    MergeOutcome run();

  private:
    bool read_plan_and_record();
    // Reads and checks the shards of each count from the record's next on: the lines of those
    // before the first count that lacks one go to ready_, the missing ones to missing_.
    void read_shards();
    bool write_record(const MergeRecord& record);
    // The record of a first merge into FILE, which ends at end (-1 for no regular file).
    MergeRecord fresh_record(long long end) const { return {next_, end, next_, end, seal_checksum_start}; }
    // The record once the lines of count next_ are appended and FILE ends at end; moves next_ on.
    MergeRecord record_after(std::string_view lines, long long end);
    // Whether FILE holds the counts from the plan's first to the record's next, as the merges
    // appended them. A record that does not guard them all (one of an older form, or of counts
    // that went to an output that is no regular file) is checked against their shards instead,
    // and, when FILE holds them, becomes one that does, written before the next append. Says what
    // to do when FILE does not hold them.
    bool check_file();
    // The lines of the counts from first to next - 1 as their shards hold them; nothing, with
    // problem set, when a shard of them is not there whole.
    std::optional<std::string> lines_of(int first, int next, std::string& problem);
    // The record of the counts from the plan's first to next - 1, checked against their shards,
    // when FILE holds their lines ending at byte end (-1: at FILE's end); nothing, with problem
    // set, when it does not.
    std::optional<MergeRecord> record_of_held_counts(int next, long long end, std::string& problem);
    bool refuse_file(const std::string& problem) const;
    // Brings the record up to date with FILE's bytes, or refuses FILE; returns whether to go on.
    bool reconcile(OutputFile& file);
    bool append_ready(OutputFile& file);
    int report_missing() const;
    // Names the shards missing and not queued as lost, and prints them, "DIGITS SHARD SHARDS" each.
    bool list_lost() const;
    std::string reset_advice() const { return request_.reset_command + " '" + request_.directory + "'"; }
    std::string file_name() const {
        return request_.file.empty() ? "standard output" : "'" + request_.file + "'";
    }

    const MergeRequest& request_;
    const MessageSink& tell_;
    WorkDirectory& directory_;
    Plan plan_;
    std::optional<MergeRecord> record_;
    bool record_unsaved_ = false;  // record_ taken up by check_file, not yet written
    int next_ = 0;
    std::vector<std::string> ready_;         // the lines of counts next_, next_ + 1, ...
    std::vector<std::vector<int>> missing_;  // per count from next_ on
};

bool Merge::read_plan_and_record() {
    const std::string where = "'" + request_.directory + "'";
    if (const std::string problem = load_plan(directory_, request_.directory, plan_); !problem.empty())
        return tell_(problem), false;
    std::string problem;
    record_ = load_record(directory_, plan_, problem);
    if (!problem.empty())
        return tell_(where + ": " + problem +
                     "; to merge the whole plan again into a new file, first reset it: " + reset_advice()),
               false;
    next_ = record_ ? record_->next : plan_.counts.front().digits;
    return true;
}

void Merge::read_shards() {
    const int first = plan_.counts.front().digits;
    bool gap = false;
    for (std::size_t i = static_cast<std::size_t>(next_ - first); i < plan_.counts.size(); ++i) {
        const CountPlan& count = plan_.counts[i];
        std::string lines;
        std::vector<int>& missing = missing_.emplace_back();
        for (int shard = 1; shard <= count.shards; ++shard) {
            const std::string path = layout::shard_path(count.digits, shard);
            bool absent = false;
            const std::optional<std::string> text = directory_.read(path, absent, layout::most_shard_bytes);
            std::string_view shard_lines;
            std::string problem = text     ? unseal(*text, plan_.shard(count, shard), shard_lines)
                                  : absent ? std::string()
                                           : directory_.problem();
            if (!problem.empty() && (request_.named_left_out == nullptr ||
                                     request_.named_left_out->insert(plan_.shard(count, shard)).second))
                tell_("'" + request_.directory + "/" + path + "' is left out: " + problem);
            if (!text || !problem.empty()) {
                missing.push_back(shard);
            } else if (!gap) {
                lines += shard_lines;
            }
        }
        gap = gap || !missing.empty();
        if (!gap) ready_.push_back(std::move(lines));
    }
}

MergeRecord Merge::record_after(std::string_view lines, long long end) {
    MergeRecord record = *record_;
    record.next = ++next_;
    record.end = end;
    if (end >= 0) record.appended = add_to_checksum(record.appended, lines);
    return record;
}

std::optional<std::string> Merge::lines_of(int first, int next, std::string& problem) {
    std::string lines;
    for (int digits = first; digits < next; ++digits) {
        const CountPlan& count = plan_.counts[static_cast<std::size_t>(digits - plan_.counts.front().digits)];
        for (int shard = 1; shard <= count.shards; ++shard) {
            bool absent = false;
            const std::optional<std::string> text =
                directory_.read(layout::shard_path(count.digits, shard), absent, layout::most_shard_bytes);
            std::string_view shard_lines;
            if (!text || !unseal(*text, plan_.shard(count, shard), shard_lines).empty()) {
                problem = "shard " + std::to_string(shard) + " of " + std::to_string(count.digits) +
                          " digits, which it is checked against, is not there whole";
                return std::nullopt;
            }
            lines += shard_lines;
        }
    }
    return lines;
}

std::optional<MergeRecord> Merge::record_of_held_counts(int next, long long end, std::string& problem) {
    const int first = plan_.counts.front().digits;
    const std::optional<std::string> lines = lines_of(first, next, problem);
    if (!lines) return std::nullopt;
    const long long length = static_cast<long long>(lines->size());
    if (end < 0) {
        struct stat status {};
        if (::stat(request_.file.c_str(), &status) != 0)
            return problem = errno == ENOENT ? "it is gone" : std::strerror(errno), std::nullopt;
        end = status.st_size;
    }
    if (end < length) return problem = "it is shorter than their lines", std::nullopt;
    const std::optional<std::string> bytes = read_file_bytes(request_.file, end - length, length, problem);
    if (!bytes) return std::nullopt;
    if (*bytes != *lines) return problem = "its lines there are not theirs", std::nullopt;
    return MergeRecord{next, end, first, end - length, add_to_checksum(seal_checksum_start, *lines)};
}

bool Merge::refuse_file(const std::string& problem) const {
    tell_(problem +
          "; nothing is written to it. To merge the whole plan again into a new file, first reset the "
          "record: " +
          reset_advice());
    return false;
}

bool Merge::check_file() {
    if (!record_) return true;
    const int first = plan_.counts.front().digits;
    const auto counts = [first](int next) {
        return next - 1 == first
                   ? "digit count " + std::to_string(first)
                   : "digit counts " + std::to_string(first) + " to " + std::to_string(next - 1);
    };
    const auto take_up = [this](std::optional<MergeRecord> record) {
        if (record) record_ = *record;
        return record_unsaved_ = record.has_value();
    };
    std::string problem;
    if (record_->end < 0) {
        // Counts that went to a pipe or a terminal can be checked nowhere; a regular FILE, or one
        // that is yet to be made, must hold them.
        struct stat status {};
        const bool regular =
            !request_.file.empty() &&
            (::stat(request_.file.c_str(), &status) == 0 ? S_ISREG(status.st_mode) : errno == ENOENT);
        if (record_->next == first || !regular || take_up(record_of_held_counts(record_->next, -1, problem)))
            return true;
        return refuse_file(
            file_name() + " does not hold " + counts(record_->next) +
            ", which the merges wrote to an output that is no regular file (a pipe, a terminal, "
            "/dev/null): " +
            problem);
    }
    if (request_.file.empty()) return refuse_file("standard output is not the file the last merge wrote to");
    if (record_->older_form) {
        if (take_up(record_of_held_counts(record_->next, record_->end, problem))) return true;
        return refuse_file(
            file_name() + " is not what the last merge left: the record of an older version has " +
            counts(record_->next) + " end at byte " + std::to_string(record_->end) + ", but " + problem);
    }
    const std::optional<std::string> bytes =
        read_file_bytes(request_.file, record_->start, record_->end - record_->start, problem);
    if (!bytes || add_to_checksum(seal_checksum_start, *bytes) != record_->appended ||
        !holds_counts(*bytes, record_->from, record_->next)) {
        if (bytes) problem = "its bytes are not those the merges appended to it";
        return refuse_file(file_name() + " is not what the last merge left: " + problem);
    }
    if (record_->from == first) return true;
    // A record that guards the later counts alone: the earlier ones must end where it starts.
    std::optional<MergeRecord> earlier = record_of_held_counts(record_->from, record_->start, problem);
    if (earlier)
        earlier = MergeRecord{record_->next, record_->end, first, earlier->start,
                              add_to_checksum(earlier->appended, *bytes)};
    if (take_up(earlier)) return true;
    return refuse_file(file_name() + " is not what the last merge left: " + counts(record_->from) +
                       " should" + " end where its record starts, but " + problem);
}

bool Merge::write_record(const MergeRecord& record) {
    if (directory_.replace(layout::record, record_text(record))) {
        record_ = record;
        return true;
    }
    tell_("'" + request_.directory + "': cannot record the merge: " + directory_.problem());
    return false;
}

bool Merge::reconcile(OutputFile& file) {
    if (!file.is_regular()) {
        if (record_ && record_->end >= 0)
            return tell_(file_name() +
                         " is no longer the regular file the last merge wrote to; nothing is written to it"),
                   false;
        return record_ || write_record(fresh_record(-1));
    }
    const long long size = file.size();
    if (size < 0) return tell_("cannot read the size of " + file_name() + ": " + file.problem()), false;
    // The first merge, or the first into a regular file, appends after whatever FILE holds, and
    // records where before it appends.
    if (!record_ || record_->end < 0) return write_record(fresh_record(size));
    if (record_unsaved_ && !write_record(*record_)) return false;
    const long long end = record_->end;
    if (size == end) return true;
    // A count appended whole or in part whose record did not follow: its bytes end FILE.
    const std::string_view lines = ready_.empty() ? std::string_view() : ready_.front();
    const long long got = size - end;
    if (got > 0 && got <= static_cast<long long>(lines.size()) &&
        file.holds(end, lines.substr(0, static_cast<std::size_t>(got)))) {
        if (got == static_cast<long long>(lines.size())) {
            const MergeRecord record = record_after(lines, size);
            ready_.erase(ready_.begin());
            missing_.erase(missing_.begin());
            return write_record(record);
        }
        if (file.cut_to(end)) return true;
    }
    tell_(file_name() + " has changed since the last merge wrote to it (it ends at byte " +
          std::to_string(size) + ", not " + std::to_string(end) +
          "): lines of another program? It is left as it is, and nothing more is "
          "written to it");
    return false;
}

bool Merge::append_ready(OutputFile& file) {
    while (!ready_.empty()) {
        const std::string& lines = ready_.front();
        const long long before = file.is_regular() ? file.size() : -1;
        if (!file.append(lines)) {
            const std::string problem = "cannot append the lines of " + std::to_string(next_) +
                                        " digits to " + file_name() + ": " + file.problem();
            if (!file.is_regular()) return tell_(problem + "; they may be cut off there"), false;
            const long long got = file.size() - before;
            const bool own =
                got >= 0 && got <= static_cast<long long>(lines.size()) &&
                file.holds(before, std::string_view(lines).substr(0, static_cast<std::size_t>(got)));
            if (own && (got == 0 || file.cut_to(before)))
                return tell_(problem + "; it ends, whole, where the last merge ended"), false;
            return tell_(problem + "; its end is not the merge's alone: it is left as it is"), false;
        }
        const long long after = file.is_regular() ? file.size() : -1;
        if (file.is_regular() && after != before + static_cast<long long>(lines.size()))
            return tell_(file_name() +
                         " was written to by another program while the merge appended to it; it is "
                         "left as it is"),
                   false;
        const MergeRecord record = record_after(lines, after);
        ready_.erase(ready_.begin());
        missing_.erase(missing_.begin());
        if (!write_record(record)) return false;
    }
    return true;
}

int Merge::report_missing() const {
    const int first = plan_.counts.front().digits;
    const int last = plan_.counts.back().digits;
    int lost = 0;
    for (std::size_t i = 0; request_.name_shards && i < missing_.size(); ++i) {
        if (missing_[i].empty()) continue;
        const CountPlan& count = plan_.counts[static_cast<std::size_t>(next_ - first) + i];
        const std::string of = " of " + std::to_string(count.shards) + " shards ";
        std::vector<int> queued, gone;
        for (const int shard : missing_[i])
            (request_.queued != nullptr && request_.queued->contains(plan_.shard(count, shard)) ? queued
                                                                                                : gone)
                .push_back(shard);
        const std::string digits = std::to_string(count.digits) + " digits: ";
        if (request_.queued == nullptr) {
            tell_(digits + std::to_string(gone.size()) + of + "missing: " + shard_list(gone));
            continue;
        }
        if (!queued.empty())
            tell_(digits + std::to_string(queued.size()) + of + "queued or running: " + shard_list(queued));
        if (!gone.empty()) tell_(digits + std::to_string(gone.size()) + of + "lost: " + shard_list(gone));
        lost += static_cast<int>(gone.size());
    }
    if (next_ > last) return 0;
    if (request_.name_counts) tell_("digit counts not done: " + count_list(next_, last));
    if (lost > 0)
        tell_(std::to_string(lost) + (lost == 1 ? " shard is" : " shards are") +
              " lost, neither done nor queued: submit again to search " + (lost == 1 ? "it" : "them"));
    return 1;
}

bool Merge::list_lost() const {
    const int first = plan_.counts.front().digits;
    std::set<ShardName> lost;
    for (std::size_t i = 0; i < missing_.size(); ++i) {
        const CountPlan& count = plan_.counts[static_cast<std::size_t>(next_ - first) + i];
        for (const int number : missing_[i])
            if (const ShardName shard = plan_.shard(count, number); !request_.queued->contains(shard))
                lost.insert(shard);
    }
    for (const std::string& line : lost_shard_lines(lost)) tell_(line);
    for (const ShardName& shard : lost) std::printf("%s\n", shard_line(shard).c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

MergeOutcome Merge::run() {
    constexpr MergeOutcome failed{false, true};
    constexpr MergeOutcome done{true, false};
    if (!read_plan_and_record()) return failed;
    if (request_.reset) {
        if (directory_.remove(layout::record)) return done;
        return tell_("'" + request_.directory + "': " + directory_.problem()), failed;
    }
    read_shards();
    if (request_.list_missing && request_.queued != nullptr) {
        if (list_lost()) return done;
        tell_("cannot write to standard output");
        return failed;
    }
    if (request_.list_missing) {
        const int first = plan_.counts.front().digits;
        for (std::size_t i = 0; i < missing_.size(); ++i) {
            const CountPlan& count = plan_.counts[static_cast<std::size_t>(next_ - first) + i];
            for (const int shard : missing_[i])
                std::printf("%s\n", shard_line(plan_.shard(count, shard)).c_str());
        }
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return done;
        tell_("cannot write to standard output");
        return failed;
    }
    // Before anything is appended, and before the plan is said to be done, FILE must hold what
    // the merges appended to it.
    if (!check_file()) return failed;
    // FILE is opened only when there is something to append, so that a finished or a waiting
    // merge never depends on a FIFO's reader.
    if (!ready_.empty()) {
        OutputFile file(request_.file);
        if (!file.is_open()) return tell_("cannot open " + file_name() + ": " + file.problem()), failed;
        if (!reconcile(file) || !append_ready(file)) return failed;
    }
    return {report_missing() == 0, false};
}

}  // namespace

std::vector<std::string> lost_shard_lines(const std::set<ShardName>& lost) {
    std::vector<std::string> lines;
    for (auto shard = lost.begin(); shard != lost.end();) {
        const ShardName& first = *shard;
        std::vector<int> numbers;
        for (; shard != lost.end() && shard->digits == first.digits; ++shard) numbers.push_back(shard->shard);
        lines.push_back(std::to_string(first.digits) + " digits: " + std::to_string(numbers.size()) + " of " +
                        std::to_string(first.shards) + " shards lost: " + shard_list(numbers));
    }
    return lines;
}

MergeOutcome merge_work_directory(const MergeRequest& request, const MessageSink& tell) {
    constexpr MergeOutcome failed{false, true};
    WorkDirectory directory(request.directory);
    if (!directory.is_open()) return tell(directory.problem()), failed;
    // Listing what is missing changes nothing, and so may go on beside a run.
    if (!request.list_missing && !directory.lock())
        return tell("'" + request.directory + "': " + directory.problem()), failed;
    return Merge(directory, request, tell).run();
}

MergeOutcome merge_locked_directory(WorkDirectory& directory, const MergeRequest& request,
                                    const MessageSink& tell) {
    return Merge(directory, request, tell).run();
}

int run_merge(const MergeRequest& request, const MessageSink& tell) {
    return merge_work_directory(request, tell).finished ? 0 : 1;
}
