// The tables of digit powers built for each digit count, and the bounds on how many copies of a
// digit value a sum can take.
#include "search/tables.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace {

// Fills row d with d^n, its length in cell 0 and every cell above n at 0, so that the descent
// may add whole words of cells; returns the digit sum of d^n.
int fill_power_row(DigitCountTables& tables, int d, int n, int base) {
    DigitVector& row = tables.powers[d];
    row.fill(0);
    row[1] = static_cast<std::int16_t>(d);
    for (int step = 1; step < n; ++step) {
        int carry = 0;
        for (int k = 1; k <= n; ++k) {
            const int v = row[k] * d + carry;
            row[k] = static_cast<std::int16_t>(v % base);
            carry = v / base;
        }
        // d < base, so d^n < base^n fits in n cells and nothing is carried out.
        assert(carry == 0);
    }
    int length = n;
    while (length > 0 && row[length] == 0) --length;
    row[0] = static_cast<std::int16_t>(length);
    int digit_sum = 0;
    for (int k = 1; k <= n; ++k) digit_sum += row[k];
    return digit_sum;
}

// Fills the multiples 0 to n of d^n, each the one before plus d^n.
void fill_power_multiples(DigitCountTables& tables, int d, int n, int base) {
    const DigitVector& power = tables.powers[d];
    const int cells = tables.multiple_cells;
    std::fill_n(tables.power_multiple(d, 0), cells, 0);
    for (int k = 1; k <= n; ++k) {
        const std::int16_t* previous = tables.power_multiple(d, k - 1);
        std::int16_t* multiple = tables.power_multiple(d, k);
        std::fill_n(multiple, cells, 0);
        int carry = 0;
        int length = 0;
        for (int i = 1; i <= n; ++i) {
            const int v = previous[i] + power[i] + carry;
            carry = divide_by_base(tables, v);
            multiple[i] = static_cast<std::int16_t>(v - carry * base);
            if (multiple[i] != 0) length = i;
        }
        // n + 1 marks a multiple that passes n digits, too large for any n-digit sum.
        multiple[0] = static_cast<std::int16_t>(carry != 0 || previous[0] > n ? n + 1 : length);
    }
}

