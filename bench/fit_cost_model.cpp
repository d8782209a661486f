// Fits the cost model's coefficients to measured counts: reads lines "BASE DIGITS SECONDS" (as
// bench/measure_counts.sh writes them) on standard input and prints the least-squares fit of
// ln SECONDS over the terms of cost_model_terms, in their order, in the form of
// fitted_coefficients in search/cost/cost_model.cpp, and how far the fit is from the counts.
// Usage: fit_cost_model <counts.txt
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "search/cost/cost_model.hpp"

namespace {

constexpr int size = cost_model_size;
using Terms = std::array<double, size>;

struct Measured {
    int base;
    int digits;
    double seconds;
};

// Solves the normal equations of the least-squares fit by Gaussian elimination with partial
// pivoting; returns false when they are singular (too few or too alike counts).
bool solve(std::array<Terms, size>& matrix, Terms& rhs) {
    for (int col = 0; col < size; ++col) {
        int pivot = col;
        for (int row = col + 1; row < size; ++row)
            if (std::fabs(matrix[row][col]) > std::fabs(matrix[pivot][col])) pivot = row;
        if (std::fabs(matrix[pivot][col]) < 1e-12) return false;
        std::swap(matrix[col], matrix[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (int row = 0; row < size; ++row) {
            if (row == col) continue;
            const double factor = matrix[row][col] / matrix[col][col];
            for (int k = col; k < size; ++k) matrix[row][k] -= factor * matrix[col][k];
            rhs[row] -= factor * rhs[col];
        }
    }
    for (int i = 0; i < size; ++i) rhs[i] /= matrix[i][i];
    return true;
}

}  // namespace

int main() {
    std::vector<Measured> counts;
    for (Measured m; std::scanf("%d %d %lf", &m.base, &m.digits, &m.seconds) == 3;) {
        if (m.base < min_base || m.base > max_base || m.digits < 1 || m.digits > last_digit_count(m.base) ||
            !(m.seconds > 0)) {
            std::fprintf(stderr, "fit_cost_model: not a count: %d %d %g\n", m.base, m.digits, m.seconds);
            return 2;
        }
        counts.push_back(m);
    }
    std::array<Terms, size> matrix{};
    Terms rhs{};
    for (const Measured& m : counts) {
        const Terms terms = cost_model_terms(m.base, m.digits);
        for (int i = 0; i < size; ++i) {
            for (int k = 0; k < size; ++k) matrix[i][k] += terms[i] * terms[k];
            rhs[i] += terms[i] * std::log(m.seconds);
        }
    }
    if (!solve(matrix, rhs)) {
        std::fprintf(stderr, "fit_cost_model: %zu counts are too few or too alike to fit\n", counts.size());
        return 1;
    }
    std::printf("constexpr std::array<double, cost_model_size> fitted_coefficients = {\n   ");
    for (int i = 0; i < size; ++i) std::printf(" %.6g%s", rhs[i], i + 1 < size ? "," : "};\n");
    int within_two = 0;
    for (const Measured& m : counts) {
        const Terms terms = cost_model_terms(m.base, m.digits);
        double log_seconds = 0;
        for (int i = 0; i < size; ++i) log_seconds += rhs[i] * terms[i];
        within_two += std::fabs(log_seconds - std::log(m.seconds)) <= std::log(2.0);
    }
    std::printf("// %d of %zu counts within a factor of 2\n", within_two, counts.size());
}
