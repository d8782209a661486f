// What a line of the program's or the parallel search tool's output is to the b-file writer.
#pragma once

#include <cstddef>
#include <string_view>

// The most digits a number of the program can have.
inline constexpr std::size_t most_digits = 99;

enum class LineKind {
    skipped,       // a prompt line, a digit-count header or an empty line
    number,        // a number of the base as the program writes it
    not_a_number,  // anything else
};

// Sorts a line read without its line end. A number is 1 to most_digits digits of the base, in
// upper case, with no leading zero: the program writes no other.
LineKind kind_of_line(std::string_view line, int base);
