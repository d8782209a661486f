#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "search/search_state.hpp"

namespace {

// What counts[v] holds while the descent stands above the level of v.
constexpr std::int16_t no_count_yet = INT16_MAX;

// The counts of one digit value that a subtree still allows.
struct CountRange {
    int least;
    int most;
};

// Adds one to sum from position `from` up, as far as the carry runs. Returns false when the sum
// passes n digits.
bool carry_into(DigitVector& sum, int from) {
    const SearchState& s = search_state;
    const int n = s.digit_count;
    int i = from;
    for (; i <= n && sum[i] == s.base - 1; ++i) sum[i] = 0;
    if (i > n) return false;
    ++sum[i];
    return true;
}

// Adds a normalised number, given with its length in cell 0, to sum, whose cell 0 is 0 and whose
// cells above n are 0. Returns false when the sum passes n digits.
//
// The cells are added four at a time as the 16-bit lanes of a 64-bit word. Each lane also gets
// 2^16 - base, so a lane whose digit sum reaches the base wraps round to that sum less the base
// and carries one into the next lane by plain binary addition, out of the top lane into the next
// word. A lane that did not wrap still holds the extra 2^16 - base, which is taken back; wrapped
// lanes are below the base and so have their top bit clear, kept ones have it set.
bool add_vector(DigitVector& sum, const DigitVector& addend) {
    static_assert(std::endian::native == std::endian::little, "lanes follow the cells upward");
    // Two cells and a carry make a column sum; it and the base stay below 2^15.
    static_assert(column_sum_limit <= 1 << 15, "the top bit of a lane tells whether it wrapped");
    const SearchState& s = search_state;
    const int n = s.digit_count;
    constexpr std::uint64_t lane_ones = 0x0001000100010001;
    const std::uint64_t excess = 0x10000u - static_cast<std::uint64_t>(s.base);
    const int length = addend[0];
    std::uint64_t carry = 0;
    int cell = 0;
    for (; cell <= length; cell += 4) {
        std::uint64_t augend;
        std::uint64_t summand;
        std::memcpy(&augend, &sum[cell], sizeof augend);
        std::memcpy(&summand, &addend[cell], sizeof summand);
        // Cell 0 of the addend is its length, not a digit.
        if (cell == 0) summand &= ~std::uint64_t{0xFFFF};
        std::uint64_t total = augend + summand + excess * lane_ones + carry;
        carry = (total >> 63) ^ 1;
        total -= ((total >> 15) & lane_ones) * excess;
        std::memcpy(&sum[cell], &total, sizeof total);
    }
    if (carry != 0 && !carry_into(sum, cell)) return false;
    // A carry out of position n inside the last word lands in the cell above it.
    return n == max_digit_count || sum[n + 1] == 0;
}

// Sets sum to partial + copies * d^n. Returns false when that passes n digits.
bool add_copies(DigitVector& sum, const DigitVector& partial, int copies, int d) {
    const DigitVector& multiple = search_state.power_multiples[d][copies];
    if (multiple[0] > search_state.digit_count) return false;
    sum = partial;
    sum[0] = 0;
    return add_vector(sum, multiple);
}

// Returns the counts of d - 1 that the leading digits shared by every total below this node
// still allow, or a range with most < least when those digits cannot all be digits of the
// multiset. `low` holds the powers of the counted digit values d and up, and `high` is low plus
// remaining * (d - 1)^n, where the `remaining` free places take digit values below d.
//
// Why the cut is sound: each free place adds at most (d - 1)^n, so every total of the subtree
// lies in [low, high]. All numbers of an interval share the leading digits on which its two ends
// agree, so every total shows those digits, and a narcissistic total shows exactly the digits of
// its multiset, with no leading zero. A shared digit value at or above d therefore needs one of
// the copies already counted, and the shared digit values below d need free places; when either
// runs out, no total below this node can be narcissistic. Otherwise d - 1 needs at least as many
// copies as are shared, and at most the free places that the other shared digit values leave.
CountRange counts_left_open(const DigitVector& low, const DigitVector& high, int remaining, int d) {
    constexpr CountRange none{1, 0};
    const SearchState& s = search_state;
    const int n = s.digit_count;
    if (low[n] == 0 && high[n] == 0) return none;
    DigitCounts shown{};
    int shown_below = 0;
    int i = n;
    // The digit values below d are not counted yet and hold no_count_yet, which no shown count
    // exceeds: only free places bound them.
    for (; i >= 1 && low[i] == high[i]; --i) {
        const int v = low[i];
        if (++shown[v] > s.counts[v]) return none;
        shown_below += v < d;
    }
    if (shown_below > remaining) return none;
    // Below the shared digits, every total's next digit lies between those of low and high.
    if (i >= 1) {
        bool available = false;
        for (int v = low[i]; v <= high[i] && !available; ++v) {
            available = v >= d ? shown[v] < s.counts[v] : shown_below < remaining;
        }
        if (!available) return none;
    }
    return {shown[d - 1], remaining - (shown_below - shown[d - 1])};
}

// Writes the total when its digits are exactly the counted multiset. At the last level the
// interval is a single number, so the whole total is known; the count bounds have kept it at
// exactly n digits.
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
    s.write_result(s.line_buffer.data());
}

