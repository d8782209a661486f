// The last levels of the descent, where the counts of every digit value but 1 and 0 are set, or
// all but a few places: the totals are summed exactly, digit by digit, and checked against the
// multiset.
#include "search/descent/last_level.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "search/audit/first_limb_audit.hpp"

namespace {

// Adds one to sum from position `from` up, as far as the carry runs. Returns false when the sum
// passes n digits.
bool carry_into(const DigitCountTables& tables, DigitVector& sum, int from) {
    const int n = tables.digit_count;
    int i = from;
    for (; i <= n && sum[i] == tables.base - 1; ++i) sum[i] = 0;
    if (i > n) return false;
    ++sum[i];
    return true;
}

// Adds a normalised number, given with its length in cell 0 and its cells up to the end of the
// word that holds its top digit, to sum, whose cell 0 is 0 and whose cells above n are 0 up to
// cell n + 1 and the end of the word that holds cell n, the last it reads. Returns false when the
// sum passes n digits.
//
// The cells are added four at a time as the 16-bit lanes of a 64-bit word. Each lane also gets
// 2^16 - base, so a lane whose digit sum reaches the base wraps round to that sum less the base
// and carries one into the next lane by plain binary addition, out of the top lane into the next
// word. A lane that did not wrap still holds the extra 2^16 - base, which is taken back; wrapped
// lanes are below the base and so have their top bit clear, kept ones have it set.
bool add_vector(const DigitCountTables& tables, DigitVector& sum, const std::int16_t* addend) {
    static_assert(std::endian::native == std::endian::little, "lanes follow the cells upward");
    // Two cells and a carry make a column sum; it and the base stay below 2^15.
    static_assert(column_sum_limit <= 1 << 15, "the top bit of a lane tells whether it wrapped");
    const int n = tables.digit_count;
    constexpr std::uint64_t lane_ones = 0x0001000100010001;
    const std::uint64_t excess = 0x10000u - static_cast<std::uint64_t>(tables.base);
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
    if (carry != 0 && !carry_into(tables, sum, cell)) return false;
    // A carry out of position n inside the last word lands in the cell above it, which every
    // vector has.
    return sum[n + 1] == 0;
}

// Writes the total when its digits are exactly the counted multiset and it has n digits.
void check_total(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& total) {
    const int n = tables.digit_count;
    ++walk.candidates_checked;
    if (total[n] == 0) return;
    DigitCounts shown{};
    for (int i = 1; i <= n; ++i) {
        if (++shown[total[i]] > walk.counts[total[i]]) return;
    }
    // n digits shown, none more often than counted, and the counts sum to n: they are equal.
    walk.write_number(total, n);
}

// Sums the powers of the counts of 1 up to walk.start_level into `total`, from the start sum.
// Returns false when the sum passes n digits.
bool sum_counts(const DigitCountTables& tables, const SearchWalk& walk, DigitVector& total) {
    const int n = tables.digit_count;
    // Only the cells that add_vector reads need setting: cell 0, the digits, cell n + 1 and the
    // rest of the word that holds cell n; clearing the whole vector would cost more than the sum.
    total[0] = 0;
    std::copy(walk.start_sum->begin() + 1, walk.start_sum->begin() + n + 1, total.begin() + 1);
    std::fill(total.begin() + n + 1, total.begin() + std::max(n + 2, (n / 4 + 1) * 4), 0);
    for (int v = 1; v < walk.start_level; ++v) {
        const int copies = walk.counts[v];
        if (copies == 0) continue;
        const std::int16_t* multiple = tables.power_multiple(v, copies);
        if (multiple[0] > n || !add_vector(tables, total, multiple)) return false;
    }
    return true;
}

// The rest of an exact total below its leading digits: the number in its cells 1 to `places` as
// a fraction of base^places, in its first two limbs, and whether anything lies below them.
struct ExactRest {
    std::uint64_t first;
    std::uint64_t second;
    bool whole;
};

// As fraction_of does, the digits are multiplied by 2^32 from the lowest up, and what carries out
// of the top one is the next 32 bits.
ExactRest exact_rest(const DigitCountTables& tables, const DigitVector& total, int places) {
    const auto base = static_cast<std::uint64_t>(tables.base);
    std::array<std::uint64_t, max_digit_count + 1> digits{};
    std::copy(total.begin() + 1, total.begin() + places + 1, digits.begin() + 1);
    std::array<std::uint64_t, 2> limbs{};
    for (int half = 0; half < 4; ++half) {
        std::uint64_t carry = 0;
        for (int i = 1; i <= places; ++i) {
            const std::uint64_t v = (digits[static_cast<std::size_t>(i)] << 32) + carry;
            digits[static_cast<std::size_t>(i)] = v % base;
            carry = v / base;
        }
        std::uint64_t& limb = limbs[static_cast<std::size_t>(half / 2)];
        limb = (limb << 32) | carry;
    }
    const bool whole = std::all_of(digits.begin(), digits.end(), [](std::uint64_t v) { return v == 0; });
    return {limbs[0], limbs[1], whole};
}

// The digits that the first limbs of a multiset's rest told, in order; the search keeps none.
struct DigitsTold {
    std::array<int, DigitCountTables::max_fast_digits> digits;
    int size = 0;

