// The walk of one search: everything a strategy changes as it goes through the multisets of a
// digit count, and the hooks through which its results and its progress leave it. The tables it
// reads are passed beside it; two walks, each with its own tables, never meet.
#pragma once

#include <array>
#include <cstdint>

#include "search/digits.hpp"

// How often each digit value shows among the leading digits shared by every total below a node
// of the descent.
using ShownCounts = std::array<std::int16_t, max_base>;

// What counts[v] holds while the descent stands above the level of v.
constexpr std::int16_t no_count_yet = INT16_MAX;

// Where results go: called with the context it was given and one line of text without its line
// end, valid until the call returns.
struct ResultSink {
    void (*write)(void* context, const char* line) = nullptr;
    void* context = nullptr;
};

// What a display of progress is told: called once every report_interval nodes with its context and
// the digit value of the level at which the descent stands.
struct ProgressHook {
    void (*report)(void* context, int level) = nullptr;
    void* context = nullptr;
};

struct SearchState {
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
    // One result line being prepared, of up to 99 digits.
    std::array<char, max_digit_count + 1> line_buffer{};
    // Every number found leaves the search through this; it must be set before a search starts.
    ResultSink results;
    // When set, the descent tells it how far it has come.
    ProgressHook progress;
    std::uint32_t report_interval = 4096;
    std::uint32_t nodes_until_report = 0;
    // How many multisets the checks have tested; read by tests and benchmarks only.
    std::uint64_t candidates_checked = 0;
    // Entry d counts the nodes at which the descent has tried a count of d; read by benchmarks
    // only.
    std::array<std::uint64_t, max_base> nodes_visited{};

    // Clears the multiset and the counters, for a new digit count.
    void begin_digit_count() {
        counts = {};
        candidates_checked = 0;
        nodes_visited = {};
    }

    // Writes the number whose n digits are in cells 1 to n of number through the sink.
    void write_number(const DigitVector& number, int n) {
        for (int i = n; i >= 1; --i) line_buffer[static_cast<std::size_t>(n - i)] = digit_char(number[i]);
        line_buffer[static_cast<std::size_t>(n)] = '\0';
        results.write(results.context, line_buffer.data());
    }
};
