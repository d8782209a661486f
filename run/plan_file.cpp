#include "run/plan_file.hpp"

#include <charconv>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "run/layout.hpp"
#include "run/work_directory.hpp"

namespace {

// Takes the next word of line, up to a blank, off it.
std::string_view next_word(std::string_view& line) {
    const std::size_t start = std::min(line.find_first_not_of(" \t"), line.size());
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    const std::string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

// Reads word as a number of seconds, "12.345"; returns whether it is one.
bool read_seconds(std::string_view word, double& seconds) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
    return !word.empty() && error == std::errc() && end == word.data() + word.size() && seconds >= 0;
}

}  // namespace

std::string plan_header(int base, int first, int last, int fixed_shards) {
    std::string header = "base " + std::to_string(base) + ' ' + std::to_string(first) + ' ' + std::to_string(last);
    if (fixed_shards > 0) header += " -s " + std::to_string(fixed_shards);
    return header;
}

std::string read_plan(std::string_view text, Plan& plan) {
    plan = {};
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return "its last line has no line end";
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::string where = "line " + std::to_string(++line_number) + ": ";
        if (line_number == 1) {
            if (next_word(line) != "base" || !read_number(next_word(line), min_base, max_base, plan.base))
                return where + "is not \"base BASE\" with BASE from " + std::to_string(min_base) + " to " +
                       std::to_string(max_base);
            continue;
        }
        CountPlan count;
        const int expected = plan.counts.empty() ? 0 : plan.counts.back().digits + 1;
        if (!read_number(next_word(line), 1, last_digit_count(plan.base), count.digits) ||
            !read_number(next_word(line), 1, max_shards, count.shards) ||
            !read_seconds(next_word(line), count.shard_seconds) || !next_word(line).empty())
            return where + "is not \"DIGITS SHARDS SECONDS\" of base " + std::to_string(plan.base);
        if (expected != 0 && count.digits != expected)
            return where + "has " + std::to_string(count.digits) + " digits, not the next count, " +
                   std::to_string(expected);
        plan.counts.push_back(count);
    }
    if (line_number == 0) return "it is empty";
    if (plan.counts.empty()) return "it plans no digit count";
    return {};
}

std::string load_plan(WorkDirectory& directory, const std::string& name, Plan& plan) {
    bool missing = false;
    const std::optional<std::string> text = directory.read(layout::plan, missing, layout::most_plan_bytes);
    if (!text) return "'" + name + "': cannot read its plan: " + directory.problem();
    if (const std::string problem = read_plan(*text, plan); !problem.empty())
        return "'" + name + "': its plan is damaged: " + problem;
    return {};
}