    void operator()(int digit) { digits[static_cast<std::size_t>(size++)] = digit; }
};

struct KeepNoDigits {
    void operator()(int) const {}
};

// How a listing runs: as the search runs it, or with every multiset whose digits it reads from
// first limbs also summed exactly, and the two compared.
struct Unaudited {};

// The spare values of one multiset of a listing, the largest first; -1 for a place not taken.
struct Spares {
    std::array<int, DigitCountTables::max_listed_spare_places> values = none();

    static std::array<int, DigitCountTables::max_listed_spare_places> none() {
        std::array<int, DigitCountTables::max_listed_spare_places> values;
        values.fill(-1);
        return values;
    }

    Spares with(int place, int value) const {
        Spares more = *this;
        more.values[static_cast<std::size_t>(place)] = value;
        return more;
    }
    int copies_of(int v) const {
        int copies = 0;
        for (const int value : values) copies += value == v;
        return copies;
    }
};

// The multisets of a subtree whose spare places, those beyond the shown counts, are few: each
// spare place takes every value from d down to 0, the counts rising in the order of the search.
//
// Every total of the subtree shows the subtree's shared digits, and lies between the two ends
// whose rests below them the level above has bounded, so adding the rests of the spare values'
// powers to the least total's never wraps round. A multiset is summed exactly only when it passes
// two cheap tests that every narcissistic one passes: its residues add up to 0 mod base - 1, and
// the next digits of its total, read from the first limb of its rest, rounded down, and that limb
// plus a bound on the rounding, where both agree, are digits its multiset still has.
template <typename Audit>
class SparePlaces {
  public:
    SparePlaces(const DigitCountTables& tables, SearchWalk& walk, const ShownCounts& shown, int d, int shared,
                std::uint64_t slack, Audit audit)
        : tables_(tables),
          walk_(walk),
          shown_(shown),
          d_(d),
          shared_(shared),
          slack_(slack),
          limit_(std::min(tables.fast_digits, tables.digit_count - shared)),
          audit_(audit) {}

