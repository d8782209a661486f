// The pruned descent: the counts of the digit values from the highest down, one level each, every
// node cut by the leading digits that all totals below it share.
#include "search/descent/descend.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "search/audit/ends_seen.hpp"
#include "search/descent/last_level.hpp"
#include "search/descent/shared_digits.hpp"
#include "search/fraction.hpp"

namespace {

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

    LevelSums(const DigitCountTables& tables, const Subtree<L>& at, int d)
        : power(tables.power_fractions[d][static_cast<std::size_t>(at.shared)]),
          lower_power(tables.power_fractions[d - 1][static_cast<std::size_t>(at.shared)]),
          margin(tables.rounding_margins[static_cast<std::size_t>(at.shared)]),
          low(at.low_rest),
          least(at.range.least) {}

    // Sets rest to what is left of the least total of `count` below the digits that `digits` has
    // shown, with the powers of the values that the digits shown beyond the level's force on free
    // places.
    void set_low_rest(const DigitCountTables& tables, const SearchWalk& walk, Limbs<L>& rest, int count,
                      int taken, const SharedDigits& digits) const {
        rest = low;
        if (count > least) {
            Limbs<L> copies = leading_limbs<L>(power);
            multiply(copies, static_cast<std::uint64_t>(count - least));
            add_to(rest, copies);
        }
        if (taken == 0) return;
        const auto depth = static_cast<std::size_t>(digits.shared());
        multiply(rest, tables.base_powers[static_cast<std::size_t>(taken)]);
        for (int i = 0; i < digits.forced_count(); ++i)
            add_to(rest, leading_limbs<L>(tables.power_fractions[digits.forced(walk, i)][depth]));
    }

    // The first limb of what set_low_rest sets, for a subtree that is listed, which reads no more:
    // from the first two limbs of the sums, and the first limbs of the forced powers. It lacks
    // less than a unit of the second limb for each copy of the power and for low; times
    // base^taken, at most 2^56 / base, under 2 units of the first limb with the unit cut off
    // below it; and a carry for each forced power, and one for the rest.
    std::uint64_t first_limb_of_low_rest(const DigitCountTables& tables, const SearchWalk& walk, int count,
                                         int taken, const SharedDigits& digits, int& lacks) const {
        static_assert(L >= 2);
        DoubleWord rest = DoubleWord{low.limb[0]} << 64 | low.limb[1];
        if (count > least)
            rest +=
                static_cast<DoubleWord>(count - least) * (DoubleWord{power.limb[0]} << 64 | power.limb[1]);
        lacks = digits.forced_count() + 4;
        if (taken == 0) return static_cast<std::uint64_t>(rest >> 64);
        const std::uint64_t factor = tables.base_powers[static_cast<std::size_t>(taken)];
        std::uint64_t first = static_cast<std::uint64_t>(rest >> 64) * factor +
                              static_cast<std::uint64_t>(
                                  (static_cast<DoubleWord>(static_cast<std::uint64_t>(rest)) * factor) >> 64);
        const auto depth = static_cast<std::size_t>(digits.shared());
        for (int i = 0; i < digits.forced_count(); ++i)
            first += tables.power_fractions[digits.forced(walk, i)][depth].limb[0];
        return first;
    }
};

// How the descent runs: as the search runs it, with its first limbs audited at every node, into
// one window of a level's subtrees only, or marking its listings. Only the window may pass a
// subtree by.
struct WholeDescent {};

constexpr bool enters(WholeDescent, int, int) { return true; }
constexpr bool enters(FirstLimbAudit*, int, int) { return true; }
constexpr bool enters(ListingMark*, int, int) { return true; }
bool enters(SubtreeWindow* window, int level, int places) { return window->enters(level, places); }

// Whether a subtree of the level of d with few spare places may be listed directly. An audit lists
// as the search does, and audits the listing too.
constexpr bool lists(WholeDescent, int) { return true; }
constexpr bool lists(FirstLimbAudit*, int) { return true; }
constexpr bool lists(ListingMark*, int) { return true; }
bool lists(const SubtreeWindow* window, int d) { return window->lists(d); }

