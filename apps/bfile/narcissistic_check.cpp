// The sum of a numeral's digit powers, added up exactly from a table of powers per digit count.
#include "apps/bfile/narcissistic_check.hpp"

#include <array>
#include <cstdint>

#include "apps/bfile/numeral.hpp"

NarcissisticCheck::NarcissisticCheck(int base) : base_(base) {}

Natural NarcissisticCheck::digit_power_sum(std::string_view numeral) {
    if (powers_.empty() || exponent_ != numeral.size()) {
        exponent_ = numeral.size();
        powers_.assign(static_cast<std::size_t>(base_), Natural(1));
        for (std::size_t value = 0; value < powers_.size(); ++value) {
            for (std::size_t i = 0; i < exponent_; ++i) {
                powers_[value].multiply_add(static_cast<std::uint32_t>(value), 0);
            }
        }
    }
    // Equal digits have equal powers: each digit value's power is added once, times its count.
    std::array<std::uint32_t, max_base> counts{};
    for (const char digit : numeral) ++counts[static_cast<std::size_t>(digit_value(digit))];
    Natural sum;
    for (std::size_t value = 1; value < powers_.size(); ++value) {
        sum.add_multiple(powers_[value], counts[value]);
    }
    return sum;
}

bool NarcissisticCheck::is_narcissistic(std::string_view numeral) {
    return value_of(numeral, base_) == digit_power_sum(numeral);
}
