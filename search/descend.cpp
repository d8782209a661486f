#include <algorithm>
#include <cassert>

#include "output/line_writer.hpp"
#include "search/search_state.hpp"

long node_count[40], pass_count[40];
namespace {

// The counts of one digit value that a subtree still allows.
struct CountRange {
    int least;
    int most;
};

// Returns the counts of d - 1 that the leading digits shared by every total below this node
// still allow, or a range with most < least when those digits cannot all be digits of the
// multiset. `low` holds the powers of the counted digit values d and up; the `remaining`
// free places take digit values below d.
//
// Why the cut is sound: each free place adds at most (d - 1)^n, so every total of the subtree lies
// in [low, high] with high = low + remaining * (d - 1)^n. All numbers of an interval share the
// leading digits on which its two ends agree, so every total shows those digits, and a
// narcissistic total shows exactly the digits of its multiset. A shared digit value at or above
// d therefore needs one of the copies already counted, and one below d needs a free place; when
// either runs out, no total below this node can be narcissistic. Otherwise the free places must
// hold every shared digit value below d, so d - 1 needs at least as many copies as are shared,
// and at most the free places that the other shared digits leave.
CountRange counts_left_open(const DigitVector& low, int remaining, int d) {
    const SearchState& s = search_state;
    const int n = s.digit_count;
    const int base = s.base;
    const DigitVector& below = s.powers[d - 1];
    const int length = below[0];

    // Add remaining * (d - 1)^n over its own positions; above them high differs from low only
    // where the carry runs, and the highest position it changes is the first that differs.
    DigitVector high;
    int carry = 0;
    for (int i = 1; i <= length; ++i) {
        const int v = low[i] + below[i] * remaining + carry;
        carry = divide_by_base(v);
        high[i] = static_cast<std::int16_t>(v - carry * base);
    }
    int differing = 0;
    if (carry == 0) {
        for (int i = length; i >= 1 && differing == 0; --i) {
            if (high[i] != low[i]) differing = i;
        }
    } else {
        differing = length + 1;
        for (;; ++differing) {
            // high has more than n digits: the ends share no leading digit.
            if (differing > n) return {0, remaining};
            carry = divide_by_base(low[differing] + carry);
            if (carry == 0) break;
        }
    }

    DigitCounts shown{};
    int free_taken = 0;
    int next_taken = 0;
    for (int i = n; i > differing; --i) {
        const int v = low[i];
        if (v >= d) {
            if (++shown[v] > s.counts[v]) return {1, 0};
        } else {
            if (++free_taken > remaining) return {1, 0};
            next_taken += v == d - 1;
        }
    }
    return {next_taken, remaining - (free_taken - next_taken)};
}

// Writes the total when its digits are exactly the counted multiset. At the last level the
// interval is a single number, so the whole total is known.
void check_total(const DigitVector& total) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    ++s.candidates_checked;
    DigitCounts shown{};
    for (int i = 1; i <= n; ++i) {
        if (++shown[total[i]] > s.counts[total[i]]) return;
    }
    // n digits shown, none more often than counted, and the counts sum to n: they are equal.
    for (int i = n; i >= 1; --i) s.line_buffer[n - i] = digit_char(total[i]);
    s.line_buffer[n] = '\0';
    write_line(s.line_buffer.data());
}

// Searches below a node as descend does, trying only the counts of b - 1 from least to most.
void descend_within(const DigitVector& partial, int remaining, int b, CountRange range) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    const int base = s.base;
    const int d = b - 1;
    const DigitVector& power = s.powers[d];

    // The least count with which the total can still reach n digits, as in the descent by length
    // bounds; the greatest is found on the way up, at the first count that overflows n digits.
    const int lo = std::max(min_count(partial, remaining, d), range.least);
    if (lo > range.most) return;
    DigitVector accumulator;
    int carry = 0;
    for (int i = 1; i <= n; ++i) {
        const int v = power[i] * lo + partial[i] + carry;
        carry = divide_by_base(v);
        accumulator[i] = static_cast<std::int16_t>(v - carry * base);
    }
    if (carry != 0) return;

    std::int16_t& count = s.counts[d];
    for (count = static_cast<std::int16_t>(lo);; ++count) {
        const int free_places = remaining - count;
        if (d == 1) {
            s.counts[0] = static_cast<std::int16_t>(free_places);
            check_total(accumulator);
        } else {
            ++node_count[d];
            const CountRange below = counts_left_open(accumulator, free_places, d);
            if (below.least <= below.most) { ++pass_count[d];
            descend_within(accumulator, free_places, d, below);}
        }
        if (count >= range.most) return;
        carry = 0;
        for (int i = 1; i <= power[0] || (carry != 0 && i <= n); ++i) {
            const int v = accumulator[i] + power[i] + carry;
            carry = divide_by_base(v);
            accumulator[i] = static_cast<std::int16_t>(v - carry * base);
        }
        // One more copy of d passes n digits, and so would any count above it.
        if (carry != 0) return;
    }
}

}  // namespace

void descend(const DigitVector& partial, int remaining, int b) { descend_within(partial, remaining, b, {0, remaining}); }
