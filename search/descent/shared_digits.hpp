// The leading digits that every total below a node of the descent shares, as they are taken off
// the two ends of an interval holding all those totals, and the cut they make: once from the
// exact ends, and fast from their first limbs.
#pragma once

#include <array>
#include <cstdint>

#include "search/fraction.hpp"
#include "search/tables.hpp"
#include "search/walk.hpp"

// The counts of one digit value that a subtree still allows.
struct CountRange {
    int least;
    int most;
};

// What a node hands to the level below it, which counts digit value d:
// - the counts of d still open;
// - the leading digits shared by every total of the subtree: how many there are, how often each
//   value shows among them, and how many of them have a value up to d, not counted above;
// - `open`, bit v set for every value v above d that a further shared digit may still take: one
//   that shows less often than counted;
// - the sum of the power residues of the values above d, mod base - 1, and that of the shown
//   values up to d, which the listing of its few spare places adds;
// - what is left below the shared digits of the subtree's least total, which holds no copy of d
//   or any value below it, in L limbs; of a subtree that is listed, only its first limb, which may
//   lack up to `rest_lacks` units of the exact one's.
template <int L>
struct Subtree {
    CountRange range;
    int shared;
    int uncounted;
    std::uint64_t open;
    const ShownCounts* shown;
    int residue;
    int shown_residue;
    Limbs<L> low_rest;
    int rest_lacks;
};

// What every node of one level, which counts digit value d, starts from: the leading digits that
// the node above shares, how often d shows among them and how many free places the shared values
// below d take, and the values above d that a further shared digit may take.
struct Level {
    int d;
    int shared;
    int shown_d;
    int places_taken;
    // Bit v set for each value v below d.
    std::uint64_t values_below_d;
    std::uint64_t open_above;
    const ShownCounts* inherited;

    template <int L>
    Level(const Subtree<L>& at, int d)
        : d(d),
          shared(at.shared),
          shown_d((*at.shown)[static_cast<std::size_t>(d)]),
          places_taken(at.uncounted - shown_d),
          values_below_d((std::uint64_t{1} << d) - 1),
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
// shared digit values leave. A shared value below d fixes one free place: the ends move by its
// power, the high one less that of d - 1, and the narrower interval may share further digits.
// Taking a digit rounds nothing, so the digits of the ends are exact; ends rounded outward only
// share fewer digits.
//
// The counts shown are written into walk.shown_at_level[d], the forced values into
// walk.forced_at_level[d], the walk passed to the calls that need it; kept out of this object,
// they leave it small enough for registers.
class SharedDigits {
  public:
    SharedDigits(const Level& level, int count, int free_places)
        : shown_(level.inherited),
          inherited_(level.inherited),
          d_(level.d),
          free_places_(free_places),
          shared_(level.shared),
          places_taken_(level.places_taken),
          values_below_d_(level.values_below_d),
          open_(level.open_above | (count > level.shown_d ? level.values_below_d + 1 : 0) |
                (level.places_taken < free_places ? level.values_below_d : 0)) {}

    int shared() const { return shared_; }
    int level() const { return d_; }

    // Shows one more shared digit; returns false when the multiset cannot supply it.
    bool show(SearchWalk& walk, int v) {
        if ((open_here() >> v & 1) == 0) return false;
        const auto level = static_cast<std::size_t>(d_);
        ShownCounts& own = walk.shown_at_level[level];
        if (shown_ == inherited_) {
            own = *inherited_;
            shown_ = &own;
        }
        const int times = ++own[static_cast<std::size_t>(v)];
        // Whether a value closes depends on the node's digits, which no branch can foresee.
        if (v >= d_) {
            open_ &= ~(std::uint64_t{times == walk.counts[static_cast<std::size_t>(v)]} << v);
        } else {
            walk.forced_at_level[level][static_cast<std::size_t>(forced_count_++)] = v;
            ++places_taken_;
            open_ &= ~(values_below_d_ & (0 - std::uint64_t{places_taken_ == free_places_}));
        }
        ++shared_;
        return true;
    }

    // Returns whether v, the value of a shared digit, takes one of the free places.
    bool forces(int v) const { return v < d_; }

    // The values of the shared digits taken here that take free places.
    int forced_count() const { return forced_count_; }
    int forced(const SearchWalk& walk, int i) const {
        return walk.forced_at_level[static_cast<std::size_t>(d_)][static_cast<std::size_t>(i)];
    }

    // Returns whether some value from low to high may be the next digit.
    bool any_open(int low, int high) const {
        return (open_here() >> low & ((std::uint64_t{2} << (high - low)) - 1)) != 0;
    }

    // Sets all of out but its low_rest to the subtree of the node.
    template <int L>
    void describe(Subtree<L>& out) const {
        const int lower_shown = (*shown_)[static_cast<std::size_t>(d_ - 1)];
        out.range = {lower_shown, free_places_ - (places_taken_ - lower_shown)};
        out.shared = shared_;
        out.uncounted = places_taken_;
        out.open = open_ & ~values_below_d_;
        out.shown = shown_;
    }

