// The plain enumeration of every digit multiset, and the check of one candidate: the simplest
// search, which the tests compare the others against.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "search/strategies.hpp"

namespace {

// The enumeration and the check over the tables of one digit count, keeping the column sums of
// the candidate in walk.columns: each count step adds or removes one power, so a candidate is
// tested from sums at hand.
class PlainEnumeration {
  public:
    PlainEnumeration(const DigitCountTables& tables, SearchWalk& walk) : tables_(tables), walk_(walk) {}

    void check_ones_alike(int first, int last, int carry, int remaining);
    void share_places(int remaining, int e, int residue);

  private:
    void share_ones_and_zeros(int remaining);
    void add_to_columns(int d, int copies);

    const DigitCountTables& tables_;
    SearchWalk& walk_;
};

// Tests at once the candidates whose last places hold from `first` to `last` ones, the rest
// zeros, and whose lowest column sums all carry `carry` into the second position. Their sums
// differ in the lowest digit alone, so the digits above it are found once for all of them.
void PlainEnumeration::check_ones_alike(int first, int last, int carry, int remaining) {
    const DigitVector& columns = walk_.columns;
    const int n = tables_.digit_count;
    const int base = tables_.base;
    const int first_lowest_digit = columns[1] + first - carry * base;

    // The digits above the lowest, counted; a digit value that shows more often than any of the
    // candidates holds it fails them all. The counts of 2 and up are fixed, and there are at most
    // `last` ones and `remaining - first` zeros.
    DigitCounts most = walk_.counts;
    most[1] = static_cast<std::int16_t>(last);
    most[0] = static_cast<std::int16_t>(remaining - first);
    DigitCounts shown{};
    DigitVector sum;
    int digit = 0;
    for (int i = 2; i <= n; ++i) {
        const int column = columns[i] + carry;
        carry = divide_by_base(tables_, column);
        digit = column - carry * base;
        sum[i] = static_cast<std::int16_t>(digit);
        if (++shown[digit] > most[digit]) return;
    }
    // A zero top digit means fewer than n digits, a carry left over more. With a single digit
    // the lowest is the top one, tested with each candidate.
    if (carry != 0 || (n > 1 && digit == 0)) return;

    // The lowest digit is the only one left to show what the digits above still lack.
    int lacking = 0;
    int lacked_value = 0;
    for (int v = 2; v < base; ++v) {
        if (shown[v] < walk_.counts[v]) {
            lacking += walk_.counts[v] - shown[v];
            lacked_value = v;
        }
    }
    if (lacking > 1) return;
    for (int ones = first; ones <= last; ++ones) {
        const int lowest_digit = first_lowest_digit + (ones - first);
        const bool fits = lacking == 1 ? lowest_digit == lacked_value : lowest_digit <= 1;
        if (fits && (n > 1 || lowest_digit != 0) && shown[1] + (lowest_digit == 1) == ones &&
            shown[0] + (lowest_digit == 0) == remaining - ones) {
            sum[1] = static_cast<std::int16_t>(lowest_digit);
            walk_.write_number(sum, n);
        }
    }
}

// Shares the last `remaining` places between ones and zeros, in ascending count of ones. 1^n is 1,
// so each further one raises the lowest column sum by 1 and changes no other; the candidates are
// tested in runs that carry alike out of the lowest position.
void PlainEnumeration::share_ones_and_zeros(int remaining) {
    walk_.candidates_checked += static_cast<std::uint64_t>(remaining + 1);
    const int lowest = walk_.columns[1];
    for (int first = 0; first <= remaining;) {
        const int carry = divide_by_base(tables_, lowest + first);
        const int last = std::min(remaining, (carry + 1) * tables_.base - 1 - lowest);
        check_ones_alike(first, last, carry, remaining);
        first = last + 1;
    }
}

// Adds copies * d^n to the column sums; copies may be negative. The cells are handled four at a
// time as the 16-bit lanes of a 64-bit word: every lane holds a column sum before and after, and
// so does every product, all below column_sum_limit and so below 2^15, so no lane carries or
// borrows into the next. Cell 0 of the power is its length and is masked out; the cells above it
// are 0.
void PlainEnumeration::add_to_columns(int d, int copies) {
    static_assert(column_sum_limit <= 1 << 15, "column sums stay within their lanes");
    DigitVector& columns = walk_.columns;
    const DigitVector& power = tables_.powers[d];
    const auto factor = static_cast<std::uint64_t>(copies < 0 ? -copies : copies);
    for (int cell = 0; cell <= power[0]; cell += 4) {
        std::uint64_t sums;
        std::uint64_t digits;
        std::memcpy(&sums, &columns[cell], sizeof sums);
        std::memcpy(&digits, &power[cell], sizeof digits);
        if (cell == 0) digits &= ~std::uint64_t{0xFFFF};
        sums = copies < 0 ? sums - digits * factor : sums + digits * factor;
        std::memcpy(&columns[cell], &sums, sizeof sums);
    }
}

// Shares `remaining` places among the digit values e down to 0, as enumerate_plain does, with the
// column sums holding every digit value above e, and `residue` the sum of their power residues,
// mod base - 1.
//
// Casting out base - 1: a narcissistic total and its digit sum leave the same remainder mod
// base - 1, and its digit sum is that of its multiset, so the power residues (d^n - d) of a
// narcissistic multiset add up to 0 mod base - 1. Ones and zeros have residue 0, so below the
// level of twos the residue is final, and a count of twos that leaves it nonzero rejects all the
// candidates below it at once: they are counted as checked without being summed.
void PlainEnumeration::share_places(int remaining, int e, int residue) {
    const int modulus = tables_.base - 1;
    std::int16_t& count = walk_.counts[e];
    if (e == 1) {
        if (residue != 0) {
            walk_.candidates_checked += static_cast<std::uint64_t>(remaining + 1);
        } else {
            share_ones_and_zeros(remaining);
        }
        return;
    }
    if (e == 2) {
        // The twos are added to the column sums only for the counts that pass.
        const int step = tables_.power_residues[2];
        int added = 0;
        for (count = 0; count <= remaining; ++count) {
            if (residue == 0) {
                add_to_columns(2, count - added);
                added = count;
                share_places(remaining - count, 1, 0);
            } else {
                walk_.candidates_checked += static_cast<std::uint64_t>(remaining - count + 1);
            }
            residue += step;
            if (residue >= modulus) residue -= modulus;
        }
        add_to_columns(2, -added);
        return;
    }
    const int step = tables_.power_residues[e];
    for (count = 0; count <= remaining; ++count) {
        share_places(remaining - count, e - 1, residue);
        add_to_columns(e, 1);
        residue += step;
        if (residue >= modulus) residue -= modulus;
    }
    add_to_columns(e, -(remaining + 1));
}

}  // namespace

