// The steps of one digit count, the same for the program, the tests and the benchmarks.
#include "search/search_state.hpp"

bool begin_digit_count(int base, int n) {
    SearchState& s = search_state;
    s.base = static_cast<std::int16_t>(base);
    s.digit_count = static_cast<std::int16_t>(n);
    s.counts = {};
    s.candidates_checked = 0;
    s.nodes_visited = {};
    build_power_table(n, base);
    // Not even n copies of the largest digit reach n digits, nor will they for any larger n.
    return min_count(zero_vector, n, base - 1) <= n;
}

// The descent writes the lines of the plain enumeration in every base, base 2 included (the tests
// compare them line for line), so no base needs another strategy.
void search_digit_count() { descend(zero_vector, search_state.digit_count, search_state.base); }
