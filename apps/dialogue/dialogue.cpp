// The dialogue on the console: the prompts, and answers read as formatted input reads them.
#include "apps/dialogue/dialogue.hpp"

#include <string>
#include <string_view>

#include "common/line_forms.hpp"
#include "output/line_writer.hpp"

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns the next character of input without taking it.
int peek(std::FILE* input) { return std::ungetc(std::getc(input), input); }

// Reads a decimal integer as formatted input does: white space and line ends skipped, an
// optional sign, digits; the first character after them stays unread. Returns false when no
// digit comes or the value does not fit 16 bits, so that it is never wrapped into range.
bool read_number(std::FILE* input, std::int16_t& value) {
    constexpr long limit = 32768;
    while (is_blank(peek(input))) std::getc(input);
    bool negative = false;
    if (peek(input) == '+' || peek(input) == '-') negative = std::getc(input) == '-';
    if (!is_digit(peek(input))) return false;
    long magnitude = 0;
    while (is_digit(peek(input))) {
        const int digit = std::getc(input) - '0';
        if (magnitude <= limit) magnitude = magnitude * 10 + digit;
    }
    const long signed_value = negative ? -magnitude : magnitude;
    if (signed_value < -limit || signed_value > limit - 1) return false;
    value = static_cast<std::int16_t>(signed_value);
    return true;
}

// Reads the rest of the current line into line, dropping its line end. Leaves line as it was
// when input had ended before any character could be read. Keeps no more than one character
// beyond the longest name a file can be opened by, so that memory stays small for any input
// and a longer name still opens no file.
void read_line(std::FILE* input, std::string& line) {
    int c = std::getc(input);
    if (c == EOF) return;
    line.clear();
    for (; c != EOF && c != '\n'; c = std::getc(input)) {
        if (line.size() <= longest_file_name) line.push_back(static_cast<char>(c));
    }
}

// Writes a prompt and reads its answer, which must lie in lowest to highest.
bool ask_number(std::FILE* input, std::string_view prompt, int lowest, int highest, std::int16_t& answer) {
    char range[32];
    std::snprintf(range, sizeof range, range_form, lowest, highest);
    write_prompt((std::string(prompt) + range).c_str());
    return read_number(input, answer) && answer >= lowest && answer <= highest;
}

}  // namespace

std::optional<RunSettings> ask_settings(std::FILE* input) {
    RunSettings settings;
    if (!ask_number(input, base_prompt, min_base, max_base, settings.base)) return std::nullopt;
    if (!ask_number(input, first_count_prompt, 1, max_asked_digit_count, settings.first_count))
        return std::nullopt;
    if (!ask_number(input, last_count_prompt, settings.first_count, max_asked_digit_count,
                    settings.last_count))
        return std::nullopt;
    write_prompt(std::string(file_prompt).c_str());
    // The first read takes what follows the last number on its line, normally nothing; the
    // second is the answer. At the end of input the name keeps what the first read took.
    read_line(input, settings.file_name);
    read_line(input, settings.file_name);
    return settings;
}