void enumerate_plain(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                     int remaining, int b) {
    const int n = tables.digit_count;
    // The digit values from b up are in the partial sum; their residues are its digit sum less
    // their own digits, mod base - 1.
    int residue = 0;
    for (int i = 1; i <= n; ++i) {
        walk.columns[i] = partial[i];
        residue += partial[i];
    }
    for (int v = b; v < tables.base; ++v) residue -= walk.counts[v] * v;
    const int modulus = tables.base - 1;
    residue %= modulus;
    if (residue < 0) residue += modulus;
    PlainEnumeration(tables, walk).share_places(remaining, b - 1, residue);
}

void check_candidate(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                     int ceiling) {
    const int n = tables.digit_count;
    assert(ceiling >= 1);
    // The ones and zeros are left out of the column sums, as during the enumeration.
    for (int i = 1; i <= n; ++i) {
        int column = partial[i];
        // Power lengths never grow as v falls, so the first row too short for position i ends
        // the walk; row 1 has length 1, so the walk stops there at the latest.
        for (int v = ceiling; v >= 2 && tables.powers[v][0] >= i; --v)
            column += tables.powers[v][i] * walk.counts[v];
        walk.columns[i] = static_cast<std::int16_t>(column);
    }
    ++walk.candidates_checked;
    const int ones = walk.counts[1];
    PlainEnumeration(tables, walk)
        .check_ones_alike(ones, ones, divide_by_base(tables, walk.columns[1] + ones), ones + walk.counts[0]);
}
