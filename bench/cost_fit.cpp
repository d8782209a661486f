/*
 * Fits a model in which ln t is a weighted sum of the terms of cost_model_terms, and judges a fit
 * by that same sum. Measured counts are gathered into normal equations, which are solved in place
 * for the weights. Both entry points take the logarithm of the measured seconds, so every count
 * must hold a positive time.
 */
#include "bench/cost_fit.hpp"

#include <cmath>
#include <utility>

namespace {

constexpr std::size_t size = cost_model_size;
using Matrix = std::array<CostCoefficients, size>;

double log_seconds(const CostCoefficients& coefficients, const MeasuredCount& count) {
    const CostCoefficients terms = cost_model_terms(count.base, count.digits);
    double sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += coefficients[i] * terms[i];
    return sum;
}

// Solves matrix x = rhs in place by Gaussian elimination with partial pivoting; returns false
// when the matrix is singular.
bool solve(Matrix& matrix, CostCoefficients& rhs) {
    for (std::size_t col = 0; col < size; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < size; ++row)
            if (std::fabs(matrix[row][col]) > std::fabs(matrix[pivot][col])) pivot = row;
        // The pivot is the largest entry left in the column, so a value near zero means the terms
        // do not tell the weights apart, as with fewer counts than terms.
        if (std::fabs(matrix[pivot][col]) < 1e-12) return false;
        std::swap(matrix[col], matrix[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        // Rows above the pivot are cleared too, which leaves a diagonal matrix and makes the
        // closing step one division per row.
        for (std::size_t row = 0; row < size; ++row) {
            if (row == col) continue;
            const double factor = matrix[row][col] / matrix[col][col];
            for (std::size_t k = col; k < size; ++k) matrix[row][k] -= factor * matrix[col][k];
            rhs[row] -= factor * rhs[col];
        }
    }
    for (std::size_t i = 0; i < size; ++i) rhs[i] /= matrix[i][i];
    return true;
}

}  // namespace

std::optional<CostCoefficients> fit_cost_coefficients(const std::vector<MeasuredCount>& counts) {
    // The normal equations of the least-squares fit.
    Matrix matrix{};
    CostCoefficients rhs{};
    for (const MeasuredCount& count : counts) {
        const CostCoefficients terms = cost_model_terms(count.base, count.digits);
        for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t k = 0; k < size; ++k) matrix[i][k] += terms[i] * terms[k];
            rhs[i] += terms[i] * std::log(count.seconds);
        }
    }
    if (!solve(matrix, rhs)) return std::nullopt;
    return rhs;
}

int counts_within_twice(const CostCoefficients& coefficients, const std::vector<MeasuredCount>& counts) {
    int within = 0;
    // A difference of logarithms is the logarithm of a ratio: a measured 10 s accepts predictions
    // from 5 s to 20 s.
    for (const MeasuredCount& count : counts)
        within += std::fabs(log_seconds(coefficients, count) - std::log(count.seconds)) <= std::log(2.0);
    return within;
}
