// The tables of one digit count: the powers of the digit values and the forms the strategies read
// them in, built once before a count is searched and read-only while it is, and the bounds on how
// many copies of a digit value a sum can take.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "search/digits.hpp"
#include "search/fraction.hpp"

struct DigitCountTables {
    // Provided, so that even a value-initialised DigitCountTables leaves power_fractions and
    // power_multiples unwritten: build_tables fills just the entries of its count, and a process
    // takes memory only for the counts it searches, not for base 36 at 333 digits. An object that
    // holds one needs a provided constructor too, or value-initialising it zeroes the tables.
    DigitCountTables() {}

    std::int16_t base = 0;
    std::int16_t digit_count = 0;
    PowerTable powers{};
    // The descent holds numbers below base^n as Fractions of base^n with this many limbs, enough
    // that rounding to their last bit stays far below one unit of base^n.
    int fraction_limbs = 0;
    // Entry [d][k] holds d^n / base^n, rounded down to the last bit of a Fraction, times base^k
    // modulo 1: what is left of it below its k leading base-b digits.
    std::array<std::array<Fraction, max_digit_count + 1>, max_base> power_fractions;
    // Entry k holds n + 1 units of the last bit of a Fraction, times base^k: a bound on what
    // n + 1 numbers rounded down lack, below their k leading digits.
    std::array<Fraction, max_digit_count + 1> rounding_margins{};
    // How many digits the first limb of a Fraction gives while its rounding stays far below a
    // digit: base^(fast_digits + 1) is at most 2^56. Entry e of base_powers holds base^e, for e up
    // to fast_digits.
    int fast_digits = 0;
    // Base 2 gives the most.
    static constexpr int max_fast_digits = 55;
    std::array<std::uint64_t, max_digit_count + 1> base_powers{};
    // k * d^n for k from 0 to n, at power_multiple(d, k), cell 0 its number of significant digits
    // (n + 1 once it passes n digits); the last level of the descent sums its exact totals from
    // these, adding instead of multiplying. Each is multiple_cells long, whole words of cells
    // enough for the n digits, so that the entries of a count lie close together.
    int multiple_cells = 0;
    std::array<std::int16_t, max_base*(max_digit_count + 1) * digit_vector_cells> power_multiples;
    const std::int16_t* power_multiple(int d, int k) const {
        return &power_multiples[static_cast<std::size_t>((d * (digit_count + 1) + k) * multiple_cells)];
    }
    std::int16_t* power_multiple(int d, int k) {
        return &power_multiples[static_cast<std::size_t>((d * (digit_count + 1) + k) * multiple_cells)];
    }
    // Entry d holds (d^n - d) mod (base - 1). A number and its digit sum leave the same remainder
    // on division by base - 1, so a narcissistic multiset has a sum of these that is 0 mod base - 1.
    DigitCounts power_residues{};
    // Entry r has bit d set for each digit value d whose power residue is r.
    std::array<std::uint64_t, max_base> values_of_residue{};
    // The pairs of digit values v >= w whose power residues add up to r mod base - 1 are entries
    // residue_pairs_from[r] to residue_pairs_from[r + 1] of residue_pairs, by ascending v and then w.
    std::array<std::uint16_t, max_base + 1> residue_pairs_from{};
    std::array<std::array<std::uint8_t, 2>, max_base*(max_base + 1) / 2> residue_pairs{};
    // Entry [d][k] holds k * power_residues[d] mod base - 1.
    std::array<std::array<std::int16_t, max_digit_count + 1>, max_base> residue_multiples{};
    // Whether the descent lists the subtrees with few spare places directly.
    bool lists_spare_places = false;
    // 2^20 / base, rounded up, for divide_by_base.
    std::uint32_t base_reciprocal = 0;
    // The listing of the subtrees with few spare places, after what the descent reads at every
    // node: it lists those with at most listed_spare_places places beyond the ones that their
    // shared digits force.
    static constexpr int max_listed_spare_places = 4;
    int listed_spare_places = 2;
    // Bit r of entry d is set when a subtree of the level of d with listed_spare_places places
    // beyond those its shared digits force, whose counts above d and shown values leave the residue
    // r, is listed: where its residue's list is short enough for the base (with fewer places,
    // every subtree is listed).
    std::array<std::uint64_t, max_base> listed_residues{};
    // The multisets of 1 to max_listed_spare_places spare values, each value at most d, by the sum
    // of their power residues r mod base - 1: entries spare_lists_from[spare][d][r] to
    // spare_lists_from[spare][d][r + 1] of spare_lists, ordered by the sum of their powers, so that
    // the totals of a listing rise through them. Each entry holds the values, the largest first,
    // a place not taken holding `base`, whose power's rest is 0 (power_first_limbs).
    std::array<std::array<std::array<std::uint32_t, max_base + 1>, max_base>, max_listed_spare_places + 1>
        spare_lists_from;
    std::vector<std::array<std::uint8_t, max_listed_spare_places>> spare_lists;
    // The most entries one residue's list may hold, as many as all the multisets of four values of
    // base 26, C(29, 4), which is more than three of base 36 hold.
    static constexpr std::size_t max_spare_list = 23751;
    // Entry x holds the least first limb of a fraction whose leading base-b digit is x.
    std::array<std::uint64_t, max_base> digit_thresholds{};
    // Entry [k][d] holds the first limb of power_fractions[d][k], entry [k][base] 0.
    std::array<std::array<std::uint64_t, max_base + 1>, max_digit_count + 1> power_first_limbs;
    // Whether a listing scans every multiset of spare values by its residue, as the tests compare,
    // instead of taking only those whose next digit a multiset can show.
    bool scans_spare_places = false;
};

