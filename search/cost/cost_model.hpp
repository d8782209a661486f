// What the search of one digit count is expected to cost, so that a run can be cut into jobs of
// about the same length before any of it is searched.
#pragma once

#include <array>

// The expected CPU seconds of the search of the digit count of the base (1 <= digits <=
// last_digit_count(base)) on one core, from a model fitted to measured counts of bases 12 to 36.
double expected_count_seconds(int base, int digits);

// The terms of the model, whose sum, each times its fitted coefficient, is ln t: 1, b,
// ln C(n + b - 1, b - 1), g, b g, x, b x, x^2, b x^2, z, b z, with N the base's last digit count,
// x = n / N, g = ln(1 - x + 1/N) and z = 1 where every residue is 0. bench/fit_cost_model fits
// the coefficients to them.
constexpr int cost_model_size = 11;
std::array<double, cost_model_size> cost_model_terms(int base, int digits);
