// The forms of the lines that the programs write and read back, in one place: the dialogue's
// prompts and the limits they name, the header of a digit count, and the digit characters.
#pragma once

#include <string_view>

// The bases the dialogue asks for, and the most digits it asks for.
constexpr int min_base = 2;
constexpr int max_base = 36;
constexpr int max_asked_digit_count = 99;

// The prompts: the first three each followed by their range in range_form.
constexpr std::string_view base_prompt = "enter the number base ";
constexpr std::string_view first_count_prompt = "enter the number of digits to start with ";
constexpr std::string_view last_count_prompt = "enter the number of digits to end with ";
constexpr std::string_view file_prompt = "enter output file name or <Enter> for console : ";
// printf's form of a prompt's range, lowest then highest.
constexpr const char* range_form = "(%1d to %2d) : ";

// The header line of a digit count: the label, then the count in printf's header_count_form,
// right-aligned in two columns.
constexpr std::string_view header_label = "number of digits : ";
constexpr const char* header_count_form = "%2d";

// Returns the character of digit value v (0 to 35): '0' to '9', then 'A' to 'Z'.
constexpr char digit_char(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

// Returns the value of a digit character, or -1 for any other character, lower-case letters
// included.
constexpr int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}
