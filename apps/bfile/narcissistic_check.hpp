// Whether numerals of a base are narcissistic, an n-digit number that is the sum of its digits
// each to the power n, and their values in decimal: exactly, with GMP, however long they are.
#pragma once

#include <string>
#include <string_view>

// Both take numeral as a non-empty string of digits each below base, 0-9 and A-Z only: GMP
// would also read lower case and blanks, which the b-file writer refuses before.

// Whether numeral is narcissistic in base.
bool is_narcissistic(std::string_view numeral, int base);

// Returns the value of numeral in base, in decimal without leading zeros.
std::string decimal_of(std::string_view numeral, int base);
