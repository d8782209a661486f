// Whole numbers of any size, with just the arithmetic the b-file writer needs: building a number
// digit by digit, adding multiples, comparing, and writing it in decimal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Natural {
  public:
    // The number value; zero without one.
    explicit Natural(std::uint32_t value = 0);

    // Sets this number to this * factor + addend.
    void multiply_add(std::uint32_t factor, std::uint32_t addend);

    // Adds other * factor to this number.
    void add_multiple(const Natural& other, std::uint32_t factor);

    // Returns the number in decimal, without leading zeros; "0" for zero.
    std::string decimal() const;

    friend bool operator==(const Natural&, const Natural&) = default;

  private:
    // Limbs of nine decimal digits, so that writing in decimal is only printing them; least
    // significant first and the top one never zero, so that equal numbers have equal limbs.
    std::vector<std::uint32_t> limbs_;
};