    // Tests the multisets of `spare` values up to `top` whose residues bring `residue` to 0 as
    // place does, but from their list, ordered by their totals, and first by the next digit alone:
    // a multiset goes on to the whole test only when the first limbs of its rest disagree on that
    // digit, or the digit is one of its spare values or a value above d that shows less often than
    // counted (bit v of `open`), and not a leading 0. What passes is checked in the order of the
    // search.
    template <int Spare>
    [[gnu::always_inline]] void list(int top, int residue, std::uint64_t rest, std::uint64_t open) {
        const int modulus = tables_.base - 1;
        const auto wanted = static_cast<std::size_t>(residue == 0 ? 0 : modulus - residue);
        const auto& from = tables_.spare_lists_from[Spare][static_cast<std::size_t>(top)];
        const std::uint32_t end = from[wanted + 1];
        const std::uint64_t* rests = tables_.power_first_limbs[static_cast<std::size_t>(shared_)].data();
        const auto base = static_cast<std::uint64_t>(tables_.base);
        const std::uint64_t no_leading_zero = shared_ == 0 ? ~std::uint64_t{1} : ~std::uint64_t{0};
        if constexpr (audited) {
            std::uint64_t counted_open = 0;
            for (int v = d_ + 1; v < tables_.base; ++v)
                if (walk_.counts[static_cast<std::size_t>(v)] > shown_[static_cast<std::size_t>(v)])
                    counted_open |= std::uint64_t{1} << v;
            if (counted_open != open) ++audit_->listing_disagreements;
        }
        // First, without a branch, the entries whose first two digits may fit: each of them, where
        // its two first limbs agree on it, a value above d that shows less often than counted or
        // one of the entry's spare values (a superset of what may_show lets through, which counts
        // the copies). Then the whole test on those alone, and what passes it by its place in the
        // order of the search.
        std::array<std::uint32_t, max_passing> maybe;
        std::size_t kept = 0;
        const bool first_digit_read = limit_ >= 1;
        const bool second_digit_read = limit_ >= 2;
        for (std::uint32_t i = from[wanted]; i < end; ++i) {
            const auto& values = tables_.spare_lists[i];
            std::uint64_t low = rest;
            std::uint64_t shown = open;
            for (std::size_t place = 0; place < Spare; ++place) {
                low += rests[values[place]];
                shown |= std::uint64_t{1} << values[place];
            }
            std::uint64_t high = 0;
            const bool wraps = __builtin_add_overflow(low, slack_, &high);
            const DoubleWord low_product = DoubleWord{low} * base;
            const DoubleWord high_product = DoubleWord{high} * base;
            const auto first = static_cast<std::uint64_t>(low_product >> 64);
            const bool first_unread =
                wraps || !first_digit_read || first != static_cast<std::uint64_t>(high_product >> 64);
            const auto second_low = static_cast<std::uint64_t>(low_product);
            const auto second_high = static_cast<std::uint64_t>(high_product);
            const auto second = mulhi(second_low, base);
            const bool second_fits =
                !second_digit_read || second != mulhi(second_high, base) || (shown >> second & 1) != 0;
            const bool fits = first_unread || (((shown & no_leading_zero) >> first & 1) != 0 && second_fits);
            maybe[kept] = i;
            kept += fits;
            if constexpr (audited) {
                // Every multiset is still tested whole: none that the first digits turned down may
                // pass.
                if (!fits && passes(low, spares_of(values))) ++audit_->listing_disagreements;
            }
        }
        std::array<std::uint32_t, max_passing>& passing = maybe;
        std::size_t passed = 0;
        for (std::size_t j = 0; j < kept; ++j) {
            const auto& values = tables_.spare_lists[maybe[j]];
            std::uint64_t low = rest;
            for (std::size_t place = 0; place < Spare; ++place) low += rests[values[place]];
            if (passes(low, spares_of(values))) passing[passed++] = maybe[j];
        }
        assert(passed <= max_passing);
        // The values of an entry, the largest first, order the multisets as the search does.
        std::sort(passing.begin(), passing.begin() + static_cast<std::ptrdiff_t>(passed),
                  [this](std::uint32_t a, std::uint32_t b) {
                      return tables_.spare_lists[a] < tables_.spare_lists[b];
                  });
        for (std::size_t i = 0; i < passed; ++i) check(spares_of(tables_.spare_lists[passing[i]]));
    }

    // Places `Spare` more values, none above `most`, the largest first, beside those `chosen`
    // already: the counts from d down then rise as the search orders them.
    template <int Spare>
    void place(int most, int residue, std::uint64_t rest, Spares chosen = {}) {
        const int modulus = tables_.base - 1;
        const int slot = DigitCountTables::max_listed_spare_places - chosen.copies_of(-1);
        // Only the values whose residues bring the sum to 0 can take the last places.
        const auto wanted = static_cast<std::size_t>(residue == 0 ? 0 : modulus - residue);
        if constexpr (Spare == 1) {
            std::uint64_t values = tables_.values_of_residue[wanted] & ((std::uint64_t{2} << most) - 1);
            for (; values != 0; values &= values - 1) {
                const int value = std::countr_zero(values);
                const Spares spares = chosen.with(slot, value);
                if (passes(rest + rest_of_power(value), spares)) check(spares);
            }
        } else if constexpr (Spare == 2) {
            const std::uint16_t last = tables_.residue_pairs_from[wanted + 1];
            for (std::uint16_t i = tables_.residue_pairs_from[wanted]; i < last; ++i) {
                const auto [larger, smaller] = tables_.residue_pairs[i];
                if (larger > most) break;
                const Spares spares = chosen.with(slot, larger).with(slot + 1, smaller);
                if (passes(rest + rest_of_power(larger) + rest_of_power(smaller), spares)) check(spares);
            }
        } else {
            static_assert(Spare >= 3);
            for (int largest = 0; largest <= most; ++largest) {
                int below = residue + tables_.power_residues[static_cast<std::size_t>(largest)];
                if (below >= modulus) below -= modulus;
                place<Spare - 1>(largest, below, rest + rest_of_power(largest), chosen.with(slot, largest));
            }
        }
    }

