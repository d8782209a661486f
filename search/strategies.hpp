// The ways to search a digit count, each reading the tables of the count and changing only its
// walk. All of them write the same lines in the same order: ascending count of the digit value
// base - 1, then of base - 2, and so on. The program uses search_digit_count; the others are the
// references that the tests check it against and the benchmarks compare.
#pragma once

#include "search/descent/descend.hpp"
#include "search/digits.hpp"
#include "search/tables.hpp"
#include "search/walk.hpp"

// The program's search of the digit count of the tables, from the all-zero sum, handing each
// number found to walk.results: the descent, in every base. It writes the lines of the plain
// enumeration in every base, base 2 included, so no base needs another strategy.
inline void search_digit_count(const DigitCountTables& tables, SearchWalk& walk) {
    descend(tables, walk, zero_vector, tables.digit_count, tables.base);
}

// The descent by length bounds: the same, but only the counts that would give a total of more or
// fewer than n digits are skipped; the values from where that prunes nothing down are enumerated
// plainly. Far more candidates than the descent, far fewer than the plain enumeration. b is at
// least 3.
void descend_by_length_bounds(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                              int remaining, int b);

// The plain enumeration: checks every way of sharing `remaining` places among the digit values
// 0 to b - 1, C(remaining + b - 1, b - 1) of them, in ascending order of counts[b - 1], then
// counts[b - 2], and so on, at a few nanoseconds each; the powers of the values from b up must be
// in partial.
void enumerate_plain(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                     int remaining, int b);

// Tests the one multiset in walk.counts, whose digit values above ceiling (at least 1) are
// already summed in partial, and writes the number when its digits are exactly the multiset.
void check_candidate(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                     int ceiling);