// Whether a descent lists the subtrees with few spare places, whose spare values it takes by their
// power residues. Keeping the residues costs a few instructions at every node, which only the
// digit counts whose residues spread win back; the others are searched by a descent without it.
template <bool Lists>
struct ResidueCuts {
    static constexpr bool lists = Lists;
};

template <int L, typename Mode, typename Cuts>
void descend_within(const DigitCountTables& tables, SearchWalk& walk, Mode mode, Cuts cuts, int remaining,
                    int d, const Subtree<L>& at);
template <int L, typename Mode, typename Cuts>
void descend_unshared(const DigitCountTables& tables, SearchWalk& walk, Mode mode, Cuts cuts, int remaining,
                      int d, const Subtree<L>& at);

// The residue of a subtree's counts above its level and of its shown values, below base - 1.
template <int L>
int subtree_residue(const DigitCountTables& tables, const Subtree<L>& at) {
    const int residue = at.residue + at.shown_residue;
    return residue >= tables.base - 1 ? residue - (tables.base - 1) : residue;
}

// Whether the subtree `at` of the level of d, with `spare` places beyond those its shared digits
// force, is listed: with few enough places, and with the most only where its residue's list is
// short.
template <typename Mode, typename Cuts, int L>
bool listed(const DigitCountTables& tables, Mode mode, int spare, int d, const Subtree<L>& at) {
    if (!Cuts::lists || spare > tables.listed_spare_places || !lists(mode, d)) return false;
    return spare < tables.listed_spare_places ||
           (tables.listed_residues[static_cast<std::size_t>(d)] >> subtree_residue(tables, at) & 1) != 0;
}

// Searches a subtree whose top level counts d: the ones and zeros directly at the level of 1, the
// few multisets of a subtree with few spare places listed, the rest descended. Deciding here, in
// the node above, spares a listed subtree the entry of a descent.
template <int L, typename Mode, typename Cuts>
[[gnu::always_inline]] inline void search_subtree(const DigitCountTables& tables, SearchWalk& walk, Mode mode,
                                                  Cuts cuts, int remaining, int d, const Subtree<L>& at) {
    if (d == 1) {
        check_ones(tables, walk, remaining, at.range.least, at.range.most);
    } else if (listed<Mode, Cuts>(tables, mode, remaining - at.uncounted, d, at)) {
        ++walk.listings;
        if constexpr (std::is_same_v<Mode, FirstLimbAudit*>) {
            check_spare_places(tables, walk, remaining - at.uncounted, d, *at.shown, at.shared,
                               at.low_rest.limb[0], L >= 3 ? at.rest_lacks : 0, subtree_residue(tables, at),
                               at.open, *mode);
        } else {
            if constexpr (std::is_same_v<Mode, ListingMark*>) mode->listing = 1;
            check_spare_places(tables, walk, remaining - at.uncounted, d, *at.shown, at.shared,
                               at.low_rest.limb[0], L >= 3 ? at.rest_lacks : 0, subtree_residue(tables, at),
                               at.open);
            if constexpr (std::is_same_v<Mode, ListingMark*>) mode->listing = 0;
        }
    } else if (at.shared == 0) {
        descend_unshared(tables, walk, mode, cuts, remaining, d, at);
    } else {
        descend_within(tables, walk, mode, cuts, remaining, d, at);
    }
}

// A narcissistic multiset's power residues add up to 0 mod base - 1. The residue of an entry of
// the level of d: that of the counts above d and of its `remaining` places as copies of d, from
// which each node's free places then take their copies of d back.
int entry_residue(const DigitCountTables& tables, int residue_above, int remaining, int d) {
    const int residue =
        residue_above +
        tables.residue_multiples[static_cast<std::size_t>(d)][static_cast<std::size_t>(remaining)];
    return residue >= tables.base - 1 ? residue - (tables.base - 1) : residue;
}

