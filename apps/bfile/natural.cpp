// Schoolbook arithmetic in limbs of 10^9: a limb times a 32-bit factor is below 10^9 * 2^32, and
// each carry it leaves is at most 2^32 + 1, so every step fits in 64 bits.
#include "apps/bfile/natural.hpp"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::uint64_t limb_size = 1'000'000'000;

}  // namespace

Natural::Natural(std::uint32_t value) { multiply_add(0, value); }

void Natural::multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
        const std::uint64_t value = limb * std::uint64_t{factor} + carry;
        limb = static_cast<std::uint32_t>(value % limb_size);
        carry = value / limb_size;
    }
    for (; carry != 0; carry /= limb_size) limbs_.push_back(static_cast<std::uint32_t>(carry % limb_size));
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

void Natural::add_multiple(const Natural& other, std::uint32_t factor) {
    limbs_.resize(std::max(limbs_.size(), other.limbs_.size()), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint64_t product = i < other.limbs_.size() ? other.limbs_[i] * std::uint64_t{factor} : 0;
        // The limb and the product are below 10^9 * 2^32 together, and the carry is at most 2^32 + 1.
        const std::uint64_t value = limbs_[i] + product + carry;
        limbs_[i] = static_cast<std::uint32_t>(value % limb_size);
        carry = value / limb_size;
    }
    for (; carry != 0; carry /= limb_size) limbs_.push_back(static_cast<std::uint32_t>(carry % limb_size));
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

std::string Natural::decimal() const {
    if (limbs_.empty()) return "0";
    // The top limb without leading zeros, every lower one padded to nine digits.
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
        char padded[10];
        std::snprintf(padded, sizeof padded, "%09u", static_cast<unsigned>(*limb));
        text += padded;
    }
    return text;
}
