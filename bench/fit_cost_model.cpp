// Fits the cost model's coefficients to measured counts: reads lines "BASE DIGITS SECONDS" (as
// bench/measure_counts.sh writes them) on standard input and prints the fit in the form of
// fitted_coefficients in search/cost/cost_model.cpp, and how close it comes to the counts.
// Usage: fit_cost_model <counts.txt
#include <cstdio>

#include "bench/cost_fit.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"

int main() {
    std::vector<MeasuredCount> counts;
    for (MeasuredCount m; std::scanf("%d %d %lf", &m.base, &m.digits, &m.seconds) == 3; counts.push_back(m)) {
        if (m.base < min_base || m.base > max_base || m.digits < 1 || m.digits > last_digit_count(m.base) ||
            !(m.seconds > 0)) {
            std::fprintf(stderr, "fit_cost_model: not a count: %d %d %g\n", m.base, m.digits, m.seconds);
            return 2;
        }
    }
    const std::optional<CostCoefficients> fit = fit_cost_coefficients(counts);
    if (!fit) {
        std::fprintf(stderr, "fit_cost_model: %zu counts are too few or too alike to fit\n", counts.size());
        return 1;
    }
    std::printf("constexpr std::array<double, cost_model_size> fitted_coefficients = {\n   ");
    for (std::size_t i = 0; i < fit->size(); ++i)
        std::printf(" %.6g%s", (*fit)[i], i + 1 < fit->size() ? "," : "};\n");
    std::printf("// %d of %zu counts within a factor of 2\n", counts_within_twice(*fit, counts),
                counts.size());
}