// The residue of the counts from d up of a node with `free_places` free places.
int counted_residue(const DigitCountTables& tables, int entry_residue, int free_places, int d) {
    const int residue =
        entry_residue -
        tables.residue_multiples[static_cast<std::size_t>(d)][static_cast<std::size_t>(free_places)];
    return residue < 0 ? residue + (tables.base - 1) : residue;
}

// The residue of the shown values below d of a node's subtree, mod base - 1: those that the level
// inherits, `inherited`, and those of the `forced` free places that its own shared digits took.
int shown_residue(const DigitCountTables& tables, const SearchWalk& walk, int inherited, int forced, int d) {
    const auto& values = walk.forced_at_level[static_cast<std::size_t>(d)];
    for (std::size_t i = 0; i < static_cast<std::size_t>(forced); ++i) {
        inherited += tables.power_residues[static_cast<std::size_t>(values[i])];
        if (inherited >= tables.base - 1) inherited -= tables.base - 1;
    }
    return inherited;
}

// Counts a node of level d, and tells the progress hook, once every report_interval nodes, the
// level at which the search stands.
void count_node(SearchWalk& walk, int d) {
    ++walk.nodes_visited[static_cast<std::size_t>(d)];
    if (walk.progress && walk.nodes_until_report-- == 0) {
        walk.nodes_until_report = walk.report_interval;
        walk.progress(d);
    }
}

// The top levels, above the first shared digit, where a total may pass n digits: the ends are the
// totals themselves, low grows by d^n with each further copy of d, and once it passes 1 the total
// passes n digits, and so it would for any count above it. A high end past 1 lets every count
// through.
template <int L, typename Mode, typename Cuts>
[[gnu::noinline]] void descend_unshared(const DigitCountTables& tables, SearchWalk& walk, Mode mode,
                                        Cuts cuts, int remaining, int d, const Subtree<L>& at) {
    const Level level(at, d);
    const Limbs<L> power = leading_limbs<L>(tables.power_fractions[d][0]);
    const Limbs<L> lower_power = leading_limbs<L>(tables.power_fractions[d - 1][0]);
    const Limbs<L> margin = leading_limbs<L>(tables.rounding_margins[0]);
    // Above the first shared digit nothing shows, so no copy is counted in advance.
    assert(at.range.least == 0);
    Limbs<L> low = at.low_rest;
    const int residue = Cuts::lists ? entry_residue(tables, at.residue, remaining, d) : 0;
    std::int16_t& count = walk.counts[static_cast<std::size_t>(d)];
    for (count = static_cast<std::int16_t>(at.range.least);; ++count) {
        count_node(walk, d);
        const int free_places = remaining - count;
        Limbs<L> high = lower_power;
        const bool high_fits = multiply(high, static_cast<std::uint64_t>(free_places)) == 0 &&
                               !add_to(high, margin) && !add_to(high, low);
        SharedDigits digits(level, count, free_places);
        Subtree<L> child;
        child.low_rest = low;
        bool passes = true;
        if (high_fits) {
            passes = share_exactly(tables, walk, digits, child, high) == Sharing::open;
        } else {
            digits.describe(child);
        }
        if (passes && child.range.least <= child.range.most && enters(mode, d - 1, free_places)) {
            if (Cuts::lists) {
                if constexpr (L >= 3) child.rest_lacks = 0;
                child.residue = counted_residue(tables, residue, free_places, d);
                // Above the first shared digit nothing shows, so the shown values are those forced here.
                child.shown_residue = shown_residue(tables, walk, 0, child.uncounted, d);
            }
            search_subtree(tables, walk, mode, cuts, free_places, d - 1, child);
        }
        if (count >= at.range.most || add_to(low, power)) break;
    }
    count = no_count_yet;
}