// Fills values_of_residue, residue_pairs and residue_multiples from power_residues.
void fill_residue_tables(DigitCountTables& tables, int n, int modulus) {
    tables.values_of_residue = {};
    for (int d = 0; d < tables.base; ++d)
        tables.values_of_residue[static_cast<std::size_t>(tables.power_residues[d])] |= std::uint64_t{1} << d;
    std::size_t pairs = 0;
    for (int r = 0; r < modulus; ++r) {
        tables.residue_pairs_from[static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(pairs);
        for (int v = 0; v < tables.base; ++v) {
            for (int w = 0; w <= v; ++w) {
                if ((tables.power_residues[v] + tables.power_residues[w]) % modulus == r)
                    tables.residue_pairs[pairs++] = {static_cast<std::uint8_t>(v),
                                                     static_cast<std::uint8_t>(w)};
            }
        }
    }
    tables.residue_pairs_from[static_cast<std::size_t>(modulus)] = static_cast<std::uint16_t>(pairs);
    // A descent may start above the highest digit value, where the levels count no digit.
    for (int d = 0; d < max_base; ++d) {
        auto& multiples = tables.residue_multiples[static_cast<std::size_t>(d)];
        for (int k = 1; k <= n; ++k)
            multiples[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(
                (multiples[static_cast<std::size_t>(k - 1)] + tables.power_residues[d]) % modulus);
    }
}

// Whether fewer than half of the pairs of digit values share a power residue, so that the residue
// drops most of the multisets that a subtree lists before they are summed; where it drops few,
// the listing costs more than the descent it saves. Every residue is 0 when base - 1 has no
// square factor and v^(n - 1) is 1 mod base - 1 for every v prime to it, as at base 36 for
// n = 13 and base 20 for n = 19.
bool residues_spread(const DigitCountTables& tables) {
    std::array<int, max_base> values_of_each{};
    for (int d = 0; d < tables.base; ++d)
        ++values_of_each[static_cast<std::size_t>(tables.power_residues[d])];
    int pairs_alike = 0;
    for (const int values : values_of_each) pairs_alike += values * values;
    return 2 * pairs_alike < tables.base * tables.base;
}

// Fills spare_lists and spare_lists_from: for each number of spare places and each top value d,
// the multisets of values up to d, grouped by residue and each group ordered by the sum of the
// powers. The order is that of the integers: the powers are compared below the leading digits of
// d^n, where no power up to d wraps round, to 125 bits, finer than a unit of base^n.
void fill_spare_lists(DigitCountTables& tables, int n, int modulus) {
    __extension__ using Key = unsigned __int128;
    struct Entry {
        Key weight;
        int residue;
        std::array<std::uint8_t, DigitCountTables::max_listed_spare_places> values;
    };
    const int base = tables.base;
    std::vector<Entry> entries;
    std::size_t next = 0;
    tables.spare_lists.clear();
    for (int spare = 1; spare <= tables.listed_spare_places; ++spare) {
        for (int d = 0; d < base; ++d) {
            entries.clear();
            const auto depth = static_cast<std::size_t>(d == 0 ? 0 : n - tables.powers[d][0]);
            std::array<int, DigitCountTables::max_listed_spare_places> values;
            values.fill(base);
            // Every multiset of `spare` values from d down, the largest first.
            const auto add = [&](auto&& self, int place, int most) -> void {
                if (place == spare) {
                    Entry e{0, 0, {}};
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        const int v = values[i];
                        e.values[i] = static_cast<std::uint8_t>(v);
                        if (v == base) continue;
                        const Fraction& power = tables.power_fractions[v][depth];
                        e.weight += (Key{power.limb[0]} << 61) + (power.limb[1] >> 3);
                        e.residue += tables.power_residues[v];
                    }
                    e.residue %= modulus;
                    entries.push_back(e);
                    return;
                }
                for (int v = 0; v <= most; ++v) {
                    values[static_cast<std::size_t>(place)] = v;
                    self(self, place + 1, v);
                }
                values[static_cast<std::size_t>(place)] = base;
            };
            add(add, 0, d);
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.residue != b.residue ? a.residue < b.residue : a.weight < b.weight;
            });
            auto& from =
                tables.spare_lists_from[static_cast<std::size_t>(spare)][static_cast<std::size_t>(d)];
            std::size_t i = 0;
            for (int r = 0; r <= modulus; ++r) {
                from[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(next + i);
                while (i < entries.size() && entries[i].residue == r) ++i;
            }
            for (int r = 0; r < modulus; ++r)
                assert(from[static_cast<std::size_t>(r + 1)] - from[static_cast<std::size_t>(r)] <=
                       DigitCountTables::max_spare_list);
            for (const Entry& e : entries) tables.spare_lists.push_back(e.values);
            next += entries.size();
        }
    }
}

}  // namespace

