// The one reader of decimal numbers in a range, for every number the programs read from their
// arguments, their environment and the files they keep.
#pragma once

#include <charconv>
#include <string_view>

// Reads word as a decimal number from lowest to highest: digits only, leading zeros read as
// decimal ones, no sign. Returns whether it is one, with value set.
template <typename Number>
bool read_decimal(std::string_view word, Number lowest, Number highest, Number& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return !word.empty() && word.front() != '-' && error == std::errc() && end == word.data() + word.size() &&
           value >= lowest && value <= highest;
}
