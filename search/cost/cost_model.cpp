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

// The coefficients of the terms of cost_model_terms, in their order: a least-squares fit of ln t
// over 890 counts of the bases 12 to 36 measured with today's search (docs/search.md, "The cost
// of a count"). They hold only for the search they were measured with: a change of the descent
// that moves its cost (the test CostModel.FollowsTheNodesTheDescentVisits fails) wants them
// measured and fitted again, with bench/measure_counts.sh and bench/fit_cost_model.
constexpr std::array<double, cost_model_size> fitted_coefficients = {
    -18.1027, 0.00134086, 0.680146,   5.19221,   0.592309, -1.40564,
    1.09953,  10.308,     -0.0367714, -0.334878, 0.0307356};

}  // namespace

// The search visits a power of the multisets, and cuts them harder as the count nears N, where
// hardly any multiset's powers add up to n digits; the more so the larger the base. Where every
// residue is 0 the descent runs without the listing, and misses its savings.
std::array<double, cost_model_size> cost_model_terms(int base, int digits) {
    const double last = last_count_of(base);
    const double x = digits / last;
    const double b = base;
    const double nearness = std::log(1 - x + 1 / last);
    const double residues_zero = every_residue_zero(base, digits) ? 1 : 0;
    return {1,
            b,
            log_multisets(base, digits),
            nearness,
            b * nearness,
            x,
            b * x,
            x * x,
            b * x * x,
            residues_zero,
            b * residues_zero};
}

double expected_count_seconds(int base, int digits) {
    const std::array<double, cost_model_size> terms = cost_model_terms(base, digits);
    const std::array<double, cost_model_size>& c = fitted_coefficients;
    const double b = terms[1];
    const double nearness = terms[3];
    const double x = terms[5];
    // Each pair of coefficients that shares a factor is added up before it is multiplied: the
    // model's own order, whose rounding the plans' figures keep.
    const double log_seconds = c[0] + c[1] * b + c[2] * terms[2] + (c[3] + c[4] * b) * nearness +
                               (c[5] + c[6] * b) * x + (c[7] + c[8] * b) * x * x +
                               (terms[9] != 0 ? c[9] + c[10] * b : 0);
    return std::exp(log_seconds);
}
