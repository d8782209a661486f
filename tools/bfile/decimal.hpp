// Whole numbers of any length written in a base from 2 to 36, rewritten in decimal.
#pragma once

#include <string>
#include <string_view>

// The value of digit, '0' to '9' then 'A' to 'Z' as the program writes them, or -1 for any other
// character, lower-case letters included.
int digit_value(char digit);

// Returns numeral, a non-empty string of digits each below base, written in decimal.
std::string decimal_of(std::string_view numeral, int base);
