// The b-file writer's arithmetic against schoolbook arithmetic on decimal strings, which shares
// no code with it: long numbers, carries across limbs, and numerals of every base converted.
#include "apps/bfile/natural.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "apps/bfile/numeral.hpp"

namespace {

// Returns the decimal string a * factor + addend, one decimal digit at a time.
std::string times_plus(const std::string& a, std::uint64_t factor, std::uint64_t addend) {
    std::string reversed;
    std::uint64_t carry = addend;
    for (auto digit = a.rbegin(); digit != a.rend(); ++digit) {
        const std::uint64_t value = static_cast<std::uint64_t>(*digit - '0') * factor + carry;
        reversed += static_cast<char>('0' + value % 10);
        carry = value / 10;
    }
    for (; carry != 0; carry /= 10) reversed += static_cast<char>('0' + carry % 10);
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return {reversed.rbegin(), reversed.rend()};
}

// Returns the decimal string a + b.
std::string plus(const std::string& a, const std::string& b) {
    std::string reversed;
    int carry = 0;
    for (std::size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
        const int value = (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                          (i < b.size() ? b[b.size() - 1 - i] - '0' : 0) + carry;
        reversed += static_cast<char>('0' + value % 10);
        carry = value / 10;
    }
    return {reversed.rbegin(), reversed.rend()};
}

constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

TEST(Natural, ZeroAndSmallValues) {
    EXPECT_EQ(Natural().decimal(), "0");
    EXPECT_EQ(Natural(0), Natural());
    EXPECT_EQ(Natural(4'294'967'295).decimal(), "4294967295");
    Natural zeroed(123);
    zeroed.multiply_add(0, 0);
    EXPECT_EQ(zeroed, Natural());
    EXPECT_EQ(zeroed.decimal(), "0");
}

TEST(Natural, StepsAgreeWithSchoolbookDecimals) {
    // The largest factors and addends, and factors that are powers of ten and just short of the
    // limb, so that carries run through whole strings of full limbs.
    const std::uint32_t factors[] = {0, 1, 2, 10, 999'999'999, 1'000'000'000, 4'294'967'295};
    std::mt19937 random(2026);
    Natural a(1);
    Natural b;
    std::string a_decimal = "1";
    std::string b_decimal = "0";
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const std::uint32_t factor =
            step % 3 == 0 ? factors[random() % std::size(factors)] : static_cast<std::uint32_t>(random());
        const std::uint32_t addend =
            step % 5 == 0 ? 4'294'967'295 : static_cast<std::uint32_t>(random() % 1000);
        if (step % 2 == 0) {
            // Kept from collapsing to zero for long, so that the numbers grow to thousands of digits.
            a.multiply_add(factor == 0 ? 7 : factor, addend);
            a_decimal = times_plus(a_decimal, factor == 0 ? 7 : factor, addend);
        } else {
            b.add_multiple(a, factor);
            b_decimal = plus(b_decimal, times_plus(a_decimal, factor, 0));
        }
        ASSERT_EQ(a.decimal(), a_decimal);
        ASSERT_EQ(b.decimal(), b_decimal);
        ASSERT_EQ(a == b, a_decimal == b_decimal);
    }
    EXPECT_GT(b_decimal.size(), 2000u);
}

TEST(Natural, NumeralsOfEveryBaseInDecimal) {
    std::mt19937 random(36);
    for (int base = 2; base <= 36; ++base) {
        const char top = digits[static_cast<std::size_t>(base - 1)];
        std::string random_numeral(1, top);
        for (int i = 1; i < 333; ++i) random_numeral += digits[random() % static_cast<unsigned>(base)];
        for (const std::string& numeral :
             {std::string("1"), std::string(1, top), std::string(99, top), std::string(100, top),
              std::string(333, top), "1" + std::string(332, '0'), random_numeral}) {
            SCOPED_TRACE(testing::Message()
                         << "base " << base << ", " << numeral.size() << " digits " << numeral);
            std::string expected = "0";
            for (const char digit : numeral) {
                expected = times_plus(expected, static_cast<std::uint64_t>(base), digits.find(digit));
            }
            EXPECT_EQ(value_of(numeral, base).decimal(), expected);
        }
    }
}

TEST(Natural, DecimalNumeralsAreTheirOwnDecimal) {
    // Zeros at the ends of limbs and whole zero limbs, which the decimal must pad.
    for (const std::string& numeral : {std::string("1000000000"), std::string("999999999"),
                                       std::string("1000000001"), std::string("100000000200000000030"),
                                       std::string("1000000000000000000"), "1" + std::string(332, '0')}) {
        EXPECT_EQ(value_of(numeral, 10).decimal(), numeral);
    }
}

TEST(Natural, DigitValues) {
    for (std::size_t value = 0; value < digits.size(); ++value) EXPECT_EQ(digit_value(digits[value]), value);
    for (const char other : {'a', 'z', '/', ':', '@', '[', ' ', '\0', '\r'}) {
        EXPECT_EQ(digit_value(other), -1);
    }
}
