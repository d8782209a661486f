// The steps of one digit count that the program takes: when a digit count is searched at all, and
// where its numbers go, also when two searches share the process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/last_digit_count.hpp"
#include "search/strategies.hpp"
#include "tests/search_helpers.hpp"

using Lines = std::vector<std::string>;

// The last n with n * (base - 1)^n >= base^(n - 1), for the bases 2 to 36, and the tables'
// min_count, which sums n copies of the largest digit's power, agreeing at it and one past it.
TEST(DigitCount, LastCountThatANumberCanReach) {
    const int last[] = {0,   0,   2,   7,   13,  20,  28,  35,  43,  52,  60,  69,  78,
                        87,  97,  106, 116, 126, 136, 146, 156, 167, 177, 188, 199, 209,
                        220, 231, 242, 253, 264, 276, 287, 298, 310, 321, 333};
    for (int base = 2; base <= 36; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        EXPECT_EQ(last_digit_count(base), last[base]);
        build_tables(test_tables(), base, last[base]);
        EXPECT_LE(min_count(test_tables(), zero_vector, last[base], base - 1), last[base]);
        if (last[base] < max_digit_count) {
            build_tables(test_tables(), base, last[base] + 1);
            EXPECT_GT(min_count(test_tables(), zero_vector, last[base] + 1, base - 1), last[base] + 1);
        }
    }
    EXPECT_EQ(max_digit_count, last[36]);
}

TEST(DigitCount, HandsEveryNumberToTheResultSink) {
    // Digit counts of different bases one after another, each starting clean from the last.
    Lines written;
    SearchWalk walk;
    walk.results = recorder(written);
    for (const auto& [base, n] : {std::pair{16, 4}, std::pair{10, 3}, std::pair{2, 1}, std::pair{2, 2}}) {
        build_tables(test_tables(), base, n);
        walk.reset();
        search_digit_count(test_tables(), walk);
    }
    EXPECT_EQ(written, (Lines{"B8D2", "153", "370", "371", "407", "1"}));
}

namespace {

// Two searches in one process: the outer one runs the whole inner one each time it reports
// progress, in the middle of its own descent.
struct TwoSearches {
    std::unique_ptr<DigitCountTables> outer_tables = std::make_unique<DigitCountTables>();
    std::unique_ptr<DigitCountTables> inner_tables = std::make_unique<DigitCountTables>();
    SearchWalk outer;
    SearchWalk inner;
    Lines outer_lines;
    Lines inner_lines;
    int inner_runs = 0;
};

void run_inner_search(TwoSearches& searches) {
    searches.inner.reset();
    search_digit_count(*searches.inner_tables, searches.inner);
    ++searches.inner_runs;
}

}  // namespace

TEST(DigitCount, TwoSearchesInterleavedEachWriteTheirOwnLines) {
    // Base 16 at 4 digits, inside base 10 at 7 digits: neither's tables, counts or shared digits
    // may leak into the other's.
    const Lines alone_outer = descend_lines(10, 7);
    const Lines alone_inner = descend_lines(16, 4);
    TwoSearches searches;
    build_tables(*searches.outer_tables, 10, 7);
    build_tables(*searches.inner_tables, 16, 4);
    searches.outer.results = recorder(searches.outer_lines);
    searches.inner.results = recorder(searches.inner_lines);
    searches.outer.progress = [&searches](int) { run_inner_search(searches); };
    searches.outer.report_interval = 97;
    search_digit_count(*searches.outer_tables, searches.outer);

    EXPECT_EQ(searches.outer_lines, alone_outer);
    ASSERT_GT(searches.inner_runs, 10);
    Lines expected_inner;
    for (int run = 0; run < searches.inner_runs; ++run)
        expected_inner.insert(expected_inner.end(), alone_inner.begin(), alone_inner.end());
    EXPECT_EQ(searches.inner_lines, expected_inner);
}
