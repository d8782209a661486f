// The cost model: against counts measured, across every count, and against the nodes that the
// descent visits, so that a change of the search that moves its cost far from the model's fit
// fails here until the model is refitted (docs/search.md, "The cost model").
#include "search/cost/cost_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/last_digit_count.hpp"
#include "search/strategies.hpp"
#include "tests/search_helpers.hpp"

TEST(CostModel, IsWithinTwiceOfMeasuredCounts) {
    // CPU seconds of one core, measured with today's search (shards sampled for the costly ones).
    struct Measured {
        int base;
        int digits;
        double seconds;
    };
    const Measured measured[] = {
        {12, 50, 0.564},      {14, 40, 2.57}, {16, 30, 1.52}, {16, 100, 38.5},
        {17, 85, 5.5 * 3600}, {20, 25, 4.19}, {36, 15, 5.32},
    };
    for (const Measured& m : measured) {
        SCOPED_TRACE(testing::Message() << "base " << m.base << ", " << m.digits << " digits");
        const double ratio = expected_count_seconds(m.base, m.digits) / m.seconds;
        EXPECT_GT(ratio, 0.5);
        EXPECT_LT(ratio, 2.0);
    }
}

TEST(CostModel, IsPositiveAndFiniteAtEveryCount) {
    for (int base = 2; base <= 36; ++base) {
        const int bound = last_digit_count(base);
        for (int digits = 1; digits <= bound; ++digits) {
            const double seconds = expected_count_seconds(base, digits);
            EXPECT_TRUE(std::isfinite(seconds) && seconds > 0)
                << "base " << base << ", " << digits << " digits";
        }
    }
}

TEST(CostModel, FollowsTheNodesTheDescentVisits) {
    // Cheap counts of narrow and wide bases, and one near base 12's end, where the cut is hardest:
    // about 20 million nodes in all.
    struct Count {
        int base;
        int digits;
    };
    const Count counts[] = {{12, 20}, {12, 30}, {12, 66}, {14, 24}, {16, 20},
                            {20, 14}, {28, 11}, {36, 8},  {36, 10}};
    // At the fit the search visited about 23 million nodes per second on one core; these counts
    // lie within 1.7 and 3.0 times 10^7 nodes per second that the model expects.
    constexpr double fitted_nodes_per_second = 2.3e7;
    std::vector<double> nodes_per_second;
    for (const Count& c : counts) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << ", " << c.digits << " digits");
        prepare_search(c.base, c.digits);
        search_digit_count(test_tables(), test_walk());
        const auto& visited = test_walk().nodes_visited;
        const double nodes = std::accumulate(visited.begin(), visited.end(), 0.0);
        nodes_per_second.push_back(nodes / expected_count_seconds(c.base, c.digits));
        EXPECT_GT(nodes_per_second.back(), fitted_nodes_per_second / 3);
        EXPECT_LT(nodes_per_second.back(), fitted_nodes_per_second * 3);
    }
    // The model's ratios between the counts stay within a factor of 3 of the nodes' ratios.
    const auto [least, most] = std::minmax_element(nodes_per_second.begin(), nodes_per_second.end());
    EXPECT_LT(*most / *least, 3.0);
}

// Each term against its definition, from what it stands for: the multisets counted one factor at
// a time, and z from the power residues of the tables, the digit sums of the powers themselves,
// so that a term taken at the wrong count (z from v^(n + 1) rather than v^n moves base 36's
// estimates by up to 1.6 times) fails here. Base 36 has every residue 0 at 13 and 25 digits, base
// 20 at 19, and neither at the counts beside them.
TEST(CostModel, TermsFollowTheirDefinitions) {
    struct Count {
        int base;
        int digits;
        bool residues_zero;
    };
    const Count counts[] = {{36, 12, false}, {36, 13, true}, {36, 14, false}, {36, 25, true},
                            {20, 18, false}, {20, 19, true}, {20, 26, false}, {14, 40, false},
                            {12, 30, false}, {3, 5, true}};
    for (const Count& c : counts) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << ", " << c.digits << " digits");
        prepare_search(c.base, c.digits);
        const auto& residues = test_tables().power_residues;
        const bool zero =
            std::all_of(residues.begin(), residues.begin() + c.base, [](int r) { return r == 0; });
        ASSERT_EQ(zero, c.residues_zero);
        double log_multisets = 0;
        for (int k = 1; k < c.base; ++k) log_multisets += std::log(double(c.digits + k) / k);
        const double b = c.base;
        const double last = last_digit_count(c.base);
        const double x = c.digits / last;
        const double g = std::log(1 - x + 1 / last);
        const double z = zero ? 1 : 0;
        const std::array<double, cost_model_size> expected = {1,     b,     log_multisets, g, b * g, x,
                                                              b * x, x * x, b * x * x,     z, b * z};
        const std::array<double, cost_model_size> terms = cost_model_terms(c.base, c.digits);
        for (int i = 0; i < cost_model_size; ++i)
            EXPECT_NEAR(terms[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-9)
                << "term " << i;
    }
}