    // Checks the multiset of the shown counts alone.
    void check_shown(std::uint64_t rest) {
        if (passes(rest, Spares{})) check(Spares{});
    }

  private:
    static constexpr bool audited = std::is_same_v<Audit, FirstLimbAudit*>;

    // As many multisets as a list of one residue may hold.
    static constexpr std::size_t max_passing = DigitCountTables::max_spare_list;

    static std::uint64_t mulhi(std::uint64_t a, std::uint64_t b) {
        return static_cast<std::uint64_t>((DoubleWord{a} * b) >> 64);
    }

    // The spare values of a list's entry.
    Spares spares_of(
        const std::array<std::uint8_t, DigitCountTables::max_listed_spare_places>& values) const {
        Spares spares;
        for (std::size_t i = 0; i < values.size(); ++i)
            spares.values[i] = values[i] == tables_.base ? -1 : values[i];
        return spares;
    }

    std::uint64_t rest_of_power(int value) const {
        return tables_.power_fractions[static_cast<std::size_t>(value)][static_cast<std::size_t>(shared_)]
            .limb[0];
    }

    // How often the multiset with the spare values `spares` holds v.
    int count_of(int v, const Spares& spares) const {
        if (v > d_) return walk_.counts[static_cast<std::size_t>(v)];
        return shown_[static_cast<std::size_t>(v)] + spares.copies_of(v);
    }

    // Whether the multiset passes the test of its first limb, low; audited, it is summed too.
    bool passes(std::uint64_t low, const Spares& spares) {
        if constexpr (audited) {
            DigitsTold told;
            const bool shows = may_show(low, spares, std::ref(told));
            audit_multiset(low, spares, shows, told);
            return shows;
        } else {
            return may_show(low, spares);
        }
    }

    // Whether the digits that the first limb of the rest tells are digits the multiset still has.
    template <typename Keep = KeepNoDigits>
    bool may_show(std::uint64_t low, const Spares& spares, Keep keep = {}) const {
        std::uint64_t high = 0;
        if (__builtin_add_overflow(low, slack_, &high)) return true;
        const auto base = static_cast<std::uint64_t>(tables_.base);
        // Only the digits taken so far are read.
        std::array<int, DigitCountTables::max_fast_digits> seen;
        for (int taken = 0; taken < limit_; ++taken) {
            const auto low_digit = static_cast<int>(multiply(low, base));
            if (low_digit != static_cast<int>(multiply(high, base))) return true;
            keep(low_digit);
            int times = shown_[static_cast<std::size_t>(low_digit)] + 1;
            for (int i = 0; i < taken; ++i) times += seen[static_cast<std::size_t>(i)] == low_digit;
            if (times > count_of(low_digit, spares) || (low_digit == 0 && shared_ + taken == 0)) return false;
            seen[static_cast<std::size_t>(taken)] = low_digit;
        }
        return true;
    }

    void set_counts(const Spares& spares) {
        for (int v = 0; v <= d_; ++v) {
            const auto count = static_cast<std::int16_t>(count_of(v, spares));
            walk_.counts[static_cast<std::size_t>(v)] = count;
        }
    }

    void clear_counts() {
        for (int v = 0; v <= d_; ++v) walk_.counts[static_cast<std::size_t>(v)] = no_count_yet;
    }

    void check(const Spares& spares) {
        set_counts(spares);
        DigitVector total;
        if (sum_counts(tables_, walk_, total)) check_total(tables_, walk_, total);
        clear_counts();
    }

    // Compares the test of the first limb low, which gave `shows` and told the digits `told`, with
    // the exact total: its rest below the shared digits must lie from low to low + slack, in units
    // of the first limb's last bit, its next digits must be those told, and a multiset turned down
    // must not be narcissistic. A total past n digits, of a subtree with no shared digit, shows no
    // digits of the subtree and is not compared.
    void audit_multiset(std::uint64_t low, const Spares& spares, bool shows, const DigitsTold& told) {
        set_counts(spares);
        DigitVector total;
        if (sum_counts(tables_, walk_, total)) {
            const int places = tables_.digit_count - shared_;
            const ExactRest rest = exact_rest(tables_, total, places);
            const DoubleWord top = DoubleWord{low} + slack_;
            bool holds = rest.first >= low && (rest.first < top || (rest.first == top && rest.whole));
            double room = rest.first <= top ? static_cast<double>(top - rest.first)
                                            : -static_cast<double>(rest.first - top);
            room -= std::ldexp(static_cast<double>(rest.second), -64);
            audit_->listing_room = std::min(audit_->listing_room, room);
            for (int i = 0; i < told.size; ++i)
                holds = holds && told.digits[static_cast<std::size_t>(i)] == total[places - i];
            if (!shows) holds = holds && !is_narcissistic(total);
            ++audit_->listed;
            if (!holds) ++audit_->listing_disagreements;
        }
        clear_counts();
    }

