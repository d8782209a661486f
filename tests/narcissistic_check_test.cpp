// The check of the b-file writer: against a 64-bit brute force wherever the numbers are small,
// against the complete lists of bases 2 to 10, and on numbers far past any built-in integer.
#include "apps/bfile/narcissistic_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/bfile/numeral.hpp"

namespace {

constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The numbers of a published list in tests/data, without its comment lines.
std::vector<std::string> known_list(int base) {
    char name[32];
    std::snprintf(name, sizeof name, "/base-%02d.txt", base);
    std::ifstream in(std::string(NARCISSISTIC_TEST_DATA) + name);
    std::vector<std::string> numbers;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') numbers.push_back(line);
    }
    return numbers;
}

}  // namespace

TEST(NarcissisticCheck, AgreesWithBruteForceOnSmallNumbers) {
    for (int base = 2; base <= 36; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        NarcissisticCheck check(base);
        int found = 0;
        for (std::uint64_t value = 1; value <= 20'000; ++value) {
            std::string numeral;
            std::vector<std::uint64_t> digit_values;
            for (std::uint64_t rest = value; rest != 0; rest /= static_cast<std::uint64_t>(base)) {
                digit_values.push_back(rest % static_cast<std::uint64_t>(base));
                numeral.insert(numeral.begin(), digits[digit_values.back()]);
            }
            std::uint64_t sum = 0;
            for (const std::uint64_t digit : digit_values) {
                std::uint64_t power = 1;
                for (std::size_t i = 0; i < digit_values.size(); ++i) power *= digit;
                sum += power;
            }
            ASSERT_EQ(check.is_narcissistic(numeral), sum == value) << numeral;
            found += sum == value;
        }
        EXPECT_GE(found, base - 1);  // at least the one-digit numbers
    }
}

TEST(NarcissisticCheck, CompleteListsAndTheirNeighbours) {
    // The lists are complete, so a number next to a listed one is narcissistic exactly when it is
    // listed too: 370 and 371 are.
    for (int base = 2; base <= 10; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        const std::vector<std::string> numbers = known_list(base);
        ASSERT_FALSE(numbers.empty());
        const std::set<std::string> listed(numbers.begin(), numbers.end());
        NarcissisticCheck check(base);
        // Longest first, so that the powers kept for one digit count are replaced by shorter ones.
        for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
            SCOPED_TRACE(*number);
            EXPECT_TRUE(check.is_narcissistic(*number));
            std::string neighbour = *number;
            const int last = digit_value(neighbour.back());
            for (const int value : {last - 1, last + 1}) {
                if (value < 0 || value >= base || (neighbour.size() == 1 && value == 0)) continue;
                neighbour.back() = digits[static_cast<std::size_t>(value)];
                EXPECT_EQ(check.is_narcissistic(neighbour), listed.contains(neighbour)) << neighbour;
            }
        }
    }
}

TEST(NarcissisticCheck, OneCheckAcrossDigitCounts) {
    NarcissisticCheck check(10);
    for (const char* numeral : {"153", "1634", "154", "153", "9", "4679307774", "1634", "1635"}) {
        SCOPED_TRACE(numeral);
        const std::string_view text = numeral;
        EXPECT_EQ(check.is_narcissistic(text), text != "154" && text != "1635");
    }
}

TEST(NarcissisticCheck, SumsOfLongNumerals) {
    // Every power of 1 is 1: a base-2 numeral's sum is its count of ones, however long it is.
    NarcissisticCheck base_2(2);
    std::string numeral = "1" + std::string(331, '0') + "1";
    EXPECT_EQ(base_2.digit_power_sum(numeral).decimal(), "2");
    EXPECT_EQ(base_2.digit_power_sum(std::string(333, '1')).decimal(), "333");
    EXPECT_FALSE(base_2.is_narcissistic(std::string(333, '1')));

    // 333 digits Z of base 36 add up to 333 * 35^333; 333 is 9I in base 35.
    NarcissisticCheck base_36(36);
    EXPECT_EQ(base_36.digit_power_sum(std::string(333, 'Z')), value_of("9I" + std::string(333, '0'), 35));
    EXPECT_FALSE(base_36.is_narcissistic(std::string(333, 'Z')));
}
