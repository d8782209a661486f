#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_state.hpp"
#include "tests/search_helpers.hpp"

using Lines = std::vector<std::string>;

TEST(Descend, WritesTheLinesOfTheExamplesInSearchOrder) {
    EXPECT_EQ(descend_lines(10, 3), (Lines{"153", "370", "371", "407"}));
    EXPECT_EQ(descend_lines(3, 1), (Lines{"1", "2"}));
    EXPECT_EQ(descend_lines(3, 2), (Lines{"12", "22"}));
    EXPECT_EQ(descend_lines(3, 3), (Lines{"122"}));
    for (int n = 4; n <= 7; ++n) EXPECT_TRUE(descend_lines(3, n).empty()) << n;
    EXPECT_TRUE(descend_lines(16, 2).empty());
    EXPECT_EQ(descend_lines(16, 3), (Lines{"156", "173", "208", "248", "285", "4A5", "99A", "AA9", "5B0", "5B1",
                                           "60B", "64B", "8C0", "8C1", "AC3", "CA8", "E69", "EA0", "EA1"}));
    EXPECT_EQ(descend_lines(16, 4), (Lines{"B8D2"}));
    EXPECT_EQ(descend_lines(36, 3), (Lines{"48H", "8M0", "8M1", "GQ0", "GQ1", "L9Q", "N7Q"}));
}

TEST(Descend, WritesWhatThePlainEnumerationWritesLineForLine) {
    struct Reach {
        int base;
        int last_count;
    };
    const Reach grid[] = {{3, 7},  {4, 10}, {5, 9},  {6, 8},  {7, 8},  {8, 7},  {9, 7},   {10, 7},
                          {11, 6}, {12, 6}, {13, 6}, {14, 5}, {15, 5}, {16, 5}, {23, 4}, {36, 3}};
    for (const Reach& r : grid) {
        for (int n = 1; n <= r.last_count; ++n) {
            SCOPED_TRACE(testing::Message() << "base " << r.base << ", n " << n);
            const Lines plain = plain_lines(r.base, n);
            EXPECT_EQ(descend_lines(r.base, n), plain);
        }
    }
}

TEST(Descend, FindsThePublishedListsOfWholeBases) {
    for (int base = 2; base <= 8; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        EXPECT_EQ(whole_base(base), known_numbers(base));
    }
}

// Minutes with the design's bounds alone: run with --gtest_also_run_disabled_tests.
TEST(Descend, DISABLED_FindsThePublishedListsOfBasesNineAndTen) {
    for (int base = 9; base <= 10; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        EXPECT_EQ(whole_base(base), known_numbers(base));
    }
}
