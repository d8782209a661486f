// The reference descent: counts pruned by the length of the sum alone, a rung between the plain
// enumeration and the descent, against which the tests check both.
#include "search/strategies.hpp"

void descend_by_length_bounds(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                              int remaining, int b) {
    const int n = tables.digit_count;
    const int base = tables.base;
    const int d = b - 1;
    const DigitVector& power = tables.powers[d];

    const int hi = max_count(tables, partial, remaining, d);
    const int lo = min_count(tables, partial, remaining, d);
    DigitVector accumulator;
    if (lo > 0) {
        if (lo > hi) return;
        int carry = 0;
        for (int i = 1; i <= n; ++i) {
            const int v = power[i] * lo + partial[i] + carry;
            accumulator[i] = static_cast<std::int16_t>(v % base);
            carry = v / base;
        }
    } else {
        for (int i = 1; i <= n; ++i) accumulator[i] = partial[i];
    }

    // Once every count of d up to all remaining places is allowed, the bounds prune nothing
    // below this level either, so the plain enumeration takes over.
    const bool plain_below = (lo == 0 && hi >= remaining) || d <= 2;
    std::int16_t& count = walk.counts[d];
    for (count = static_cast<std::int16_t>(lo);; ++count) {
        if (plain_below) {
            enumerate_plain(tables, walk, accumulator, remaining - count, d);
        } else {
            descend_by_length_bounds(tables, walk, accumulator, remaining - count, d);
        }
        if (count >= hi) return;
        // count < hi, so the new sum stays below base^n and the carry dies by position n.
        int carry = 0;
        for (int i = 1; i <= power[0] || (carry != 0 && i <= n); ++i) {
            const int v = accumulator[i] + power[i] + carry;
            accumulator[i] = static_cast<std::int16_t>(v % base);
            carry = v / base;
        }
    }
}