namespace {

// Measured on a costly count of each base, the listing's four counts among them
// (bench/search_figures): four places pay at the even bases from 12 to 24, three at the others
// whose power residues spread; at bases 13 and 31 they spread too little for any listing at the
// counts measured, and at base 19 (b - 1 = 18) every further place costs. The bases up to 11
// keep two. With the most places, a subtree is listed only where its residue's list holds at most
// as many multisets as the second figure: at base 26, 17 digits, four places cost 3.81 s with
// every list, 2.51 s with those up to 128 multisets, three 2.37 s, and three up to 24 multisets
// 2.19 s (2.35 s before the lists), which at base 36, 14 digits would cost 2.77 s against 2.40 s.
struct ListedPlaces {
    std::int8_t places;
    std::uint16_t longest;
};
constexpr std::uint16_t every_list = UINT16_MAX;
constexpr std::array<ListedPlaces, max_base + 1> listed_places = [] {
    std::array<ListedPlaces, max_base + 1> listed{};
    for (int base = 2; base <= max_base; ++base) {
        const bool even = base % 2 == 0;
        int places = base <= 11 || base == 13 || base == 19 || base == 31 ? 2 : even && base <= 24 ? 4 : 3;
        listed[static_cast<std::size_t>(base)] = {static_cast<std::int8_t>(places),
                                                  places == 4 ? std::uint16_t{128} : every_list};
    }
    listed[26].longest = 24;
    return listed;
}();

// The number of multisets of `places` values below the base, each list's longest.
constexpr double multisets_of(int base, int places) {
    double multisets = 1;
    for (int i = 1; i <= places; ++i) multisets = multisets * (base - 1 + i) / i;
    return multisets;
}

// Every multiset of the largest list of one residue fits the buffer of a listing.
constexpr bool lists_fit() {
    for (int base = 2; base <= max_base; ++base)
        if (multisets_of(base, listed_places[static_cast<std::size_t>(base)].places) >
            DigitCountTables::max_spare_list)
            return false;
    return true;
}
static_assert(lists_fit());

}  // namespace

int listed_spare_places_of(int base) { return listed_places[static_cast<std::size_t>(base)].places; }

void list_spare_places_up_to(DigitCountTables& tables, int places) {
    // No more than a listing's buffer holds every multiset of.
    while (multisets_of(tables.base, places) > DigitCountTables::max_spare_list) --places;
    tables.listed_spare_places = places;
    const int modulus = tables.base - 1;
    if (tables.lists_spare_places) fill_spare_lists(tables, tables.digit_count, modulus);
    const std::uint16_t longest = listed_places[static_cast<std::size_t>(tables.base)].longest;
    tables.listed_residues = {};
    for (int d = 0; d < tables.base; ++d) {
        std::uint64_t& residues = tables.listed_residues[static_cast<std::size_t>(d)];
        const auto& from =
            tables.spare_lists_from[static_cast<std::size_t>(places)][static_cast<std::size_t>(d)];
        for (int r = 0; r < modulus; ++r) {
            const auto wanted = static_cast<std::size_t>(r == 0 ? 0 : modulus - r);
            if (places == 0 || !tables.lists_spare_places || from[wanted + 1] - from[wanted] <= longest)
                residues |= std::uint64_t{1} << r;
        }
    }
}

