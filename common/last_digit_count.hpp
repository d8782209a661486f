// The last digit count at which a base can have a narcissistic number.
#pragma once

#include <array>

// An n-digit number is at least base^(n - 1), and the n-th powers of its digits add up to at most
// n * (base - 1)^n, so none is narcissistic once n * (base - 1)^n < base^(n - 1). That ratio
// falls with every n from base on, so the counts that can hold one run from 1 to this. Exact:
// (base - 1)^n is kept in base-b digits, and n times it reaches base^(n - 1) when it has n digits.
// Base 10 gives 60, base 16 116, base 36 333.
constexpr int last_digit_count(int base) {
    // Base 36 stops at 333 digits; n * (base - 1)^n has at most n + 2 digits.
    std::array<int, 340> power{};  // (base - 1)^n, least significant digit first
    power[0] = 1;
    int length = 1;
    for (int n = 1;; ++n) {
        int carry = 0;
        for (int i = 0; i < length; ++i) {
            const int v = power[static_cast<unsigned>(i)] * (base - 1) + carry;
            power[static_cast<unsigned>(i)] = v % base;
            carry = v / base;
        }
        for (; carry != 0; carry /= base) power[static_cast<unsigned>(length++)] = carry % base;
        // The digits of n * (base - 1)^n: only its length matters.
        long long rest = 0;
        int digits = 0;
        for (int i = 0; i < length || rest != 0; ++i, rest /= base) {
            if (i < length) rest += static_cast<long long>(power[static_cast<unsigned>(i)]) * n;
            ++digits;
        }
        if (digits < n) return n - 1;
    }
}