  private:
    std::uint64_t open_here() const { return shared_ == 0 ? open_ & ~std::uint64_t{1} : open_; }

    const ShownCounts* shown_;
    const ShownCounts* inherited_;
    int forced_count_ = 0;
    int d_;
    int free_places_;
    int shared_;
    int places_taken_;
    std::uint64_t values_below_d_;
    // Bit v set for each value that a further shared digit may take.
    std::uint64_t open_;
};

// How taking digits off a node's ends ended.
enum class Sharing {
    // No total below the node can be narcissistic.
    cut,
    // The ends differ in a digit that some open value lies between: the node passes.
    open,
    // The ends at hand cannot tell the next digits: take them from the exact ends.
    exact_needed,
};

// Sees, at each place where the two ends are compared, the first limbs of their rests before the
// place and the digits they give there; the search sees none.
struct NoWatch {
    void operator()(std::uint64_t, std::uint64_t, int, int) const {}
};

// Takes digits off both exact ends, whose rests below the digits shared so far are
// child.low_rest and high_rest, for as long as they agree. Returns whether the node's totals may
// be narcissistic (never exact_needed), and then sets `child` to the node's subtree.
template <int L, typename Watch = NoWatch>
[[gnu::always_inline]] inline Sharing share_exactly(const DigitCountTables& tables, SearchWalk& walk,
                                                    SharedDigits& digits, Subtree<L>& child,
                                                    Limbs<L> high_rest, Watch watch = {}) {
    const auto base = static_cast<std::uint64_t>(tables.base);
    while (digits.shared() < tables.digit_count) {
        Limbs<L> next_low_rest = child.low_rest;
        const std::uint64_t low_top = next_low_rest.limb[0];
        const std::uint64_t high_top = high_rest.limb[0];
        const auto low_digit = static_cast<int>(multiply(next_low_rest, base));
        const auto high_digit = static_cast<int>(multiply(high_rest, base));
        watch(low_top, high_top, low_digit, high_digit);
        if (low_digit != high_digit) {
            if (!digits.any_open(low_digit, high_digit)) return Sharing::cut;
            break;
        }
        if (!digits.show(walk, low_digit)) return Sharing::cut;
        child.low_rest = next_low_rest;
        if (digits.forces(low_digit)) {
            // One free place is this value, no longer up to d - 1: both ends move by its power,
            // the high one less the power of d - 1.
            const auto depth = static_cast<std::size_t>(digits.shared());
            const Limbs<L> power = leading_limbs<L>(tables.power_fractions[low_digit][depth]);
            add_to(child.low_rest, power);
            add_to(high_rest, power);
            subtract_from(high_rest, leading_limbs<L>(tables.power_fractions[digits.level() - 1][depth]));
        }
    }
    digits.describe(child);
    return Sharing::open;
}

// The same from the first limbs of the rests, the low one rounded down and the high one up, which
// hold every total between them, at one multiplication per digit: rounding a forced value's
// power the same ways keeps them so. At most `limit` digits, as many as the first limb tells
// exactly. A high end that wraps round past 1, or digits that agree for longer than the limit,
// need the exact ends; the digits shown so far are then to be taken again from them. On open,
// the caller sets the child's subtree.
template <typename Watch = NoWatch>
[[gnu::always_inline]] inline Sharing share_by_first_limbs(const DigitCountTables& tables, std::uint64_t base,
                                                           SearchWalk& walk, SharedDigits& digits,
                                                           std::uint64_t low_rest, std::uint64_t high_rest,
                                                           int limit, Watch watch = {}) {
    for (int taken = 0; taken < limit; ++taken) {
        const std::uint64_t low_top = low_rest;
        const std::uint64_t high_top = high_rest;
        const auto low_digit = static_cast<int>(multiply(low_rest, base));
        const auto high_digit = static_cast<int>(multiply(high_rest, base));
        watch(low_top, high_top, low_digit, high_digit);
        if (low_digit != high_digit)
            return digits.any_open(low_digit, high_digit) ? Sharing::open : Sharing::cut;
        if (!digits.show(walk, low_digit)) return Sharing::cut;
        if (digits.forces(low_digit)) {
            const auto depth = static_cast<std::size_t>(digits.shared());
            const std::uint64_t forced = tables.power_fractions[low_digit][depth].limb[0];
            const std::uint64_t lower = tables.power_fractions[digits.level() - 1][depth].limb[0];
            low_rest += forced;
            if (__builtin_add_overflow(high_rest, forced + 1, &high_rest) || high_rest < lower)
                return Sharing::exact_needed;
            high_rest -= lower;
        }
    }
    return Sharing::exact_needed;
}
