// The last level of the descent: the totals of the ones and zeros, checked exactly.
#pragma once

#include "search/search_state.hpp"
#include "search/tables.hpp"

// Checks, with the counts of 2 and up set and those of walk.start_level and up summed in
// walk.start_sum, every count of ones from least to most, the rest of the `remaining` places
// zeros, and writes each total whose digits are exactly its multiset. The counts of 1 and 0 are as
// before when it returns.
void check_ones(const DigitCountTables& tables, SearchState& walk, int remaining, int least, int most);
