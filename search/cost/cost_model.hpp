// What the search of one digit count is expected to cost, so that a run can be cut into jobs of
// about the same length before any of it is searched.
#pragma once

// The expected CPU seconds of the search of the digit count of the base (1 <= digits <=
// last_digit_count(base)) on one core, from a model fitted to measured counts of bases 12 to 36.
double expected_count_seconds(int base, int digits);
