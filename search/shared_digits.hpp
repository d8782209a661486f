// The leading digits that every total below a node of the descent shares, as they are taken off
// the two ends of an interval holding all those totals, and the cut they make.
#pragma once

#include <array>
#include <cstdint>

#include "search/fraction.hpp"
#include "search/search_state.hpp"

// The counts of one digit value that a subtree still allows.
struct CountRange {
    int least;
    int most;
};

// How often each digit value shows among the leading digits shared by every total below a node.
using ShownCounts = std::array<std::int16_t, max_base>;

// One ShownCounts per level: a node that shares further digits writes them into its level's entry
// and hands that entry to the level below, so nothing needs taking back afterwards.
inline std::array<ShownCounts, max_base> shown_at_level;

// The values below d among the digits that the node at which a level stands shares beyond those
// of the node above: they take free places. Kept out of SharedDigits, which then fits in
// registers.
inline std::array<std::array<std::int32_t, max_digit_count>, max_base> forced_at_level;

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
// shared digit values leave. A shared value below d fixes one free place: the ends move by its
// power, the high one less that of d - 1, and the narrower interval may share further digits.
// Taking a digit rounds nothing, so the digits of the ends are exact; ends rounded outward only
// share fewer digits.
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
    int level() const { return d_; }

    // Shows one more shared digit; returns false when the multiset cannot supply it.
    bool show(int v) {
        if ((open_here() >> v & 1) == 0) return false;
        const auto level = static_cast<std::size_t>(d_);
        if (shown_ == inherited_) {
            shown_at_level[level] = *inherited_;
            shown_ = &shown_at_level[level];
        }
        const int times = ++shown_at_level[level][static_cast<std::size_t>(v)];
        // Whether a value closes depends on the node's digits, which no branch can foresee.
        if (v >= d_) {
            open_ &= ~(std::uint64_t{times == search_state.counts[v]} << v);
        } else {
            forced_at_level[static_cast<std::size_t>(d_)][static_cast<std::size_t>(forced_count_++)] = v;
            ++below_;
            open_ &= ~(below_d_ & (0 - std::uint64_t{below_ == free_places_}));
        }
        ++shared_;
        return true;
    }

    // Returns whether v, the value of a shared digit, takes one of the free places.
    bool forces(int v) const { return v < d_; }

    // The values of the shared digits taken here that take free places.
    int forced_count() const { return forced_count_; }
    int forced(int i) const {
        return forced_at_level[static_cast<std::size_t>(d_)][static_cast<std::size_t>(i)];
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
    int forced_count_ = 0;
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
        if (digits.forces(low_digit)) {
            // One free place is this value, no longer up to d - 1: both ends move by its power,
            // the high one less the power of d - 1.
            const auto depth = static_cast<std::size_t>(digits.shared());
            const Limbs<L> power = leading_limbs<L>(s.power_fractions[low_digit][depth]);
            add_to(below.low_rest, power);
            add_to(high_rest, power);
            subtract_from(high_rest, leading_limbs<L>(s.power_fractions[digits.level() - 1][depth]));
        }
    }
    digits.describe(below);
    return true;
}
