#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "search/search_state.hpp"

namespace {

// The partial sum that descend was started from.
const DigitVector* start_sum = nullptr;
// The digit value one above the top level: the powers of the digit values from it up are in
// start_sum.
int start_level = 0;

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

// Multiplies the fraction by the base and returns the whole part, which is the next base-b digit;
// the fraction keeps what is below it. Exact: nothing is rounded.
int take_digit(Fraction& fraction, std::uint64_t base) {
    const Fraction low_part = static_cast<Fraction>(static_cast<std::uint64_t>(fraction)) * base;
    const Fraction high_part = static_cast<Fraction>(static_cast<std::uint64_t>(fraction >> 64)) * base +
                               static_cast<std::uint64_t>(low_part >> 64);
    fraction = (high_part << 64) | static_cast<std::uint64_t>(low_part);
    return static_cast<int>(high_part >> 64);
}

// The same for a fraction in units of 2^-64.
int take_digit(std::uint64_t& fraction, std::uint64_t base) {
    const Fraction product = static_cast<Fraction>(fraction) * base;
    fraction = static_cast<std::uint64_t>(product);
    return static_cast<int>(product >> 64);
}

// Writes the total when its digits are exactly the counted multiset and it has n digits.
void check_total(const DigitVector& total) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    ++s.candidates_checked;
    if (total[n] == 0) return;
    DigitCounts shown{};
    for (int i = 1; i <= n; ++i) {
        if (++shown[total[i]] > s.counts[total[i]]) return;
    }
    // n digits shown, none more often than counted, and the counts sum to n: they are equal.
    for (int i = n; i >= 1; --i) s.line_buffer[n - i] = digit_char(total[i]);
    s.line_buffer[n] = '\0';
    s.write_result(s.line_buffer.data());
}

// Checks, with the counts of 2 and up set, every count of ones in the range, the rest zeros. Only
// here is a total needed exactly: it is summed from the multiples of the powers.
void check_ones(int remaining, CountRange range) {
    SearchState& s = search_state;
    DigitVector total{};
    std::copy(start_sum->begin() + 1, start_sum->begin() + s.digit_count + 1, total.begin() + 1);
    for (int v = 1; v < start_level; ++v) {
        const int copies = v == 1 ? range.least : s.counts[v];
        const DigitVector& multiple = s.power_multiples[v][copies];
        if (multiple[0] > s.digit_count || !add_vector(total, multiple)) return;
    }
    std::int16_t& ones = s.counts[1];
    for (ones = static_cast<std::int16_t>(range.least);; ++ones) {
        s.counts[0] = static_cast<std::int16_t>(remaining - ones);
        check_total(total);
        if (ones >= range.most || !add_vector(total, s.powers[1])) break;
    }
    ones = no_count_yet;
    s.counts[0] = no_count_yet;
}

// The leading digits that every total below the node at hand shares: entry v counts how often v
// shows among them.
DigitCounts shown;

// The shared digits that one node has added to shown, to be taken back after its subtree.
struct AddedDigits {
    std::array<std::int8_t, max_digit_count> digits;
    int count;
};

// What a node hands to the level below it: the counts of the next digit value still open; the
// leading digits shared by every total of its subtree, how many there are and how many of them
// have a value that the levels below count; and what is left below those digits of the
// subtree's least total, which holds no copy of the digit values below.
struct Subtree {
    CountRange range;
    int shared;
    int uncounted;
    Fraction low_rest;
};

