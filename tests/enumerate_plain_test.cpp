// The plain enumeration and the candidate check against worked examples and a brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "search/strategies.hpp"
#include "tests/search_helpers.hpp"

namespace {

// One hand-made multiset for the candidate check. Its n is the size of digits, so zeros have to be
// listed too: {0, 1} is a two-digit case.
struct CheckCase {
    const char* what;
    int base;
    std::vector<int> digits;  // the multiset, n digits
    // Empty where the check must turn the multiset down.
    std::vector<std::string> written;
};

// Every n-digit number of the base that is narcissistic, by testing each one in 64 bits.
std::vector<std::string> brute_force(int base, int n) {
    // Becomes base^(n-1), the smallest n-digit number; for n = 1 that is 1, so zero is never
    // tried.
    std::uint64_t low = 1;
    for (int i = 1; i < n; ++i) low *= static_cast<std::uint64_t>(base);
    std::vector<std::string> found;
    for (std::uint64_t x = low; x < low * static_cast<std::uint64_t>(base); ++x) {
        std::uint64_t sum = 0;
        std::string text;
        for (std::uint64_t rest = x; rest > 0; rest /= static_cast<std::uint64_t>(base)) {
            const int digit = static_cast<int>(rest % static_cast<std::uint64_t>(base));
            std::uint64_t power = 1;
            for (int i = 0; i < n; ++i) power *= static_cast<std::uint64_t>(digit);
            sum += power;
            text.insert(text.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[digit]);
        }
        if (sum == x) found.push_back(text);
    }
    return found;
}

}  // namespace

// In base 10, 1 + 8 + 27 = 36 needs a 6 that {1, 2, 3} lacks. In base 14, 16 + 6561 + 2 * 28561 =
// 63699 is past 14^4 = 38416, so the sum has a fifth digit.
TEST(CheckCandidate, AcceptsExactlyTheMultisetsThatAreTheirOwnPowerSum) {
    const CheckCase cases[] = {
        {"153 is its own sum", 10, {1, 3, 5}, {"153"}},    {"36 shows a 6 at position 1", 10, {1, 2, 3}, {}},
        {"zero is never written", 10, {0, 0, 0}, {}},      {"1 has a leading zero", 10, {0, 1}, {}},
        {"carry past position 4", 14, {2, 9, 13, 13}, {}}, {"single digit", 36, {35}, {"Z"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.digits.size());
        prepare_search(c.base, n);
        for (int d : c.digits) ++test_walk().counts[d];
        // The partial sum is zero, so the check itself must add the powers of every digit value up
        // to base - 1.
        check_candidate(test_tables(), test_walk(), zero_vector, c.base - 1);
        EXPECT_EQ(recorded_lines, c.written);
    }
}

TEST(CheckCandidate, WritesAResultOfNinetyNineDigitsWhole) {
    // Base 36, 99 ones: the partial sum holds 99 ones less 99 (= 2 * 36 + 27), so that the check,
    // adding the 99 ones itself, carries up to the third position and finds a 99-digit repdigit.
    prepare_search(36, 99);
    // Position 1 is the least significant. Taking 27 and then 2 from the ones borrows twice: 1 -
    // 27 gives 10, 1 - 2 - 1 gives 34, 1 - 1 gives 0. Adding 99 back, 10 + 99 = 3 * 36 + 1 and 34
    // + 3 = 36 + 1, so each position shows 1 again.
    DigitVector partial{};
    partial[1] = 10;
    partial[2] = 34;
    partial[3] = 0;
    for (int i = 4; i <= 99; ++i) partial[i] = 1;
    test_walk().counts[1] = 99;
    check_candidate(test_tables(), test_walk(), partial, 1);
    EXPECT_EQ(recorded_lines, std::vector<std::string>{std::string(99, '1')});
}

TEST(EnumeratePlain, ChecksEveryWayOfSharingThePlaces) {
    prepare_search(10, 3);
    enumerate_plain(test_tables(), test_walk(), zero_vector, 0, 10);
    EXPECT_EQ(test_walk().candidates_checked, 1u);
    // Cleared so that the next total belongs to the second call alone.
    test_walk().candidates_checked = 0;
    enumerate_plain(test_tables(), test_walk(), zero_vector, 3, 10);
    // Three places shared among ten digit values, zero included: 12 * 11 * 10 / 6 = 220 multisets.
    EXPECT_EQ(test_walk().candidates_checked, 220u);
}

TEST(EnumeratePlain, WritesInTheOrderOfTheCounts) {
    EXPECT_EQ(plain_lines(10, 1), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(plain_lines(10, 3), (std::vector<std::string>{"153", "370", "371", "407"}));
    EXPECT_EQ(plain_lines(2, 1), std::vector<std::string>{"1"});
    EXPECT_TRUE(plain_lines(2, 2).empty());
}

TEST(EnumeratePlain, FindsWhatTestingEveryNumberFinds) {
    for (int base = 2; base <= 36; ++base) {
        for (int n = 1; n <= 12; ++n) {
            double numbers = 1;
            for (int i = 0; i < n; ++i) numbers *= base;
            // Bounds the brute force: base 10 stops after n = 6, base 36 after n = 4. Sums then
            // stay far inside 64 bits.
            if (numbers > 3e6) break;
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
            std::vector<std::string> found = plain_lines(base, n);
            // The enumeration follows the digit counts and the brute force the numbers' size, so
            // both are sorted as text. Duplicates survive sorting and would still fail the
            // comparison.
            std::sort(found.begin(), found.end());
            std::vector<std::string> expected = brute_force(base, n);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);
        }
    }
}
