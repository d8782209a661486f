#include <cassert>

#include "output/line_writer.hpp"
#include "search/search_state.hpp"

void enumerate_plain(const DigitVector& partial, int remaining, int b) {
    const int e = b - 1;
    std::int16_t& count = search_state.counts[e];
    for (count = 0; count <= remaining; ++count) {
        if (e > 1) {
            enumerate_plain(partial, remaining - count, e);
        } else {
            search_state.counts[0] = static_cast<std::int16_t>(remaining - count);
            check_candidate(partial);
        }
    }
}

void check_candidate(const DigitVector& partial) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    const int base = s.base;
    ++s.candidates_checked;

    DigitCounts available;
    for (int v = 0; v < base; ++v) available[v] = s.counts[v];
    DigitVector sum;
    int carry = 0;
    int digit = 0;
    for (int i = 1; i <= n; ++i) {
        int column = partial[i] + carry;
        // Power lengths never grow as v falls, so the first row too short for position i ends
        // the walk; row 0 has length 0 and always ends it.
        for (int v = s.check_ceiling; s.powers[v][0] >= i; --v) column += s.powers[v][i] * s.counts[v];
        carry = column / base;
        digit = column % base;
        sum[i] = static_cast<std::int16_t>(digit);
        // The sum shows this digit more often than the multiset holds it.
        if (--available[digit] < 0) return;
    }
    // A zero top digit means fewer than n digits; a carry left over means more.
    if (digit == 0 || carry != 0) return;

    // The n digits produced have used up the multiset exactly, so the sum is narcissistic.
    for (int i = n; i >= 1; --i) s.line_buffer[n - i] = digit_char(sum[i]);
    s.line_buffer[n] = '\0';
    write_line(s.line_buffer.data());
}
