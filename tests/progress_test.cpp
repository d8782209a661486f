// The share of a digit count searched, as the status line shows it.
#include "search/split/progress.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "search/strategies.hpp"
#include "tests/search_helpers.hpp"

TEST(SearchedFraction, WeighsEachSubtreeByItsMultisets) {
    prepare_search(10, 3);
    // A reference into the shared walk, so the counts set below are what share_at sees.
    DigitCounts& counts = test_walk().counts;
    const auto share_at = [](int level) { return share_before(test_walk(), 9, 3, level); };
    // Three digits out of ten make C(12,3) = 220 multisets, and out of the nine below 9, C(11,3) =
    // 165; 165 / 220 = 0.75.
    EXPECT_DOUBLE_EQ(share_at(9), 0.0);
    counts[9] = 1;  // the 165 multisets without a 9 come first, of 220
    EXPECT_DOUBLE_EQ(share_at(9), 0.75);
    // With one 9 and two 8s: before it the 36 multisets of two digits below 8, and the 8 of one.
    counts[8] = 2;
    EXPECT_DOUBLE_EQ(share_at(8), (165.0 + 36 + 8) / 220);
    // Clears the 9 and the two 8s, which would otherwise still count.
    counts = {};
    counts[9] = 3;
    // 999 is the last multiset: before it come 165 without a 9, 45 with one and 9 with two, 219 in
    // all.
    EXPECT_DOUBLE_EQ(share_at(9), 219.0 / 220);
}

namespace {

struct Gauged {
    ProgressGauge gauge;
    std::vector<double> fractions;
};

void record_fraction(Gauged& gauged, int level) {
    gauged.fractions.push_back(searched_fraction(gauged.gauge, test_walk(), level));
}

}  // namespace

TEST(SearchedFraction, NeverFallsWithinADigitCountAndLeavesItsLinesAlone) {
    for (const auto& [base, n] : {std::pair{10, 25}, std::pair{14, 20}, std::pair{16, 8}, std::pair{36, 4}}) {
        SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
        const auto lines = descend_lines(base, n);
        prepare_search(base, n);
        Gauged gauged{prepare_gauge(test_tables()), {}};
        SearchWalk& walk = test_walk();
        // The callback refers to gauged, so it may run only while this iteration's gauged exists.
        walk.progress = [&gauged](int level) { record_fraction(gauged, level); };
        walk.report_interval = 0;
        walk.nodes_until_report = 0;
        search_gauged(test_tables(), walk, gauged.gauge);
        EXPECT_EQ(recorded_lines, lines);
        const std::vector<double>& fractions = gauged.fractions;
        // Asserted before front() and back(), which need a vector that is not empty.
        ASSERT_GT(fractions.size(), 100u);
        EXPECT_GE(fractions.front(), 0.0);
        EXPECT_LE(fractions.back(), 1.0);
        EXPECT_GT(fractions.back(), 0.9);
        // Equal neighbours pass; the first fall ends the test and names its index.
        for (std::size_t i = 1; i < fractions.size(); ++i) ASSERT_GE(fractions[i], fractions[i - 1]) << i;
    }
}
