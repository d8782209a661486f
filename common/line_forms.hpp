// The forms of the lines that the programs write and read back, in one place: the dialogue's
// prompts and the limits they name, the header of a digit count, the numbers, written in the
// digit characters, and the clock of the status lines.
#pragma once

#include <string>
#include <string_view>

#include "common/digit_characters.hpp"
#include "common/limits.hpp"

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

// Returns the header line of a digit count, without its line end: "number of digits : " and the
// count in two columns.
std::string header_line(int digit_count);

// Returns a time of the status lines: "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(long seconds);
