// How far the descent has come through a digit count, for a display of progress.
#pragma once

#include "search/search_state.hpp"
#include "search/tables.hpp"

// Returns the share, from 0 to 1, of all multisets of the digit count that come before the node
// at which the descent stands, whose counts from base - 1 down to level are set in walk.counts:
// the order of the search by counts of the high digit values, with every subtree weighted by its
// number of multisets. It never falls as the search goes on.
double searched_fraction(const DigitCountTables& tables, const SearchState& walk, int level);

// Returns the number of multisets of `places` digits over `values` digit values, C(places +
// values - 1, values - 1), as a double: up to C(134, 35), far beyond any integer type.
double multisets(int places, int values);
