#include "search/cost/cost_model.hpp"

#include <array>
#include <cmath>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"

namespace {

// last_digit_count of every base, worked out once: each takes some hundred thousand steps.
int last_count_of(int base) {
    static const std::array<int, max_base + 1> last_counts = [] {
        std::array<int, max_base + 1> counts{};
        for (int b = 2; b <= max_base; ++b) counts[static_cast<unsigned>(b)] = last_digit_count(b);
        return counts;
    }();
    return last_counts[static_cast<unsigned>(base)];
}

// The logarithm of the number of multisets of n digits of the base, C(n + b - 1, b - 1).
double log_multisets(int base, int digits) {
    return std::lgamma(digits + base) - std::lgamma(base) - std::lgamma(digits + 1);
}

// Whether every digit value v has v^n = v mod b - 1, so that the residues cut nothing and the
// descent runs without the listing.
bool every_residue_zero(int base, int digits) {
    const int modulus = base - 1;
    for (int v = 0; v < base; ++v) {
        int power = 1 % modulus;
        for (int i = 0; i < digits; ++i) power = power * v % modulus;
        if (power != v % modulus) return false;
    }
    return true;
}

}  // namespace

// ln t = c0 + c1 b + a ln C(n + b - 1, b - 1) + (p + q b) ln(1 - x + 1/N) + (r + s b) x
//        + (u + v b) x^2 + (w + y b) z,
// N the base's last digit count, x = n / N, z = 1 where every residue is 0. The search visits a
// power of the multisets, and cuts them harder as the count nears N, where hardly any multiset's
// powers add up to n digits; the more so the larger the base. The coefficients are a
// least-squares fit of ln t over 907 counts of the bases 12 to 36, measured with
// bench/count_candidates, the costlier ones through a dozen shards spread over the count.
double expected_count_seconds(int base, int digits) {
    const double last = last_count_of(base);
    const double x = digits / last;
    const double b = base;
    const double log_seconds = -17.4851 - 0.00689118 * b + 0.738302 * log_multisets(base, digits) +
                               (-2.17789 + 1.10972 * b) * std::log(1 - x + 1 / last) +
                               (0.90296 + 0.615459 * b) * x + (-10.0372 + 1.59051 * b) * x * x +
                               (every_residue_zero(base, digits) ? -0.24287 + 0.0197817 * b : 0);
    return std::exp(log_seconds);
}
