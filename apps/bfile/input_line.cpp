// Tells the lines that carry numbers from those the program writes around them.
#include "apps/bfile/input_line.hpp"

#include <algorithm>
#include <array>

#include "common/last_digit_count.hpp"
#include "common/line_forms.hpp"

namespace {

// The beginnings of the program's four prompts, up to their ranges or, for the last, its colon.
// Answers piped in are not echoed, so the prompts and the first header run together on one line;
// copied from a terminal, a prompt line ends in the answer typed. Either way the line holds no
// number.
constexpr std::array<std::string_view, 4> prompts{
    base_prompt,
    first_count_prompt,
    last_count_prompt,
    file_prompt.substr(0, file_prompt.size() - 1),
};
static_assert(std::ranges::all_of(prompts,
                                  [](std::string_view prompt) { return prompt.size() < longest_line_read; }));

bool is_prompt_line(std::string_view line) {
    return std::ranges::any_of(prompts, [line](std::string_view prompt) { return line.starts_with(prompt); });
}

// "number of digits : " and the count right-aligned in two columns, three past 99, from 1 to
// most_count.
bool is_header(std::string_view line, std::size_t most_count) {
    if (!line.starts_with(header_label)) return false;
    line.remove_prefix(header_label.size());
    if (line.size() < 2) return false;
    if (line.size() == 2 && line[0] == ' ') line.remove_prefix(1);
    if (line.size() > 3 || line[0] == '0') return false;
    std::size_t count = 0;
    for (const char digit : line) {
        if (digit < '0' || digit > '9') return false;
        count = count * 10 + static_cast<std::size_t>(digit - '0');
    }
    return count <= most_count;
}

// Digits of the base with no leading zero, of any length.
bool has_only_digits(std::string_view line, int base) {
    if (line.empty() || line[0] == '0') return false;
    return std::ranges::all_of(line, [base](char digit) {
        const int value = digit_value(digit);
        return value >= 0 && value < base;
    });
}

}  // namespace

LineSorter::LineSorter(int base)
    : base_(base), most_digits_(static_cast<std::size_t>(last_digit_count(base))) {}

LineKind LineSorter::kind_of(std::string_view line) const {
    // The headers of the program and the tool reach 99 in every base, and the tool's go on to the
    // base's last digit count.
    if (line.empty() || is_prompt_line(line) ||
        is_header(line, std::max<std::size_t>(max_asked_digit_count, most_digits_))) {
        return LineKind::skipped;
    }
    if (!has_only_digits(line, base_)) return LineKind::not_a_number;
    return line.size() <= most_digits_ ? LineKind::number : LineKind::too_long;
}
