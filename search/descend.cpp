// The pruned descent: the counts of the digit values from the highest down, one level each, every
// node cut by the leading digits that all totals below it share.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "search/fraction.hpp"
#include "search/last_level.hpp"
#include "search/search_state.hpp"
#include "search/shared_digits.hpp"

namespace {

// The partial sum that descend was started from.
const DigitVector* start_sum = nullptr;
// The digit value one above the top level: the powers of the digit values from it up are in
// start_sum.
int start_level = 0;

// What counts[v] holds while the descent stands above the level of v.
constexpr std::int16_t no_count_yet = INT16_MAX;

// Counts a node of level d, and tells the progress display, once every report_interval nodes,
// the level at which the search stands.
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
    // Above the first shared digit nothing shows, so no copy is counted in advance.
    assert(at.range.least == 0);
    Limbs<L> low = at.low_rest;
    std::int16_t& count = s.counts[d];
    for (count = static_cast<std::int16_t>(at.range.least);; ++count) {
        report_now(d);
        const int free_places = remaining - count;
        Limbs<L> high = lower_power;
        const bool high_fits = multiply(high, static_cast<std::uint64_t>(free_places)) == 0 &&
                               !add_to(high, margin) && !add_to(high, low);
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
    const Fraction& power;
    const Fraction& lower_power;
    const Fraction& margin;
    Limbs<L> low;
    int least;

    // Sets rest to what is left of the least total of `count` below the shared digits and
    // `taken` further ones, which the first limbs have shown to be shared, with the powers of the
    // values that those digits force on free places.
    void set_low_rest(Limbs<L>& rest, int count, int taken, const SharedDigits& digits) const {
        rest = low;
        if (count > least) {
            Limbs<L> copies = leading_limbs<L>(power);
            multiply(copies, static_cast<std::uint64_t>(count - least));
            add_to(rest, copies);
        }
        if (taken == 0) return;
        const auto depth = static_cast<std::size_t>(digits.shared());
        multiply(rest, search_state.base_powers[static_cast<std::size_t>(taken)]);
        for (int i = 0; i < digits.forced_count(); ++i)
            add_to(rest, leading_limbs<L>(search_state.power_fractions[digits.forced(i)][depth]));
    }
};

// Takes the digits of a node from its exact ends, for where the first limbs cannot tell them.
// Returns whether the node's totals may be narcissistic, and then sets `below` to its subtree.
template <int L>
[[gnu::noinline]] bool share_from_exact_ends(const Level& level, const LevelSums<L>& sums, int count,
                                             int free_places, Subtree<L>& below) {
    SharedDigits digits(level, count, free_places);
    sums.set_low_rest(below.low_rest, count, 0, digits);
    Limbs<L> high_rest = leading_limbs<L>(sums.lower_power);
    multiply(high_rest, static_cast<std::uint64_t>(free_places - level.below));
    add_to(high_rest, leading_limbs<L>(sums.margin));
    add_to(high_rest, below.low_rest);
    return share_exactly(digits, below, high_rest);
}

// Searches below a node as descend does, trying the counts of d in the range from least to most.
//
// low is the least total below each count that may be narcissistic and high passes the greatest:
// the free places that shared digits below d force hold those values, and the others 0 for low
// and d - 1 for high. A total whose multiset lacks a shared digit cannot be narcissistic, so no
// other total matters. The start sum and each of the n places add a number rounded down by less
// than a unit of the last bit, so the margin of n + 1 units more bounds the rounding. The level
// above has put the copies of d and the values below it that its shared digits force into
// at.low_rest already.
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
        check_ones(*start_sum, start_level, remaining, at.range.least, at.range.most);
        return;
    }
    if (at.shared == 0) {
        descend_unshared(remaining, d, at);
        return;
    }
    const auto shared = static_cast<std::size_t>(at.shared);
    const Level level(at, d);
    const LevelSums<L> sums{s.power_fractions[d][shared], s.power_fractions[d - 1][shared],
                            s.rounding_margins[shared], at.low_rest, at.range.least};

    const auto base = static_cast<std::uint64_t>(s.base);
    const int fast_limit = std::min(s.fast_digits, s.digit_count - at.shared);
    std::uint64_t low_top = sums.low.limb[0];
    std::uint64_t high_top = 0;
    const auto spread = static_cast<std::uint64_t>(remaining - at.range.least - level.below);
    bool tops_fit = !__builtin_mul_overflow(spread, sums.lower_power.limb[0] + 1, &high_top) &&
                    !__builtin_add_overflow(high_top, low_top, &high_top) &&
                    !__builtin_add_overflow(high_top, sums.margin.limb[0] + 2, &high_top);
    const std::uint64_t high_top_step = leading_limb_of_difference<L>(sums.power, sums.lower_power) + 1;
    tops_fit = tops_fit && high_top_step != 0;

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
                        sums.set_low_rest(below.low_rest, count, taken, digits);
                        digits.describe(below);
                    }
                    break;
                }
                if (!digits.show(low_digit)) break;
                if (digits.forces(low_digit)) {
                    // One free place is this value, no longer up to d - 1: both ends move by its
                    // power, the high one less the power of d - 1, each rounded outward.
                    const auto depth = static_cast<std::size_t>(at.shared + taken + 1);
                    const std::uint64_t forced = s.power_fractions[low_digit][depth].limb[0];
                    const std::uint64_t lower = s.power_fractions[d - 1][depth].limb[0];
                    low_digits += forced;
                    if (__builtin_add_overflow(high_digits, forced + 1, &high_digits) ||
                        high_digits < lower) {
                        exact = true;
                        break;
                    }
                    high_digits -= lower;
                }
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
    // The digit values counted above the top level may show as often as counted.
    std::uint64_t open = 0;
    for (int v = b; v < search_state.base; ++v) {
        if (search_state.counts[v] > 0) open |= std::uint64_t{1} << v;
    }
    Subtree<L> top{{0, remaining}, 0, 0, open, &none_shown, leading_limbs<L>(fraction_of(partial))};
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
        descend_in_limbs<1>, descend_in_limbs<2>, descend_in_limbs<3>,
        descend_in_limbs<4>, descend_in_limbs<5>, descend_in_limbs<6>,
        descend_in_limbs<7>, descend_in_limbs<8>, descend_in_limbs<9>};
    starts[static_cast<std::size_t>(s.fraction_limbs - 1)](partial, remaining, b);
}
