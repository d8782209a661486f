// Whole numbers written in a base from 2 to 36, as the program writes them: their digits and their
// value.
#pragma once

#include <string_view>

#include "tools/bfile/natural.hpp"

// The value of digit, '0' to '9' then 'A' to 'Z' as the program writes them, or -1 for any other
// character, lower-case letters included.
int digit_value(char digit);

// Returns the value of numeral, a string of digits each below base.
Natural value_of(std::string_view numeral, int base);
