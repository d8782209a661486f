// The walk of one search: everything a strategy changes as it goes through the multisets of a
// digit count, and the hooks through which its results and its progress leave it. The tables it
// reads are passed beside it; two walks, each with its own tables, never meet.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "common/digit_characters.hpp"
#include "search/digits.hpp"

// How often each digit value shows among the leading digits shared by every total below a node
// of the descent.
using ShownCounts = std::array<std::int16_t, max_base>;

// What counts[v] holds while the descent stands above the level of v.
constexpr std::int16_t no_count_yet = INT16_MAX;

// Where results go: called with one line of text without its line end, valid until the call
// returns.
using ResultSink = std::function<void(const char* line)>;

// What a display of progress is told: called once every report_interval nodes with the digit
// value of the level at which the descent stands.
using ProgressHook = std::function<void(int level)>;

struct SearchWalk {
    // The multiset being built.
    DigitCounts counts{};
    // The descent: one ShownCounts per level. A node that shares further digits writes them into
    // its level's entry and hands that entry to the level below, so nothing needs taking back
    // afterwards.
    std::array<ShownCounts, max_base> shown_at_level{};
    // The descent: the values below d among the digits that the node at which the level of d
    // stands shares beyond those of the node above; they take free places.
    std::array<std::array<std::int32_t, max_digit_count>, max_base> forced_at_level{};
    // The descent: the partial sum it was started from, and the digit value one above its top
    // level, from which up the powers are in that sum.
    const DigitVector* start_sum = nullptr;
    int start_level = 0;
    // The plain enumeration: cell i holds the column sum at position i of the candidate being
    // enumerated, the partial sum's digit plus counts[v] * powers[v][i] for every digit value v
    // counted so far.
    DigitVector columns{};
    // One result line being prepared, of up to max_digit_count digits.
    std::array<char, max_digit_count + 1> line_buffer{};
    // Every number found leaves the search through this; it must be set before a search starts.
    ResultSink results;
    // When set, the descent tells it how far it has come.
    ProgressHook progress;
    std::uint32_t report_interval = 4096;
    std::uint32_t nodes_until_report = 0;
    // How many multisets the checks have tested, entry d of nodes_visited the nodes at which the
    // descent has tried a count of d, and how many subtrees it has listed instead of descending;
    // the search only counts them, for tests and benchmarks.
    std::uint64_t candidates_checked = 0;
    std::array<std::uint64_t, max_base> nodes_visited{};
    std::uint64_t listings = 0;

    // Clears the multiset and the counters, for a new digit count.
    void reset() {
        counts = {};
        candidates_checked = 0;
        nodes_visited = {};
        listings = 0;
    }

    // Writes the number whose n digits are in cells 1 to n of number through the sink.
    void write_number(const DigitVector& number, int n) {
        for (int i = n; i >= 1; --i) line_buffer[static_cast<std::size_t>(n - i)] = digit_char(number[i]);
        line_buffer[static_cast<std::size_t>(n)] = '\0';
        results(line_buffer.data());
    }
};