void build_tables(DigitCountTables& tables, int base, int n) {
    DigitCountTables& s = tables;
    s.base = static_cast<std::int16_t>(base);
    s.digit_count = static_cast<std::int16_t>(n);
    s.base_reciprocal = (1u << 20) / static_cast<std::uint32_t>(base) + 1;
    // The last level adds a multiple's cells a word at a time, up to the word that holds cell n.
    s.multiple_cells = (n / 4 + 1) * 4;
    const int modulus = base - 1;
    // Enough limbs for base^n times 2^10, which leaves the rounding of up to n + 1 numbers below an
    // eighth of a unit of base^n, as many as the descent is compiled for.
    s.fraction_limbs = compiled_limbs((static_cast<int>(std::ceil(n * std::log2(base))) + 10 + 63) / 64);
    assert(s.fraction_limbs <= max_limbs);
    const auto wide_base = static_cast<std::uint64_t>(base);
    s.fast_digits = 0;
    s.base_powers[0] = 1;
    for (std::uint64_t power = 1; power * wide_base * wide_base <= std::uint64_t{1} << 56; power *= wide_base)
        s.base_powers[static_cast<std::size_t>(++s.fast_digits)] = power * wide_base;
    assert(s.fast_digits <= DigitCountTables::max_fast_digits);
    s.rounding_margins[0] = Fraction{};
    s.rounding_margins[0].limb[static_cast<std::size_t>(s.fraction_limbs - 1)] =
        static_cast<std::uint64_t>(n + 1);
    for (int k = 1; k <= n; ++k) {
        s.rounding_margins[k] = s.rounding_margins[k - 1];
        multiply_limbs(s.rounding_margins[k].limb.data(), static_cast<std::uint64_t>(base), s.fraction_limbs);
    }
    for (int d = 0; d < base; ++d) {
        const int digit_sum = fill_power_row(s, d, n, base);
        // The digit sum may be below d (8^8 = 4^12 has digit sum 1), so the remainder is made
        // non-negative.
        s.power_residues[d] = static_cast<std::int16_t>(((digit_sum - d) % modulus + modulus) % modulus);
        auto& fractions = s.power_fractions[d];
        fractions[0] = fraction_of(s, s.powers[d]);
        for (int k = 1; k <= n; ++k) {
            fractions[k] = fractions[k - 1];
            multiply_limbs(fractions[k].limb.data(), static_cast<std::uint64_t>(base), s.fraction_limbs);
        }
        fill_power_multiples(s, d, n, base);
    }
    std::fill(s.power_residues.begin() + base, s.power_residues.end(), 0);
    fill_residue_tables(s, n, modulus);
    s.lists_spare_places = residues_spread(s);
    s.scans_spare_places = false;
    for (int k = 0; k <= n; ++k) {
        for (int d = 0; d < base; ++d) s.power_first_limbs[k][d] = s.power_fractions[d][k].limb[0];
        s.power_first_limbs[k][base] = 0;
    }
    // The least first limb whose leading digit is x: x * 2^64 / base, rounded up.
    for (int x = 0; x < base; ++x)
        s.digit_thresholds[x] = static_cast<std::uint64_t>(
            ((DoubleWord{static_cast<std::uint64_t>(x)} << 64) + wide_base - 1) / wide_base);
    list_spare_places_up_to(s, listed_spare_places_of(base));
}

// The digits are multiplied by 2^32 twice for each limb, each time from the lowest up, and what
// carries out of the top digit is the next 32 bits of the fraction.
Fraction fraction_of(const DigitCountTables& tables, const DigitVector& number) {
    const int n = tables.digit_count;
    const auto base = static_cast<std::uint64_t>(tables.base);
    std::array<std::uint64_t, max_digit_count + 1> digits{};
    std::copy(number.begin() + 1, number.begin() + n + 1, digits.begin() + 1);
    Fraction fraction{};
    for (int half = 0; half < 2 * tables.fraction_limbs; ++half) {
        std::uint64_t carry = 0;
        for (int i = 1; i <= n; ++i) {
            const std::uint64_t v = (digits[i] << 32) + carry;
            digits[i] = v % base;
            carry = v / base;
        }
        std::uint64_t& limb = fraction.limb[static_cast<std::size_t>(half / 2)];
        limb = (limb << 32) | carry;
    }
    return fraction;
}

int max_count(const DigitCountTables& tables, const DigitVector& partial, int remaining, int d) {
    const int n = tables.digit_count;
    const DigitVector& power = tables.powers[d];
    for (int k = remaining; k >= 1; --k) {
        int carry = 0;
        for (int i = 1; i <= n; ++i) carry = divide_by_base(tables, power[i] * k + partial[i] + carry);
        if (carry == 0) return k;
    }
    return 0;
}

int min_count(const DigitCountTables& tables, const DigitVector& partial, int remaining, int d) {
    const int n = tables.digit_count;
    if (partial[n] != 0) return 0;
    const DigitVector& power = tables.powers[d];
    const DigitVector& lower = tables.powers[d - 1];
    for (int k = 0; k <= remaining; ++k) {
        int carry = 0;
        int column = 0;
        for (int i = 1; i <= n; ++i) {
            column = power[i] * k + partial[i] + lower[i] * (remaining - k) + carry;
            carry = divide_by_base(tables, column);
        }
        // The unreduced top column is nonzero exactly when the total has at least n digits.
        if (column != 0) return k;
    }
    return remaining + 1;
}
