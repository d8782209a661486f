// Tells the lines that carry numbers from those the program writes around them.
#include "tools/bfile/input_line.hpp"

#include <array>

#include "tools/bfile/numeral.hpp"

namespace {

// The beginnings of the program's four prompts. Answers piped in are not echoed, so the prompts
// and the first header run together on one line; copied from a terminal, a prompt line ends in
// the answer typed. Either way the line holds no number.
constexpr std::array<std::string_view, 4> prompts{
    "enter the number base (2 to 36) :",
    "enter the number of digits to start with (1 to 99) :",
    "enter the number of digits to end with (",
    "enter output file name or <Enter> for console :",
};

bool is_prompt_line(std::string_view line) {
    for (const std::string_view prompt : prompts) {
        if (line.starts_with(prompt)) return true;
    }
    return false;
}

// "number of digits : " and the count right-aligned in two columns.
bool is_header(std::string_view line) {
    constexpr std::string_view label = "number of digits : ";
    if (!line.starts_with(label)) return false;
    line.remove_prefix(label.size());
    if (line.size() != 2) return false;
    const bool tens_ok = line[0] == ' ' || (line[0] >= '1' && line[0] <= '9');
    return tens_ok && line[1] >= '0' && line[1] <= '9' && line != " 0";
}

bool is_number(std::string_view line, int base) {
    if (line.empty() || line.size() > most_digits || line[0] == '0') return false;
    for (const char digit : line) {
        const int value = digit_value(digit);
        if (value < 0 || value >= base) return false;
    }
    return true;
}

}  // namespace

LineKind kind_of_line(std::string_view line, int base) {
    if (line.empty() || is_prompt_line(line) || is_header(line)) return LineKind::skipped;
    return is_number(line, base) ? LineKind::number : LineKind::not_a_number;
}
