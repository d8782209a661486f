#include "search/cost_model.hpp"

#include <array>
#include <cmath>

#include "search/digits.hpp"
#include "search/last_digit_count.hpp"

// The logarithm of the number of multisets of n digits of the base, C(n + b - 1, b - 1).
static double log_multisets(int base, int digits) {
    return std::lgamma(digits + base) - std::lgamma(base) - std::lgamma(digits + 1);
}

// last_digit_count of every base, worked out once: each takes some hundred thousand steps.
static int last_count_of(int base) {
    static const std::array<int, max_base + 1> last_counts = [] {
        std::array<int, max_base + 1> counts{};
        for (int b = 2; b <= max_base; ++b) counts[static_cast<unsigned>(b)] = last_digit_count(b);
        return counts;
    }();
    return last_counts[static_cast<unsigned>(base)];
}

// The search visits a power of the multisets, which it cuts harder as the digit count nears the
// base's last one, where hardly any multiset's powers add up to as many digits; x is how far the
// count has come towards it. The coefficients are a least-squares fit of the logarithm of the
// seconds measured per count (bench/count_candidates, or sampled shards of the costly counts).
double expected_count_seconds(int base, int digits) {
    const double last = last_count_of(base);
    const double x = digits / last;
    const double log_seconds = -16.2 - 0.00762 * base + 0.6868 * log_multisets(base, digits) +
                               15.74 * std::log(1 - x + 1 / last) + 10.64 * x + 17.3 * x * x;
    return std::exp(log_seconds);
}