// Takes the digits of a node from its exact ends, for where the first limbs cannot tell them.
// Returns whether the node's totals may be narcissistic, and then sets `child` to its subtree.
template <int L, typename Watch = NoWatch>
[[gnu::noinline]] Sharing share_from_exact_ends(const DigitCountTables& tables, SearchWalk& walk,
                                                const Level& level, const LevelSums<L>& sums, int count,
                                                int free_places, Subtree<L>& child, Watch watch = {}) {
    SharedDigits digits(level, count, free_places);
    sums.set_low_rest(tables, walk, child.low_rest, count, 0, digits);
    Limbs<L> high_rest = leading_limbs<L>(sums.lower_power);
    multiply(high_rest, static_cast<std::uint64_t>(free_places - level.places_taken));
    add_to(high_rest, leading_limbs<L>(sums.margin));
    add_to(high_rest, child.low_rest);
    return share_exactly(tables, walk, digits, child, high_rest, watch);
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
// the rests of the steps. Their first limbs, low_top rounded down and high_top up, hold every
// total between them, and rounding the steps the same ways keeps it so: share_by_first_limbs
// reads the node's digits from them. A high end that wraps round past 1 leaves that count and all
// above it to the exact ends.
template <int L, typename Mode, typename Cuts>
void descend_within(const DigitCountTables& tables, SearchWalk& walk, Mode mode, Cuts cuts, int remaining,
                    int d, const Subtree<L>& at) {
    const Level level(at, d);
    const LevelSums<L> sums(tables, at, d);
    std::uint64_t low_top = sums.low.limb[0];
    std::uint64_t high_top = 0;
    const auto spread = static_cast<std::uint64_t>(remaining - at.range.least - level.places_taken);
    bool tops_fit = !__builtin_mul_overflow(spread, sums.lower_power.limb[0] + 1, &high_top) &&
                    !__builtin_add_overflow(high_top, low_top, &high_top) &&
                    !__builtin_add_overflow(high_top, sums.margin.limb[0] + 2, &high_top);
    const std::uint64_t high_top_step = leading_limb_of_difference<L>(sums.power, sums.lower_power) + 1;
    tops_fit = tops_fit && high_top_step != 0;
    const int fast_limit = std::min(tables.fast_digits, tables.digit_count - at.shared);
    const auto base = static_cast<std::uint64_t>(tables.base);
    const int residue = Cuts::lists ? entry_residue(tables, at.residue, remaining, d) : 0;
    // The shown values below d that the level inherits: its own shown copies of d are counted.
    int inherited_residue = 0;
    if (Cuts::lists) {
        inherited_residue =
            at.shown_residue -
            tables.residue_multiples[static_cast<std::size_t>(d)][static_cast<std::size_t>(level.shown_d)];
        if (inherited_residue < 0) inherited_residue += tables.base - 1;
    }
    for (int count = at.range.least;; ++count) {
        walk.counts[static_cast<std::size_t>(d)] = static_cast<std::int16_t>(count);
        count_node(walk, d);
        const int free_places = remaining - count;
        Subtree<L> child;
        Sharing sharing = Sharing::exact_needed;
        if (tops_fit) {
            if constexpr (std::is_same_v<Mode, FirstLimbAudit*>)
                audit_first_limbs(tables, walk, *mode, level, sums, low_top, high_top, count, free_places,
                                  fast_limit);
            SharedDigits digits(level, count, free_places);
            sharing = share_by_first_limbs(tables, base, walk, digits, low_top, high_top, fast_limit);
            if (sharing == Sharing::open) {
                const int taken = digits.shared() - at.shared;
                if constexpr (Cuts::lists) {
                    // The ones and zeros read no rest, and a listed subtree only its first limb.
                    digits.describe(child);
                    bool first_limb_only = false;
                    if constexpr (L >= 3) {
                        const int spare = free_places - child.uncounted;
                        if (d - 1 > 1 && spare <= tables.listed_spare_places && lists(mode, d - 1)) {
                            first_limb_only = spare < tables.listed_spare_places;
                            if (!first_limb_only) {
                                int residue_of_child = counted_residue(tables, residue, free_places, d) +
                                                       shown_residue(tables, walk, inherited_residue,
                                                                     child.uncounted - level.places_taken, d);
                                if (residue_of_child >= tables.base - 1) residue_of_child -= tables.base - 1;
                                first_limb_only = (tables.listed_residues[static_cast<std::size_t>(d - 1)] >>
                                                       residue_of_child &
                                                   1) != 0;
                            }
                        }
                        if (first_limb_only)
                            child.low_rest.limb[0] = sums.first_limb_of_low_rest(tables, walk, count, taken,
                                                                                 digits, child.rest_lacks);
                    }
                    if (d - 1 > 1 && !first_limb_only)
                        sums.set_low_rest(tables, walk, child.low_rest, count, taken, digits);
                } else {
                    sums.set_low_rest(tables, walk, child.low_rest, count, taken, digits);
                    digits.describe(child);
                }
            }
        }
        if (sharing == Sharing::exact_needed) {
            sharing = share_from_exact_ends(tables, walk, level, sums, count, free_places, child);
            if constexpr (Cuts::lists && L >= 3) child.rest_lacks = 0;
        }
        if (sharing == Sharing::open && child.range.least <= child.range.most &&
            enters(mode, d - 1, free_places)) {
            if (Cuts::lists) {
                child.residue = counted_residue(tables, residue, free_places, d);
                child.shown_residue =
                    shown_residue(tables, walk, inherited_residue, child.uncounted - level.places_taken, d);
            }
            search_subtree(tables, walk, mode, cuts, free_places, d - 1, child);
        }
        if (count >= at.range.most) break;
        low_top += sums.power.limb[0];
        tops_fit = tops_fit && !__builtin_add_overflow(high_top, high_top_step, &high_top);
    }
    walk.counts[static_cast<std::size_t>(d)] = no_count_yet;
}

// Returns whether high_top, in units of the last bit of a first limb, is at least the node's exact
// high end, whole and not only its first limb as EndsSeen compares them, and keeps in audit the
// least room it leaves. A first limb rounded up one unit too little may still reach the exact
// first limb, but falls short of the exact end that it was to round up.
template <int L>
bool holds_exact_high_end(const DigitCountTables& tables, const SearchWalk& walk, FirstLimbAudit& audit,
                          const Level& level, const LevelSums<L>& sums, std::uint64_t high_top, int count,
                          int free_places) {
    const SharedDigits digits(level, count, free_places);
    Limbs<L> high;
    sums.set_low_rest(tables, walk, high, count, 0, digits);
    Limbs<L> spread = leading_limbs<L>(sums.lower_power);
    // An exact end that passes 1 is beyond every first limb.
    if (multiply(spread, static_cast<std::uint64_t>(free_places - level.places_taken)) != 0 ||
        add_to(high, spread) || add_to(high, leading_limbs<L>(sums.margin)))
        return false;
    // The room to a double's precision: the limbs after the second add too little to show.
    double room = high_top >= high.limb[0] ? static_cast<double>(high_top - high.limb[0])
                                           : -static_cast<double>(high.limb[0] - high_top);
    if constexpr (L > 1) room -= std::ldexp(static_cast<double>(high.limb[1]), -64);
    audit.high_end_room = std::min(audit.high_end_room, room);
    const bool whole =
        std::all_of(high.limb.begin() + 1, high.limb.end(), [](std::uint64_t v) { return v == 0; });
    return high_top > high.limb[0] || (high_top == high.limb[0] && whole);
}

// Reads the node's digits from the exact ends and then from the first limbs, before the search
// reads them: both write the level's shown counts, which the search's own reading then sets anew.
template <int L>
void audit_first_limbs(const DigitCountTables& tables, SearchWalk& walk, FirstLimbAudit& audit,
                       const Level& level, const LevelSums<L>& sums, std::uint64_t low_top,
                       std::uint64_t high_top, int count, int free_places, int fast_limit) {
    EndsSeen exact;
    Subtree<L> scratch;
    const bool exact_cut = share_from_exact_ends(tables, walk, level, sums, count, free_places, scratch,
                                                 std::ref(exact)) == Sharing::cut;
    EndsSeen fast;
    SharedDigits digits(level, count, free_places);
    const Sharing sharing = share_by_first_limbs(tables, static_cast<std::uint64_t>(tables.base), walk,
                                                 digits, low_top, high_top, fast_limit, std::ref(fast));
    ++audit.nodes;
    if (digits.forced_count() > 0) ++audit.nodes_forcing;
    // The first limbs of a level's sums lose less than a unit each, and the ends add up fewer
    // than 2 * (count + free_places) + 4 of them.
    const auto slack = static_cast<std::uint64_t>(2 * (count + free_places) + 8);
    const bool high_end_held =
        holds_exact_high_end(tables, walk, audit, level, sums, high_top, count, free_places);
    if (!fast.held(exact, static_cast<std::uint64_t>(tables.base), slack) ||
        (sharing == Sharing::cut && !exact_cut) || !high_end_held)
        ++audit.disagreements;
}

// Starts the descent with fractions of L limbs.
template <int L, typename Mode, typename Cuts>
void descend_in_limbs(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                      int remaining, int b, Mode mode, Cuts cuts) {
    static constexpr ShownCounts none_shown{};
    // The digit values counted above the top level may show as often as counted.
    // A number leaves the same remainder mod base - 1 as its digit sum, so the residues of the
    // counts from b up are those of the partial sum less the digit values they count.
    const int n = tables.digit_count;
    int residue = 0;
    for (int i = 1; i <= n; ++i) residue += partial[static_cast<std::size_t>(i)];
    std::uint64_t open = 0;
    for (int v = b; v < tables.base; ++v) {
        const int count = walk.counts[static_cast<std::size_t>(v)];
        if (count > 0) open |= std::uint64_t{1} << v;
        residue -= count * v;
    }
    residue %= tables.base - 1;
    if (residue < 0) residue += tables.base - 1;
    Subtree<L> top{{0, remaining},
                   0,
                   0,
                   open,
                   &none_shown,
                   residue,
                   0,
                   leading_limbs<L>(fraction_of(tables, partial)),
                   0};
    if (enters(mode, b - 1, remaining)) search_subtree(tables, walk, mode, cuts, remaining, b - 1, top);
}

// Starts the descent with fractions of as many limbs as the tables use, L or more: one of the
// compiled limb counts.
template <int L, typename Mode, typename Cuts>
void descend_in_limbs_from(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                           int remaining, int b, Mode mode, Cuts cuts) {
    if constexpr (L < max_limbs) {
        if (tables.fraction_limbs > L) {
            descend_in_limbs_from<next_compiled_limbs(L)>(tables, walk, partial, remaining, b, mode, cuts);
            return;
        }
    }
    descend_in_limbs<L>(tables, walk, partial, remaining, b, mode, cuts);
}

template <typename Mode>
void descend_from(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial, int remaining,
                  int b, Mode mode) {
    walk.start_sum = &partial;
    walk.start_level = b;
    std::fill(walk.counts.begin(), walk.counts.begin() + b, no_count_yet);
    if (tables.lists_spare_places) {
        descend_in_limbs_from<1>(tables, walk, partial, remaining, b, mode, ResidueCuts<true>{});
    } else {
        descend_in_limbs_from<1>(tables, walk, partial, remaining, b, mode, ResidueCuts<false>{});
    }
}

}  // namespace

void descend(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial, int remaining,
             int b) {
    descend_from(tables, walk, partial, remaining, b, WholeDescent{});
}

void descend_auditing_first_limbs(const DigitCountTables& tables, SearchWalk& walk,
                                  const DigitVector& partial, int remaining, int b, FirstLimbAudit& audit) {
    descend_from(tables, walk, partial, remaining, b, &audit);
}

void descend_window(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                    int remaining, int b, SubtreeWindow& window) {
    descend_from(tables, walk, partial, remaining, b, &window);
}

void descend_marking_listings(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                              int remaining, int b, ListingMark& mark) {
    descend_from(tables, walk, partial, remaining, b, &mark);
}