    // Whether the total has n digits and they are exactly the counted multiset, for the audit.
    bool is_narcissistic(const DigitVector& total) const {
        const int n = tables_.digit_count;
        DigitCounts digits{};
        for (int i = 1; i <= n; ++i) ++digits[static_cast<std::size_t>(total[i])];
        return total[n] != 0 &&
               std::equal(digits.begin(), digits.begin() + tables_.base, walk_.counts.begin());
    }

    const DigitCountTables& tables_;
    SearchWalk& walk_;
    const ShownCounts& shown_;
    int d_;
    int shared_;
    std::uint64_t slack_;
    int limit_;
    [[no_unique_address]] Audit audit_;
};

template <typename Audit>
void list_spare_places(const DigitCountTables& tables, SearchWalk& walk, int spare, int d,
                       const ShownCounts& shown, int shared, std::uint64_t low_rest, int lacks, int residue,
                       std::uint64_t open, Audit audit) {
    // The rest of each total is that of the least plus the rests of the spare values' powers: their
    // spare + 1 first limbs lose less than a unit each, and the rounding of the powers below them
    // less than the rounding margin, which is less than its first limb and one unit more. None of
    // it is spare: exact rests come within a unit of the top (the audit's listing_room).
    const std::uint64_t slack = tables.rounding_margins[static_cast<std::size_t>(shared)].limb[0] +
                                static_cast<std::uint64_t>(spare) + 2 + static_cast<std::uint64_t>(lacks);
    // Values from the base up, which a descent started above the digit values counts, are none.
    const int top = std::min(d, tables.base - 1);
    SparePlaces<Audit> places(tables, walk, shown, d, shared, slack, audit);
    // Both residues added are below base - 1.
    if (residue >= tables.base - 1) residue -= tables.base - 1;
    if (spare > 0 && !tables.scans_spare_places) {
        switch (spare) {
            case 1:
                places.template list<1>(top, residue, low_rest, open);
                break;
            case 2:
                places.template list<2>(top, residue, low_rest, open);
                break;
            case 3:
                places.template list<3>(top, residue, low_rest, open);
                break;
            default:
                assert(spare == 4);
                places.template list<4>(top, residue, low_rest, open);
                break;
        }
        return;
    }
    switch (spare) {
        case 0:
            if (residue == 0) places.check_shown(low_rest);
            break;
        case 1:
            places.template place<1>(top, residue, low_rest);
            break;
        case 2:
            places.template place<2>(top, residue, low_rest);
            break;
        case 3:
            places.template place<3>(top, residue, low_rest);
            break;
        default:
            assert(spare == 4);
            places.template place<4>(top, residue, low_rest);
            break;
    }
}

}  // namespace

void check_spare_places(const DigitCountTables& tables, SearchWalk& walk, int spare, int d,
                        const ShownCounts& shown, int shared, std::uint64_t low_rest, int lacks, int residue,
                        std::uint64_t open) {
    list_spare_places(tables, walk, spare, d, shown, shared, low_rest, lacks, residue, open, Unaudited{});
}

void check_spare_places(const DigitCountTables& tables, SearchWalk& walk, int spare, int d,
                        const ShownCounts& shown, int shared, std::uint64_t low_rest, int lacks, int residue,
                        std::uint64_t open, FirstLimbAudit& audit) {
    list_spare_places(tables, walk, spare, d, shown, shared, low_rest, lacks, residue, open, &audit);
}

void check_ones(const DigitCountTables& tables, SearchWalk& walk, int remaining, int least, int most) {
    const std::int16_t ones_before = walk.counts[1];
    const std::int16_t zeros_before = walk.counts[0];
    std::int16_t& ones = walk.counts[1];
    ones = static_cast<std::int16_t>(least);
    DigitVector total;
    if (sum_counts(tables, walk, total)) {
        for (;; ++ones) {
            walk.counts[0] = static_cast<std::int16_t>(remaining - ones);
            check_total(tables, walk, total);
            if (ones >= most || !add_vector(tables, total, tables.powers[1].data())) break;
        }
    }
    ones = ones_before;
    walk.counts[0] = zeros_before;
}
