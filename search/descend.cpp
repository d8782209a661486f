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
[[gnu::noinline]] void check_ones(int remaining, CountRange range) {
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

// How often each digit value shows among the leading digits shared by every total below a node.
using ShownCounts = std::array<std::int16_t, max_base>;

// One ShownCounts per level: a node that shares further digits writes them into its level's entry
// and hands that entry to the level below, so nothing needs taking back afterwards.
std::array<ShownCounts, max_base> shown_at_level;

// What a node hands to the level below it, which counts digit value d:
// - the counts of d still open;
// - the leading digits shared by every total of the subtree: how many there are, how often each
//   value shows among them, and how many of them have a value up to d, not counted above;
// - `open`, bit v set for every value v above d that a further shared digit may still take: one
//   that shows less often than counted;
// - what is left below the shared digits of the subtree's least total, which holds no copy of d
//   or any value below it, in L limbs.
template <int L>
struct Subtree {
    CountRange range;
    int shared;
    int uncounted;
    std::uint64_t open;
    const ShownCounts* shown;
    Limbs<L> low_rest;
};

// What every node of one level, which counts digit value d, starts from: the leading digits that
// the node above shares, how often d shows among them and how many show a value below d, and the
// values above d that a further shared digit may take.
struct Level {
    int d;
    int shared;
    int shown_d;
    int below;
    std::uint64_t below_d;
    std::uint64_t open_above;
    const ShownCounts* inherited;

    template <int L>
    Level(const Subtree<L>& at, int d)
        : d(d),
          shared(at.shared),
          shown_d((*at.shown)[static_cast<std::size_t>(d)]),
          below(at.uncounted - shown_d),
          below_d((std::uint64_t{1} << d) - 1),
          open_above(at.open),
          inherited(at.shown) {}
};

// The leading digits shared by every total below one node of level d, as they are taken one by
// one from the ends of an interval that holds all those totals.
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
class SharedDigits {
public:
    SharedDigits(const Level& level, int count, int free_places)
        : shown_(level.inherited),
          inherited_(level.inherited),
          d_(level.d),
          free_places_(free_places),
          shared_(level.shared),
          below_(level.below),
          below_d_(level.below_d),
          open_(level.open_above | (count > level.shown_d ? level.below_d + 1 : 0) |
                (level.below < free_places ? level.below_d : 0)) {}

    int shared() const { return shared_; }

    // Shows one more shared digit; returns false when the multiset cannot supply it.
    bool show(int v) {
        if ((open_here() >> v & 1) == 0) return false;
        const auto level = static_cast<std::size_t>(d_);
        if (shown_ == inherited_) {
            shown_at_level[level] = *inherited_;
            shown_ = &shown_at_level[level];
        }
        const int times = ++shown_at_level[level][static_cast<std::size_t>(v)];
        if (v >= d_) {
            if (times == search_state.counts[v]) open_ &= ~(std::uint64_t{1} << v);
        } else if (++below_ == free_places_) {
            open_ &= ~below_d_;
        }
        ++shared_;
        return true;
    }

    // Returns whether some value from low to high may be the next digit.
    bool any_open(int low, int high) const {
        return (open_here() >> low & ((std::uint64_t{2} << (high - low)) - 1)) != 0;
    }

    // Sets all of out but its low_rest to the subtree of the node.
    template <int L>
    void describe(Subtree<L>& out) const {
        const int lower_shown = (*shown_)[static_cast<std::size_t>(d_ - 1)];
        out.range = {lower_shown, free_places_ - (below_ - lower_shown)};
        out.shared = shared_;
        out.uncounted = below_;
        out.open = open_ & ~below_d_;
        out.shown = shown_;
    }

private:
    std::uint64_t open_here() const { return shared_ == 0 ? open_ & ~std::uint64_t{1} : open_; }

    const ShownCounts* shown_;
    const ShownCounts* inherited_;
    int d_;
    int free_places_;
    int shared_;
    int below_;
    std::uint64_t below_d_;
    // Bit v set for each value that a further shared digit may take.
    std::uint64_t open_;
};

// Takes digits off both exact ends, whose rests below the digits shared so far are below.low_rest
// and high_rest, for as long as they agree. Returns whether the node's totals may be narcissistic,
// and then sets `below` to the node's subtree.
template <int L>
bool share_exactly(SharedDigits& digits, Subtree<L>& below, Limbs<L> high_rest) {
    const SearchState& s = search_state;
    const auto base = static_cast<std::uint64_t>(s.base);
    while (digits.shared() < s.digit_count) {
        Limbs<L> low_below = below.low_rest;
        const auto low_digit = static_cast<int>(multiply(low_below, base));
        const auto high_digit = static_cast<int>(multiply(high_rest, base));
        if (low_digit != high_digit) {
            if (!digits.any_open(low_digit, high_digit)) return false;
            break;
        }
        if (!digits.show(low_digit)) return false;
        below.low_rest = low_below;
    }
    digits.describe(below);
    return true;
}

// Tells the progress display, once every report_interval nodes, the level at which the search
// stands.
void report_now(int d) {
    SearchState& s = search_state;
    ++s.nodes_visited[d];
    if (s.report_progress != nullptr && s.nodes_until_report-- == 0) {
        s.nodes_until_report = s.report_interval;
        s.report_progress(d);
    }
}

template <int L>
void descend_within(int remaining, int d, const Subtree<L>& at);

// The top levels, above the first shared digit, where a total may pass n digits: the ends are the
// totals themselves, low grows by d^n with each further copy of d, and once it passes 1 the total
// passes n digits, and so it would for any count above it. A high end past 1 lets every count
// through.
template <int L>
[[gnu::noinline]] void descend_unshared(int remaining, int d, const Subtree<L>& at) {
    SearchState& s = search_state;
    const Level level(at, d);
    const Limbs<L> power = leading_limbs<L>(s.power_fractions[d][0]);
    const Limbs<L> lower_power = leading_limbs<L>(s.power_fractions[d - 1][0]);
    const Limbs<L> margin = leading_limbs<L>(s.rounding_margins[0]);
    Limbs<L> low = power;
    if (multiply(low, static_cast<std::uint64_t>(at.range.least)) != 0 || add_to(low, at.low_rest)) return;
    std::int16_t& count = s.counts[d];
    for (count = static_cast<std::int16_t>(at.range.least);; ++count) {
        report_now(d);
        const int free_places = remaining - count;
        Limbs<L> high = lower_power;
        const bool high_fits =
            multiply(high, static_cast<std::uint64_t>(free_places)) == 0 && !add_to(high, margin) && !add_to(high, low);
        SharedDigits digits(level, count, free_places);
        Subtree<L> below;
        below.low_rest = low;
        bool open = true;
        if (high_fits) {
            open = share_exactly(digits, below, high);
        } else {
            digits.describe(below);
        }
        if (open && below.range.least <= below.range.most) descend_within(free_places, d - 1, below);
        if (count >= at.range.most || add_to(low, power)) break;
    }
    count = no_count_yet;
}

// The sums of one level below its shared digits, exact but for the rounding of the powers: the
// powers of d and d - 1, the margin that bounds the rounding, and the least total of its first
// count.
template <int L>
struct LevelSums {
    Limbs<L> power;
    Limbs<L> lower_power;
    Limbs<L> margin;
    Limbs<L> low;
    int least;

    // Sets rest to what is left of the least total of `count` below the shared digits and
    // `taken` further ones, which the first limbs have shown to be shared.
    void set_low_rest(Limbs<L>& rest, int count, int taken) const {
        rest = power;
        multiply(rest, static_cast<std::uint64_t>(count - least));
        add_to(rest, low);
        multiply(rest, search_state.base_powers[static_cast<std::size_t>(taken)]);
    }
};

// Takes the digits of a node from its exact ends, for where the first limbs cannot tell them.
// Returns whether the node's totals may be narcissistic, and then sets `below` to its subtree.
template <int L>
[[gnu::noinline]] bool share_from_exact_ends(const Level& level, const LevelSums<L>& sums, int count, int free_places,
                                             Subtree<L>& below) {
    SharedDigits digits(level, count, free_places);
    sums.set_low_rest(below.low_rest, count, 0);
    Limbs<L> high_rest = sums.lower_power;
    multiply(high_rest, static_cast<std::uint64_t>(free_places));
    add_to(high_rest, sums.margin);
    add_to(high_rest, below.low_rest);
    return share_exactly(digits, below, high_rest);
}

// Searches below a node as descend does, trying the counts of d in the range from least to most.
//
// low is the least total below each count, with every free place 0, and high passes the greatest,
// every free place d - 1: the start sum and each of the n places add a number rounded down by less
// than a unit of the last bit, so the margin of n + 1 units more bounds the rounding.
//
// Every node of the level lies within the node above it, so its totals share that node's leading
// digits, and its interval is narrower than one unit of the last of them: the rests of its ends
// below those digits are the ends times base^shared, modulo 1, without wrapping, and they grow by
// the rests of the steps. The first limbs of the rests, the low one rounded down and the high one
// up, hold every total between them, and rounding the steps the same ways keeps it so. Their
// digits come at one multiplication each; a high end that wraps round past 1, or digits that agree
// for longer than the first limb can tell, leave it to the exact ends.
template <int L>
void descend_within(int remaining, int d, const Subtree<L>& at) {
    SearchState& s = search_state;
    if (d == 1) {
        check_ones(remaining, at.range);
        return;
    }
    if (at.shared == 0) {
        descend_unshared(remaining, d, at);
        return;
    }
    const auto shared = static_cast<std::size_t>(at.shared);
    LevelSums<L> sums{leading_limbs<L>(s.power_fractions[d][shared]),
                      leading_limbs<L>(s.power_fractions[d - 1][shared]), leading_limbs<L>(s.rounding_margins[shared]),
                      {}, at.range.least};
    sums.low = sums.power;
    multiply(sums.low, static_cast<std::uint64_t>(at.range.least));
    add_to(sums.low, at.low_rest);
    Limbs<L> high_step = sums.power;
    subtract_from(high_step, sums.lower_power);

    const auto base = static_cast<std::uint64_t>(s.base);
    const int fast_limit = std::min(s.fast_digits, s.digit_count - at.shared);
    std::uint64_t low_top = sums.low.limb[0];
    std::uint64_t high_top = 0;
    const auto spread = static_cast<std::uint64_t>(remaining - at.range.least);
    bool tops_fit = !__builtin_mul_overflow(spread, sums.lower_power.limb[0] + 1, &high_top) &&
                    !__builtin_add_overflow(high_top, low_top, &high_top) &&
                    !__builtin_add_overflow(high_top, sums.margin.limb[0] + 2, &high_top);
    const std::uint64_t high_top_step = high_step.limb[0] + 1;
    tops_fit = tops_fit && high_top_step != 0;

    const Level level(at, d);
    for (int count = at.range.least;; ++count) {
        s.counts[d] = static_cast<std::int16_t>(count);
        report_now(d);
        const int free_places = remaining - count;
        SharedDigits digits(level, count, free_places);
        Subtree<L> below;
        bool open = false;
        bool exact = !tops_fit;
        if (tops_fit) {
            std::uint64_t low_digits = low_top;
            std::uint64_t high_digits = high_top;
            for (int taken = 0;; ++taken) {
                if (taken == fast_limit) {
                    exact = true;
                    break;
                }
                const auto low_digit = static_cast<int>(multiply(low_digits, base));
                const auto high_digit = static_cast<int>(multiply(high_digits, base));
                if (low_digit != high_digit) {
                    open = digits.any_open(low_digit, high_digit);
                    if (open) {
                        sums.set_low_rest(below.low_rest, count, taken);
                        digits.describe(below);
                    }
                    break;
                }
                if (!digits.show(low_digit)) break;
            }
        }
        if (exact) open = share_from_exact_ends(level, sums, count, free_places, below);
        if (open && below.range.least <= below.range.most) descend_within(free_places, d - 1, below);
        if (count >= at.range.most) break;
        low_top += sums.power.limb[0];
        tops_fit = tops_fit && !__builtin_add_overflow(high_top, high_top_step, &high_top);
    }
    s.counts[d] = no_count_yet;
}

// Starts the descent with fractions of L limbs.
template <int L>
void descend_in_limbs(const DigitVector& partial, int remaining, int b) {
    static constexpr ShownCounts none_shown{};
    Subtree<L> top{{0, remaining}, 0, 0, 0, &none_shown, leading_limbs<L>(fraction_of(partial))};
    descend_within(remaining, b - 1, top);
}

}  // namespace

void descend(const DigitVector& partial, int remaining, int b) {
    SearchState& s = search_state;
    start_sum = &partial;
    start_level = b;
    std::fill(s.counts.begin(), s.counts.begin() + b, no_count_yet);
    using Start = void (*)(const DigitVector&, int, int);
    static constexpr std::array<Start, max_limbs> starts = {
        descend_in_limbs<1>, descend_in_limbs<2>, descend_in_limbs<3>, descend_in_limbs<4>, descend_in_limbs<5>,
        descend_in_limbs<6>, descend_in_limbs<7>, descend_in_limbs<8>, descend_in_limbs<9>};
    starts[static_cast<std::size_t>(s.fraction_limbs - 1)](partial, remaining, b);
}
