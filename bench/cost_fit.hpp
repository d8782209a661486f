// The cost model's coefficients fitted to measured counts: the least-squares fit of ln t over the
// terms of cost_model_terms.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "search/cost/cost_model.hpp"

using CostCoefficients = std::array<double, cost_model_size>;

struct MeasuredCount {
    int base = 0;
    int digits = 0;
    double seconds = 0;
};

// Returns the coefficients that fit the counts best, or nothing when the counts are too few or
// too alike to fix them.
std::optional<CostCoefficients> fit_cost_coefficients(const std::vector<MeasuredCount>& counts);

// Returns how many of the counts the coefficients put within a factor of 2 of their seconds.
int counts_within_twice(const CostCoefficients& coefficients, const std::vector<MeasuredCount>& counts);