// Searches below a node as descend does, trying only the counts of b - 1 from least to most.
void descend_within(const DigitVector& partial, int remaining, int b, CountRange range) {
    SearchState& s = search_state;
    const int d = b - 1;
    const DigitVector& power = s.powers[d];

    // The least count with which the total can still reach n digits, as in the descent by length
    // bounds; the greatest is found on the way up, at the first count that overflows n digits.
    const int lo = std::max(min_count(partial, remaining, d), range.least);
    if (lo > range.most) return;
    DigitVector low;
    if (!add_copies(low, partial, lo, d)) return;
    std::int16_t& count = s.counts[d];
    // Whichever way the level ends, its count goes back to no_count_yet.
    struct Uncount {
        std::int16_t& count;
        ~Uncount() { count = no_count_yet; }
    } uncount{count};

    if (d == 1) {
        struct Uncount zeros {
            s.counts[0]
        };
        for (count = static_cast<std::int16_t>(lo);; ++count) {
            s.counts[0] = static_cast<std::int16_t>(remaining - count);
            check_total(low);
            if (count >= range.most || !add_vector(low, power)) return;
        }
    }

    // The greatest total below each count: low plus the largest value of every free place. It
    // rises by d^n - (d - 1)^n with each further copy of d; once it passes n digits it shares no
    // leading digit with low, and no further count can change that.
    DigitVector high;
    bool high_fits = add_copies(high, low, remaining - lo, d - 1);
    for (count = static_cast<std::int16_t>(lo);; ++count) {
        if (s.report_progress != nullptr && s.nodes_until_report-- == 0) {
            s.nodes_until_report = s.report_interval;
            s.report_progress(d);
        }
        const int free_places = remaining - count;
        const CountRange below =
            high_fits ? counts_left_open(low, high, free_places, d) : CountRange{0, free_places};
        if (below.least <= below.most) descend_within(low, free_places, d, below);
        // One more copy of d passes n digits, and so would any count above it.
        if (count >= range.most || !add_vector(low, power)) return;
        high_fits = high_fits && add_vector(high, s.power_steps[d]);
    }
}

}  // namespace

void descend(const DigitVector& partial, int remaining, int b) {
    // The word-wise sums need every cell above n at 0 and cell 0 at 0.
    DigitVector start{};
    std::copy(partial.begin() + 1, partial.begin() + search_state.digit_count + 1, start.begin() + 1);
    std::fill(search_state.counts.begin(), search_state.counts.begin() + b, no_count_yet);
    descend_within(start, remaining, b, {0, remaining});
}