// Fills every table of the n-digit numbers of the base: rows 0 to base - 1 of the power table
// with d^n, those of power_fractions, power_multiples and power_residues, and the rest from them.
// The tables are sized for the widest count, about 11 MB: keep them off the stack. Only the
// counts up to last_digit_count(base) are worth searching.
void build_tables(DigitCountTables& tables, int base, int n);

// How many spare places the descent of the base lists: a subtree with no more places beyond those
// its shared digits force is listed.
int listed_spare_places_of(int base);

// Sets the spare places that the descent of the tables lists, at most as many as a listing holds
// every multiset of (three from base 27 up), and fills the lists for them.
void list_spare_places_up_to(DigitCountTables& tables, int places);

// Returns v / base for a column sum v, 0 <= v < column_sum_limit and at most (max_digit_count + 1)
// * base, with one multiplication instead of a division. Exact: the rounded-up reciprocal exceeds
// 2^20 / base by at most 1, so the product exceeds v * 2^20 / base by less than column_sum_limit,
// at most 2^20 / max_base: less than 1 / base of a unit once shifted, too little to carry the
// fraction of v / base, at most 1 - 1 / base, past the next whole number.
inline int divide_by_base(const DigitCountTables& tables, int v) {
    static_assert(column_sum_limit * max_base <= 1 << 20, "the error stays below 1 / base");
    static_assert(std::uint64_t{max_digit_count + 1} * ((1u << 20) + max_base) <= UINT32_MAX,
                  "the product, at most (max_digit_count + 1) * (2^20 + base), fits 32 bits");
    return static_cast<int>((static_cast<std::uint32_t>(v) * tables.base_reciprocal) >> 20);
}

// Returns the number in cells 1 to n as a fraction of base^n, rounded down to the last bit of a
// Fraction of fraction_limbs limbs.
Fraction fraction_of(const DigitCountTables& tables, const DigitVector& number);

// Returns the least k in 0 to remaining for which partial + k * d^n + (remaining - k) * (d - 1)^n
// reaches base^(n - 1), or remaining + 1 when no k does. d is at least 1.
int min_count(const DigitCountTables& tables, const DigitVector& partial, int remaining, int d);

// Returns the largest k in 0 to remaining for which partial + k * d^n stays below base^n; the
// upper bound of the descent by length bounds.
int max_count(const DigitCountTables& tables, const DigitVector& partial, int remaining, int d);
