// Whether numerals of a base are narcissistic: an n-digit number that is the sum of its digits
// each to the power n.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "apps/bfile/natural.hpp"

class NarcissisticCheck {
  public:
    explicit NarcissisticCheck(int base);

    // Returns the sum of the digits of numeral, a non-empty string of digits each below the base,
    // each raised to the power of the count of digits.
    Natural digit_power_sum(std::string_view numeral);

    // Whether numeral, a non-empty string of digits each below the base, is narcissistic.
    bool is_narcissistic(std::string_view numeral);

  private:
    int base_;
    // Every digit value to the power exponent_, kept for the numerals that follow: the program
    // writes its numbers grouped by digit count.
    std::size_t exponent_ = 0;
    std::vector<Natural> powers_;
};
