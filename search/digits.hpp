// Numbers as arrays of base-b digits, least significant first, sized by the limits of every
// program: the types every part of the search shares.
#pragma once

#include <array>
#include <cstdint>

#include "common/limits.hpp"

// Cells 1 to n hold the digits, cell 1 the least significant. In a partial sum cell 0 is
// unused; in a row of the power table it holds the number of significant digits. The tables and
// the sums of the descent keep the cells above n at 0, so that they can be added word-wise: four
// cells at a time, so there are whole words of them.
constexpr int digit_vector_cells = (max_digit_count + 1 + 3) / 4 * 4;
using DigitVector = std::array<std::int16_t, digit_vector_cells>;

// Row d holds d^n for the digit count n of the tables.
using PowerTable = std::array<DigitVector, max_base>;

// Entry d is how often digit value d occurs in the multiset being built.
using DigitCounts = std::array<std::int16_t, max_base>;

// An all-zero partial sum, the start of every digit count.
inline constexpr DigitVector zero_vector{};

// Every column sum that the search forms lies below this. A column adds up at most
// max_digit_count cells of powers and one cell of a partial sum, each below the base, and the
// carry from the column below; when that column's sum is at most (max_digit_count + 1) * base,
// its carry is at most max_digit_count + 1, and this column's sum is at most
// (max_digit_count + 1) * base again. divide_by_base, the 16-bit cells that hold column sums and
// the 16-bit lanes that add four cells in one word rely on it.
constexpr int column_sum_limit = 16384;
static_assert((max_digit_count + 1) * max_base < column_sum_limit);
static_assert(digit_vector_cells >= max_digit_count + 2 && digit_vector_cells % 4 == 0,
              "a carry past the top digit has a cell, and the cells fill whole words");
