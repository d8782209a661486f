// Runs pieces of the search on a chosen base and digit count and collects what they write.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/tables.hpp"
#include "search/walk.hpp"

// The tables and the walk that the helpers below search with, one of each for the whole test
// program; a test that needs more makes its own.
DigitCountTables& test_tables();
SearchWalk& test_walk();

// Every line written through test_walk() since the last prepare_search.
extern std::vector<std::string> recorded_lines;

// A sink that appends each line to `lines`.
ResultSink recorder(std::vector<std::string>& lines);

// Readies test_tables() and test_walk() for base and digit count n, their results recorded in
// recorded_lines. Returns whether a number of n digits of the base can be narcissistic:
// n <= last_digit_count(base).
bool prepare_search(int base, int n);

// The lines that enumerate_plain writes from the all-zero sum.
std::vector<std::string> plain_lines(int base, int n);

// The lines that descend_by_length_bounds writes from the all-zero sum.
std::vector<std::string> by_length_lines(int base, int n);

// The lines that descend writes from the all-zero sum.
std::vector<std::string> descend_lines(int base, int n);

// The numbers of a whole run of the base, every digit count up to the first that
// no number of the base reaches, found as the program finds them, grouped by digit count as sets.
std::map<int, std::set<std::string>> whole_base(int base);

// The published list of the base (2 to 10), grouped by digit count.
std::map<int, std::set<std::string>> known_numbers(int base);
