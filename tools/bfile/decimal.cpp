// Base conversion in limbs of nine decimal digits: a 99-digit base-36 number has 155 decimal
// digits, far past any built-in integer, and fits in 18 limbs.
#include "tools/bfile/decimal.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::uint32_t limb_size = 1'000'000'000;

}  // namespace

int digit_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'Z') return digit - 'A' + 10;
    return -1;
}

std::string decimal_of(std::string_view numeral, int base) {
    // Least significant limb first; each digit multiplies the value by the base and adds itself.
    std::vector<std::uint32_t> limbs{0};
    for (const char digit : numeral) {
        std::uint64_t carry = static_cast<std::uint64_t>(digit_value(digit));
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t value = static_cast<std::uint64_t>(limb) * static_cast<std::uint64_t>(base) + carry;
            limb = static_cast<std::uint32_t>(value % limb_size);
            carry = value / limb_size;
        }
        if (carry > 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    // The top limb without leading zeros, every lower one padded to nine digits.
    std::string text = std::to_string(limbs.back());
    for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
        char padded[10];
        std::snprintf(padded, sizeof padded, "%09u", static_cast<unsigned>(*limb));
        text += padded;
    }
    return text;
}