// The subtree of a node at level d below which every total, as a fraction of base^n, lies in an
// interval whose ends share the digits in `shown` and leave low_rest and high_rest below them.
// Takes further digits of both ends for as long as they agree, adding them to shown and to
// `added`. Returns the subtree to search, or one with an empty range when none of its totals can
// be narcissistic.
//
// Why the cut is sound: all numbers of an interval share the leading digits on which its two ends
// agree, so every total shows those digits, and a narcissistic total shows exactly the digits of
// its multiset, with no leading zero. A shared digit value at or above d therefore needs one of
// the copies already counted, and the shared digit values below d need free places; when either
// runs out, no total below this node can be narcissistic. Below the shared digits, every total's
// next digit lies between those of the two ends, and one of those values must be left. Otherwise
// d - 1 needs at least as many copies as are shared, and at most the free places that the other
// shared digit values leave. Taking a digit rounds nothing, so the digits of the ends are exact;
// ends rounded outward only share fewer digits.
Subtree share_digits(Fraction low_rest, Fraction high_rest, const Subtree& at, int free_places, int d,
                     AddedDigits& added) {
    constexpr Subtree cut{{1, 0}, 0, 0, 0};
    const SearchState& s = search_state;
    const int n = s.digit_count;
    const auto base = static_cast<std::uint64_t>(s.base);
    int below = at.uncounted - shown[d];
    int shared = at.shared;
    // The digit values below d are not counted yet and hold no_count_yet, which no shown count
    // exceeds: only free places bound them.
    const auto show = [&](int v) {
        added.digits[static_cast<std::size_t>(added.count++)] = static_cast<std::int8_t>(v);
        ++shown[v];
        return v >= d ? shown[v] <= s.counts[v] : (shared > 0 || v > 0) && ++below <= free_places;
    };
    int low_digit = 0;
    int high_digit = 0;
    bool differ = false;

    // The top 64 bits of each end, rounded outward, give the next digits at one multiplication
    // each, for as long as their rounding stays far below a digit. The top end rounded up wraps
    // round only when it lies within 2^-64 of 1.
    std::uint64_t low_top = static_cast<std::uint64_t>(low_rest >> 64);
    std::uint64_t high_top = static_cast<std::uint64_t>(high_rest >> 64) + 1;
    int taken = 0;
    if (high_top != 0) {
        for (; shared < n && taken < s.fast_digits; ++shared, ++taken) {
            low_digit = take_digit(low_top, base);
            high_digit = take_digit(high_top, base);
            if (low_digit != high_digit) {
                differ = true;
                break;
            }
            if (!show(low_digit)) return cut;
        }
    }
    // The ends agree on the digits taken, and so do the exact ends inside them.
    low_rest *= s.base_powers[static_cast<std::size_t>(taken)];
    if (!differ && shared < n) {
        high_rest *= s.base_powers[static_cast<std::size_t>(taken)];
        for (; shared < n; ++shared) {
            Fraction low_below = low_rest;
            low_digit = take_digit(low_below, base);
            high_digit = take_digit(high_rest, base);
            if (low_digit != high_digit) {
                differ = true;
                break;
            }
            low_rest = low_below;
            if (!show(low_digit)) return cut;
        }
    }
    if (differ) {
        bool available = false;
        for (int v = std::max(low_digit, shared == 0 ? 1 : 0); v <= high_digit && !available; ++v)
            available = v >= d ? shown[v] < s.counts[v] : below < free_places;
        if (!available) return cut;
    }
    return {{shown[d - 1], free_places - (below - shown[d - 1])}, shared, below, low_rest};
}

// Searches below a node as descend does, trying the counts of d in the range from least to most.
void descend_within(int remaining, int d, const Subtree& at) {
    SearchState& s = search_state;
    if (d == 1) {
        check_ones(remaining, at.range);
        return;
    }
    const auto shared = static_cast<std::size_t>(at.shared);
    const Fraction power = s.power_fractions[d][shared];
    const Fraction lower_power = s.power_fractions[d - 1][shared];
    std::int16_t& count = s.counts[d];

    // low is the least total below each count, with every free place 0, and high passes the
    // greatest, every free place d - 1: the start sum and each of the n places add a number
    // rounded down by less than a unit, so n + 1 units more bound the rounding. low grows by d^n
    // with each further copy of d; once it passes 1, the total passes n digits, and so it would
    // for any count above it. A high past 1 lets through every count.
    //
    // Every node of the level lies within the node above it, so its totals share that node's
    // leading digits, and its interval is narrower than one unit of the last of them: the rests
    // of its ends below those digits are the ends times base^shared, modulo 1, without wrapping.
    // Until a digit is shared, the ends are the totals themselves, which may pass 1.
    const Fraction margin = s.base_powers[shared] * static_cast<Fraction>(s.digit_count + 1);
    Fraction low_rest;
    if (shared == 0) {
        if (__builtin_mul_overflow(power, static_cast<Fraction>(at.range.least), &low_rest) ||
            __builtin_add_overflow(low_rest, at.low_rest, &low_rest))
            return;
    } else {
        low_rest = at.low_rest + power * static_cast<Fraction>(at.range.least);
    }
    Fraction width = lower_power * static_cast<Fraction>(remaining - at.range.least) + margin;
    AddedDigits added;
    for (count = static_cast<std::int16_t>(at.range.least);; ++count) {
        ++s.nodes_visited[d];
        if (s.report_progress != nullptr && s.nodes_until_report-- == 0) {
            s.nodes_until_report = s.report_interval;
            s.report_progress(d);
        }
        const int free_places = remaining - count;
        added.count = 0;
        Fraction high_rest = low_rest + width;
        const bool high_fits =
            shared > 0 || (!__builtin_mul_overflow(lower_power, static_cast<Fraction>(free_places), &width) &&
                           !__builtin_add_overflow(width, margin, &width) &&
                           !__builtin_add_overflow(width, low_rest, &high_rest));
        const Subtree below = high_fits ? share_digits(low_rest, high_rest, at, free_places, d, added)
                                        : Subtree{{0, free_places}, 0, 0, low_rest};
        if (below.range.least <= below.range.most) descend_within(free_places, d - 1, below);
        for (int i = 0; i < added.count; ++i) --shown[added.digits[static_cast<std::size_t>(i)]];
        if (count >= at.range.most) break;
        if (shared == 0) {
            if (__builtin_add_overflow(low_rest, power, &low_rest)) break;
        } else {
            low_rest += power;
            width -= lower_power;
        }
    }
    count = no_count_yet;
}

}  // namespace

void descend(const DigitVector& partial, int remaining, int b) {
    SearchState& s = search_state;
    start_sum = &partial;
    start_level = b;
    std::fill(s.counts.begin(), s.counts.begin() + b, no_count_yet);
    shown = {};
    descend_within(remaining, b - 1, {{0, remaining}, 0, 0, fraction_of(partial)});
}
