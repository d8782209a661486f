// The steps of one digit count that the program takes: when a digit count is searched at all, and
// where its numbers go.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/search_state.hpp"

namespace {

std::vector<std::string> written;

void keep_line(const char* line) { written.emplace_back(line); }

}  // namespace

TEST(DigitCount, FirstDigitCountThatNoNumberCanReach) {
    const int first_failing[] = {0, 0, 3, 8, 14, 21, 29, 36, 44, 53, 61, 70, 79, 88, 98};
    for (int base = 2; base <= 36; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        int failing = 0;
        for (int n = 1; n <= max_digit_count && failing == 0; ++n) {
            if (!begin_digit_count(base, n)) failing = n;
        }
        EXPECT_EQ(failing, base <= 14 ? first_failing[base] : 0);
    }
}

TEST(DigitCount, HandsEveryNumberToTheResultHook) {
    // Digit counts of different bases one after another, each starting clean from the last.
    written.clear();
    search_state.write_result = keep_line;
    for (const auto& [base, n] : {std::pair{16, 4}, std::pair{10, 3}, std::pair{2, 1}, std::pair{2, 2}}) {
        ASSERT_TRUE(begin_digit_count(base, n));
        search_digit_count();
    }
    EXPECT_EQ(written, (std::vector<std::string>{"B8D2", "153", "370", "371", "407", "1"}));
}
