// Whether a numeral is narcissistic, and its decimal form, exactly, with GMP.
#include "apps/bfile/narcissistic_check.hpp"

#include <gmpxx.h>

#include <array>
#include <cstddef>

#include "common/digit_characters.hpp"
#include "common/limits.hpp"

namespace {

mpz_class value_of(std::string_view numeral, int base) { return mpz_class(std::string(numeral), base); }

}  // namespace

bool is_narcissistic(std::string_view numeral, int base) {
    // Equal digits have equal powers: each digit value's power is raised once, times its count.
    std::array<unsigned long, max_base> counts{};
    for (const char digit : numeral) ++counts[static_cast<std::size_t>(digit_value(digit))];
    mpz_class sum;
    mpz_class power;
    for (unsigned long value = 1; value < counts.size(); ++value) {
        if (counts[value] == 0) continue;
        mpz_ui_pow_ui(power.get_mpz_t(), value, numeral.size());
        sum += power * counts[value];
    }
    return sum == value_of(numeral, base);
}

std::string decimal_of(std::string_view numeral, int base) { return value_of(numeral, base).get_str(10); }
