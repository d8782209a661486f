// The share of a digit count searched, as the status line shows it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "search/search_state.hpp"
#include "tests/search_helpers.hpp"

namespace {

std::vector<double> fractions;

void record_fraction(int level) { fractions.push_back(searched_fraction(level)); }

}  // namespace

TEST(SearchedFraction, WeighsEachSubtreeByItsMultisets) {
    prepare_search(10, 3);
    EXPECT_DOUBLE_EQ(searched_fraction(9), 0.0);
    search_state.counts[9] = 1;  // the 165 multisets without a 9 come first, of 220
    EXPECT_DOUBLE_EQ(searched_fraction(9), 0.75);
    // With one 9 and two 8s: before it the 36 multisets of two digits below 8, and the 8 of one.
    search_state.counts[8] = 2;
    EXPECT_DOUBLE_EQ(searched_fraction(8), (165.0 + 36 + 8) / 220);
    search_state.counts = {};
    search_state.counts[9] = 3;
    EXPECT_DOUBLE_EQ(searched_fraction(9), 219.0 / 220);
}

TEST(SearchedFraction, NeverFallsWithinADigitCount) {
    for (const auto& [base, n] : {std::pair{10, 25}, std::pair{16, 8}, std::pair{36, 4}}) {
        SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
        prepare_search(base, n);
        fractions.clear();
        search_state.report_progress = record_fraction;
        search_state.report_interval = 0;
        search_state.nodes_until_report = 0;
        descend(zero_vector, n, base);
        search_state.report_progress = nullptr;
        ASSERT_GT(fractions.size(), 100u);
        EXPECT_GE(fractions.front(), 0.0);
        EXPECT_LT(fractions.back(), 1.0);
        for (std::size_t i = 1; i < fractions.size(); ++i) ASSERT_GE(fractions[i], fractions[i - 1]) << i;
    }
}
