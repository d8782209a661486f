// The plan of a work directory read and checked, and the lines that name its shards.
#include "run/plan_file.hpp"

#include <charconv>

#include "common/decimal.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "run/layout.hpp"
#include "run/lines.hpp"
#include "run/work_directory.hpp"

namespace {

// Reads word as a number of seconds, "12.345"; returns whether it is one.
bool read_seconds(std::string_view word, double& seconds) {
    // The whole word has to be used up, so "12.3s" is refused although its start parses. A word
    // that reads as NaN fails too, since NaN >= 0 is false.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
    return !word.empty() && error == std::errc() && end == word.data() + word.size() && seconds >= 0;
}

}  // namespace

// Base 10 from 1 to 39 gives "base 10 1 39", and with 4 fixed shards "base 10 1 39 -s 4".
// read_plan takes only the base from this line and ignores the rest.
std::string plan_header(int base, int first, int last, int fixed_shards) {
    std::string header =
        "base " + std::to_string(base) + ' ' + std::to_string(first) + ' ' + std::to_string(last);
    if (fixed_shards > 0) header += " -s " + std::to_string(fixed_shards);
    return header;
}

// plan is emptied first and filled line by line, so after a failure it holds the counts read
// before the bad line and is not to be used.
std::string read_plan(std::string_view text, Plan& plan) {
    plan = {};
    int line_number = 0;
    for (const TextLine& line : Lines(text)) {
        // A cut-off last line can still parse, "12 40 3.57" shortened to "12 40 3.5" for instance,
        // so the missing line end is what gives it away.
        if (!line.ended) return "its last line has no line end";
        const std::string where = "line " + std::to_string(++line_number) + ": ";
        const std::vector<std::string_view> words = words_of(line.text);
        if (line_number == 1) {
            if (words.size() < 2 || words[0] != "base" ||
                !read_decimal(words[1], min_base, max_base, plan.base))
                return where + "is not \"base BASE\" with BASE from " + std::to_string(min_base) + " to " +
                       std::to_string(max_base);
            continue;
        }
        CountPlan count;
        // 0 stands for no count read yet: a plan may start at any digit count, but after 12 only
        // 13 is taken. read_shard_line relies on this to find a count by subtraction.
        const int expected = plan.counts.empty() ? 0 : plan.counts.back().digits + 1;
        // The bound on the digits comes from plan.base, which is set by then because the first
        // line either gives a base or ends the reading.
        if (words.size() != 3 || !read_decimal(words[0], 1, last_digit_count(plan.base), count.digits) ||
            !read_decimal(words[1], 1, max_shards, count.shards) ||
            !read_seconds(words[2], count.shard_seconds))
            return where + "is not \"DIGITS SHARDS SECONDS\" of base " + std::to_string(plan.base);
        if (expected != 0 && count.digits != expected)
            return where + "has " + std::to_string(count.digits) + " digits, not the next count, " +
                   std::to_string(expected);
        plan.counts.push_back(count);
    }
    if (line_number == 0) return "it is empty";
    // A plan that passes therefore has at least one count, and callers use counts.front() and
    // counts.back() without a test of their own.
    if (plan.counts.empty()) return "it plans no digit count";
    return {};
}

std::string load_plan(WorkDirectory& directory, const std::string& name, Plan& plan) {
    bool missing = false;
    // A plan that is missing is an error like one that cannot be read, so missing is not looked
    // at.
    const std::optional<std::string> text = directory.read(layout::plan, missing, layout::most_plan_bytes);
    if (!text) return "'" + name + "': cannot read its plan: " + directory.problem();
    if (const std::string problem = read_plan(*text, plan); !problem.empty())
        return "'" + name + "': its plan is damaged: " + problem;
    return {};
}

std::string shard_line(const ShardName& shard) {
    return std::to_string(shard.digits) + ' ' + std::to_string(shard.shard) + ' ' +
           std::to_string(shard.shards);
}

// The plan must have a count. shard is filled in as the words are read, so it means something only
// when the result is true.
bool read_shard_line(std::string_view line, const Plan& plan, ShardName& shard, std::string_view blanks) {
    const std::vector<std::string_view> words = words_of(line, blanks);
    const int first = plan.counts.front().digits;
    shard.base = plan.base;
    // The order of the tests matters: the digits are held within the plan before they index its
    // counts, and SHARDS is matched to the plan before it bounds SHARD. In a plan from 12 on, 14
    // digits look at counts[2].
    return words.size() == 3 && read_decimal(words[0], first, plan.counts.back().digits, shard.digits) &&
           read_decimal(words[2], 1, max_shards, shard.shards) &&
           shard.shards == plan.counts[static_cast<std::size_t>(shard.digits - first)].shards &&
           read_decimal(words[1], 1, shard.shards, shard.shard);
}
