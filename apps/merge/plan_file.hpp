// The plan of a work directory: the base, and the digit counts in order with their shards.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

// Reads word as a decimal number from lowest to highest; returns whether it is one.
template <typename Number>
bool read_number(std::string_view word, Number lowest, Number highest, Number& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return !word.empty() && word.front() != '-' && error == std::errc() && end == word.data() + word.size() &&
           value >= lowest && value <= highest;
}

struct CountPlan {
    int digits = 0;
    int shards = 0;
};

struct Plan {
    int base = 0;
    std::vector<CountPlan> counts;  // consecutive digit counts, lowest first
};

// Reads a plan: a first line "base BASE", anything after BASE ignored, then one line
// "DIGITS SHARDS SECONDS" per count, the counts consecutive and within the base's last possible
// count, 1 <= SHARDS <= max_shards. Returns an empty string when it is one, otherwise what is wrong.
std::string read_plan(std::string_view text, Plan& plan);
