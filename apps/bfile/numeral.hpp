// Whole numbers written in a base from 2 to 36, as the program writes them: their digits and their
// value.
#pragma once

#include <string_view>

#include "common/line_forms.hpp"
#include "apps/bfile/natural.hpp"

// Returns the value of numeral, a string of digits each below base.
Natural value_of(std::string_view numeral, int base);
