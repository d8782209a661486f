#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    EXPECT_EQ(descend_lines(16, 3),
              (Lines{"156", "173", "208", "248", "285", "4A5", "99A", "AA9", "5B0", "5B1", "60B", "64B",
                     "8C0", "8C1", "AC3", "CA8", "E69", "EA0", "EA1"}));
    EXPECT_EQ(descend_lines(16, 4), (Lines{"B8D2"}));
    EXPECT_EQ(descend_lines(36, 3), (Lines{"48H", "8M0", "8M1", "GQ0", "GQ1", "L9Q", "N7Q"}));
}

// The number of multisets of n digits in the base, which the plain enumeration checks one by one.
double multisets(int base, int n) {
    double ways = 1;
    for (int k = 1; k < base; ++k) ways = ways * (n + k) / k;
    return ways;
}

TEST(Descend, WritesWhatThePlainEnumerationWritesLineForLine) {
    for (int base = 2; base <= 36; ++base) {
        for (int n = 1; n <= max_digit_count && multisets(base, n) <= 3e5; ++n) {
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
            const Lines plain = plain_lines(base, n);
            // The descent by length bounds takes bases from 3 only.
            if (base > 2) {
                EXPECT_EQ(by_length_lines(base, n), plain);
            }
            EXPECT_EQ(descend_lines(base, n), plain);
        }
    }
}

TEST(Descend, WritesWhatTheDescentByLengthBoundsWritesLineForLine) {
    const std::pair<int, int> last_counts[] = {{3, 7},  {4, 13},  {5, 20},  {6, 24},  {7, 24}, {8, 24},
                                               {9, 22}, {10, 21}, {11, 16}, {12, 14}, {16, 9}, {36, 4}};
    for (const auto& [base, last] : last_counts) {
        for (int n = 1; n <= last; ++n) {
            if (multisets(base, n) <= 3e5) continue;  // compared with the plain enumeration already
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
            EXPECT_EQ(descend_lines(base, n), by_length_lines(base, n));
        }
    }
}

TEST(Descend, FindsThePublishedListsOfWholeBases) {
    for (int base = 2; base <= 10; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        EXPECT_EQ(whole_base(base), known_numbers(base));
    }
}
