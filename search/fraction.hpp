// Binary fractions of base^n in as many 64-bit limbs as the digit count needs, and the few
// operations the descent does on them: adding, subtracting, and multiplying by a word, which
// also takes leading base-b digits off a fraction one at a time.
#pragma once

#include <array>
#include <cstdint>

// 36^333 is below 2^1722; with the 10 bits more that the rounding of the powers needs, 28 limbs.
constexpr int max_limbs = 28;

// The limb counts that the descent is compiled for: each from 1 to 9, which serve every count up
// to 99 digits and most beyond, then steps of four up to max_limbs for the widest counts, where
// a limb or three more than needed cost little beside the few nodes they have.
constexpr int next_compiled_limbs(int limbs) { return limbs < 9 ? limbs + 1 : limbs < 12 ? 12 : limbs + 4; }

// The fewest compiled limbs that hold `limbs`.
constexpr int compiled_limbs(int limbs) {
    int compiled = 1;
    while (compiled < limbs) compiled = next_compiled_limbs(compiled);
    return compiled;
}
static_assert(compiled_limbs(max_limbs) == max_limbs);

// A fraction in L limbs: limb[0] holds the 64 bits right after the binary point, each further
// limb the next 64.
template <int L>
struct Limbs {
    std::array<std::uint64_t, L> limb;
};

// The form of the tables, which serve every digit count: only the first fraction_limbs limbs of
// an entry are used.
using Fraction = Limbs<max_limbs>;

__extension__ using DoubleWord = unsigned __int128;

// Sets sum to sum + addend modulo 1, over `count` limbs. Returns whether the true sum reached 1.
inline bool add_limbs(std::uint64_t* sum, const std::uint64_t* addend, int count) {
    std::uint64_t carry = 0;
    for (int i = count - 1; i >= 0; --i) {
        const DoubleWord total = DoubleWord{sum[i]} + addend[i] + carry;
        sum[i] = static_cast<std::uint64_t>(total);
        carry = static_cast<std::uint64_t>(total >> 64);
    }
    return carry != 0;
}

// Sets difference to difference - subtrahend modulo 1, over `count` limbs.
inline void subtract_limbs(std::uint64_t* difference, const std::uint64_t* subtrahend, int count) {
    std::uint64_t borrow = 0;
    for (int i = count - 1; i >= 0; --i) {
        const DoubleWord total = DoubleWord{difference[i]} - subtrahend[i] - borrow;
        difference[i] = static_cast<std::uint64_t>(total);
        borrow = static_cast<std::uint64_t>(total >> 64) & 1;
    }
}

// Sets fraction to fraction * factor modulo 1, over `count` limbs, and returns the whole part of
// the product. Nothing is rounded: with the base as factor, the whole part is the next base-b
// digit and the fraction keeps what lies below it.
inline std::uint64_t multiply_limbs(std::uint64_t* fraction, std::uint64_t factor, int count) {
    std::uint64_t carry = 0;
    for (int i = count - 1; i >= 0; --i) {
        const DoubleWord product = DoubleWord{fraction[i]} * factor + carry;
        fraction[i] = static_cast<std::uint64_t>(product);
        carry = static_cast<std::uint64_t>(product >> 64);
    }
    return carry;
}

// The same on whole fractions, with the count of limbs known when compiling.
template <int L>
bool add_to(Limbs<L>& sum, const Limbs<L>& addend) {
    return add_limbs(sum.limb.data(), addend.limb.data(), L);
}

template <int L>
void subtract_from(Limbs<L>& difference, const Limbs<L>& subtrahend) {
    subtract_limbs(difference.limb.data(), subtrahend.limb.data(), L);
}

template <int L>
std::uint64_t multiply(Limbs<L>& fraction, std::uint64_t factor) {
    return multiply_limbs(fraction.limb.data(), factor, L);
}

// A fraction of one limb.
inline std::uint64_t multiply(std::uint64_t& fraction, std::uint64_t factor) {
    const DoubleWord product = DoubleWord{fraction} * factor;
    fraction = static_cast<std::uint64_t>(product);
    return static_cast<std::uint64_t>(product >> 64);
}

// Returns the first L limbs of a table entry.
template <int L>
Limbs<L> leading_limbs(const Fraction& fraction) {
    Limbs<L> result;
    for (int i = 0; i < L; ++i)
        result.limb[static_cast<std::size_t>(i)] = fraction.limb[static_cast<std::size_t>(i)];
    return result;
}

// Returns the first limb of a - b modulo 1, over the first L limbs of both.
template <int L>
std::uint64_t leading_limb_of_difference(const Fraction& a, const Fraction& b) {
    // The borrow out of the limbs after the first: a's are below b's, read as one number.
    bool borrow = false;
    for (int i = 1; i < L && !borrow; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (a.limb[k] != b.limb[k]) {
            borrow = a.limb[k] < b.limb[k];
            break;
        }
    }
    return a.limb[0] - b.limb[0] - (borrow ? 1 : 0);
}
