// The plain enumeration of every digit multiset, and the check of one candidate: the simplest
// search, which the tests compare the others against.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "search/search_state.hpp"

namespace {

// Cell i holds the column sum at position i of the candidate being enumerated: the partial sum's
// digit plus counts[v] * powers[v][i] for every digit value v counted so far. Each count step
// adds or removes one power, so a candidate is tested from sums at hand.
DigitVector columns;

// Writes the number whose digits are in cells 1 to n of sum.
void write_number(const DigitVector& sum) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    for (int i = n; i >= 1; --i) s.line_buffer[n - i] = digit_char(sum[i]);
    s.line_buffer[n] = '\0';
    s.write_result(s.line_buffer.data());
}

// Tests at once the candidates whose last places hold from `first` to `last` ones, the rest
// zeros, and whose lowest column sums all carry `carry` into the second position. Their sums
// differ in the lowest digit alone, so the digits above it are found once for all of them.
void check_ones_alike(int first, int last, int carry, int remaining) {
    const SearchState& s = search_state;
    const int n = s.digit_count;
    const int base = s.base;
    const int first_lowest_digit = columns[1] + first - carry * base;

    // The digits above the lowest, counted; a digit value that shows more often than any of the
    // candidates holds it fails them all. The counts of 2 and up are fixed, and there are at most
    // `last` ones and `remaining - first` zeros.
    DigitCounts most = s.counts;
    most[1] = static_cast<std::int16_t>(last);
    most[0] = static_cast<std::int16_t>(remaining - first);
    DigitCounts shown{};
    DigitVector sum;
    int digit = 0;
    for (int i = 2; i <= n; ++i) {
        const int column = columns[i] + carry;
        carry = divide_by_base(column);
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
        if (shown[v] < s.counts[v]) {
            lacking += s.counts[v] - shown[v];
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
            write_number(sum);
        }
    }
}

// Shares the last `remaining` places between ones and zeros, in ascending count of ones. 1^n is 1,
// so each further one raises the lowest column sum by 1 and changes no other; the candidates are
// tested in runs that carry alike out of the lowest position.
void share_ones_and_zeros(int remaining) {
    SearchState& s = search_state;
    s.candidates_checked += static_cast<std::uint64_t>(remaining + 1);
    const int lowest = columns[1];
    for (int first = 0; first <= remaining;) {
        const int carry = divide_by_base(lowest + first);
        const int last = std::min(remaining, (carry + 1) * s.base - 1 - lowest);
        check_ones_alike(first, last, carry, remaining);
        first = last + 1;
    }
}

// Adds copies * d^n to the column sums; copies may be negative. The cells are handled four at a
// time as the 16-bit lanes of a 64-bit word: every lane holds a column sum before and after, and
// so does every product, all below column_sum_limit and so below 2^15, so no lane carries or
// borrows into the next. Cell 0 of the power is its length and is masked out; the cells above it
// are 0.
void add_to_columns(int d, int copies) {
    static_assert(column_sum_limit <= 1 << 15, "column sums stay within their lanes");
    const DigitVector& power = search_state.powers[d];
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
void share_places(int remaining, int e, int residue) {
    SearchState& s = search_state;
    const int modulus = s.base - 1;
    std::int16_t& count = s.counts[e];
    if (e == 1) {
        if (residue != 0) {
            s.candidates_checked += static_cast<std::uint64_t>(remaining + 1);
        } else {
            share_ones_and_zeros(remaining);
        }
        return;
    }
    if (e == 2) {
        // The twos are added to the column sums only for the counts that pass.
        const int step = s.power_residues[2];
        int added = 0;
        for (count = 0; count <= remaining; ++count) {
            if (residue == 0) {
                add_to_columns(2, count - added);
                added = count;
                share_places(remaining - count, 1, 0);
            } else {
                s.candidates_checked += static_cast<std::uint64_t>(remaining - count + 1);
            }
            residue += step;
            if (residue >= modulus) residue -= modulus;
        }
        add_to_columns(2, -added);
        return;
    }
    const int step = s.power_residues[e];
    for (count = 0; count <= remaining; ++count) {
        share_places(remaining - count, e - 1, residue);
        add_to_columns(e, 1);
        residue += step;
        if (residue >= modulus) residue -= modulus;
    }
    add_to_columns(e, -(remaining + 1));
}

}  // namespace

void enumerate_plain(const DigitVector& partial, int remaining, int b) {
    const SearchState& s = search_state;
    const int n = s.digit_count;
    // The digit values from b up are in the partial sum; their residues are its digit sum less
    // their own digits, mod base - 1.
    int residue = 0;
    for (int i = 1; i <= n; ++i) {
        columns[i] = partial[i];
        residue += partial[i];
    }
    for (int v = b; v < s.base; ++v) residue -= s.counts[v] * v;
    const int modulus = s.base - 1;
    residue %= modulus;
    if (residue < 0) residue += modulus;
    share_places(remaining, b - 1, residue);
}

void check_candidate(const DigitVector& partial, int ceiling) {
    SearchState& s = search_state;
    const int n = s.digit_count;
    assert(ceiling >= 1);
    // The ones and zeros are left out of the column sums, as during the enumeration.
    for (int i = 1; i <= n; ++i) {
        int column = partial[i];
        // Power lengths never grow as v falls, so the first row too short for position i ends
        // the walk; row 1 has length 1, so the walk stops there at the latest.
        for (int v = ceiling; v >= 2 && s.powers[v][0] >= i; --v) column += s.powers[v][i] * s.counts[v];
        columns[i] = static_cast<std::int16_t>(column);
    }
    ++s.candidates_checked;
    const int ones = s.counts[1];
    check_ones_alike(ones, ones, divide_by_base(columns[1] + ones), ones + s.counts[0]);
}
