// The power tables, their fractions, the division by the base and the count bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "search/strategies.hpp"
#include "tests/search_helpers.hpp"

namespace {

// Returns the row of d as its length cell followed by the digits in cells 1 to n.
std::vector<int> power_row(int d, int n) {
    const DigitVector& row = test_tables().powers[d];
    return {row.begin(), row.begin() + n + 1};
}

DigitVector vector_of(std::vector<int> digits_low_first) {
    DigitVector v{};
    for (std::size_t i = 0; i < digits_low_first.size(); ++i)
        v[i + 1] = static_cast<std::int16_t>(digits_low_first[i]);
    return v;
}

}  // namespace

TEST(PowerTable, HoldsTheDigitsAndLengthOfEachPower) {
    prepare_search(10, 3);
    EXPECT_EQ(power_row(9, 3), (std::vector<int>{3, 9, 2, 7}));
    EXPECT_EQ(power_row(4, 3), (std::vector<int>{2, 4, 6, 0}));
    EXPECT_EQ(power_row(1, 3), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(power_row(0, 3), (std::vector<int>{0, 0, 0, 0}));

    prepare_search(36, 1);
    for (int d = 0; d < 36; ++d) EXPECT_EQ(power_row(d, 1), (std::vector<int>{d > 0, d})) << d;
}

TEST(PowerTable, LengthsNeverFallAsDigitsGrowAndCellsStayBelowTheBase) {
    for (int base : {3, 10, 17, 36}) {
        for (int n : {2, 7, 50, 99}) {
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
            prepare_search(base, n);
            for (int d = 1; d < base; ++d) {
                EXPECT_GE(test_tables().powers[d][0], test_tables().powers[d - 1][0]);
                for (int i = 1; i <= n; ++i) EXPECT_LT(test_tables().powers[d][i], base);
            }
        }
    }
}

TEST(PowerTable, HoldsMultiples) {
    prepare_search(10, 3);
    EXPECT_EQ(power_row(9, 3), (std::vector<int>{3, 9, 2, 7}));
    const auto row_of = [](int d, int k) {
        const std::int16_t* row = test_tables().power_multiple(d, k);
        return std::vector<int>{row, row + 4};
    };
    EXPECT_EQ(row_of(5, 3), (std::vector<int>{3, 5, 7, 3}));  // 375
    EXPECT_EQ(row_of(9, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(row_of(9, 1)[0], 3);
    EXPECT_EQ(row_of(9, 2)[0], 4);  // 1458 passes three digits
}

TEST(PowerTable, HoldsPowerResiduesModBaseLessOne) {
    prepare_search(10, 3);
    // 9 - 9, 125 - 5 = 120 and 27 - 3 = 24, mod 9
    EXPECT_EQ(test_tables().power_residues[9], 0);
    EXPECT_EQ(test_tables().power_residues[5], 3);
    EXPECT_EQ(test_tables().power_residues[3], 6);
    EXPECT_EQ(test_tables().power_residues[1], 0);
    prepare_search(8, 12);
    EXPECT_EQ(test_tables().power_residues[4], 4);  // 4^12 = 8^8 has digit sum 1: 1 - 4 is 4 mod 7
}

// The listing walks its spare values in the order of the search, so the pairs that close a
// residue come by ascending larger and then smaller value, each pair once.
TEST(PowerTable, PairsTheValuesWhoseResiduesAddUpToEachResidue) {
    for (const auto& [base, n] : std::vector<std::pair<int, int>>{{7, 5}, {10, 4}, {20, 3}, {36, 2}}) {
        SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
        prepare_search(base, n);
        const DigitCountTables& tables = test_tables();
        const int modulus = base - 1;
        for (int r = 0; r < modulus; ++r) {
            std::vector<std::array<std::uint8_t, 2>> expected;
            for (int v = 0; v < base; ++v) {
                for (int w = 0; w <= v; ++w) {
                    if ((tables.power_residues[v] + tables.power_residues[w]) % modulus == r)
                        expected.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(w)});
                }
            }
            const std::vector<std::array<std::uint8_t, 2>> pairs(
                tables.residue_pairs.begin() + tables.residue_pairs_from[r],
                tables.residue_pairs.begin() + tables.residue_pairs_from[r + 1]);
            EXPECT_EQ(pairs, expected) << "residue " << r;
        }
        for (int d = 0; d < base; ++d) {
            for (int k = 0; k <= n; ++k)
                EXPECT_EQ(tables.residue_multiples[d][k], k * tables.power_residues[d] % modulus);
        }
    }
}

// Taking digits off a power's fraction by multiplying by the base gives its digits back, once the
// rounding margin is added: rounding down took less than a unit of the last bit, base^k of them
// below k leading digits, and the margin, n + 1 times that, stays far below a unit of the last
// digit, of which d^n holds a whole number.
TEST(PowerFractions, GiveTheDigitsOfThePowersBack) {
    for (const auto& [base, n] :
         std::vector<std::pair<int, int>>{{2, 2}, {3, 7}, {10, 39}, {14, 97}, {16, 32}, {36, 99}}) {
        prepare_search(base, n);
        const int limbs = test_tables().fraction_limbs;
        for (const int d : {1, 2, base / 2, base - 1}) {
            if (d >= base) continue;
            for (const int k : {0, 1, n / 2, n - 1}) {
                SCOPED_TRACE(testing::Message()
                             << "base " << base << ", n " << n << ", d " << d << ", k " << k);
                Fraction rest = test_tables().power_fractions[d][k];
                add_limbs(rest.limb.data(), test_tables().rounding_margins[k].limb.data(), limbs);
                for (int i = n - k; i >= 1; --i)
                    ASSERT_EQ(multiply_limbs(rest.limb.data(), static_cast<std::uint64_t>(base), limbs),
                              static_cast<std::uint64_t>(test_tables().powers[d][i]));
            }
        }
    }
}

TEST(DivideByBase, IsExactForEveryValueItIsUsedOn) {
    for (int base = 2; base <= 36; ++base) {
        prepare_search(base, 1);
        for (int v = 0; v < column_sum_limit && v <= (max_digit_count + 1) * base; ++v)
            ASSERT_EQ(divide_by_base(test_tables(), v), v / base) << "base " << base << ", v " << v;
    }
}

TEST(CountBounds, KeepTheSumWithinNDigits) {
    prepare_search(10, 3);
    EXPECT_EQ(max_count(test_tables(), zero_vector, 3, 9), 1);  // two nines give 1458
    EXPECT_EQ(min_count(test_tables(), zero_vector, 3, 9), 0);
    const DigitVector nine_cubed = vector_of({9, 2, 7});
    EXPECT_EQ(max_count(test_tables(), nine_cubed, 2, 8), 0);  // 729 + 512 has four digits
    EXPECT_EQ(min_count(test_tables(), nine_cubed, 2, 8), 0);  // 729 has three digits already
    EXPECT_EQ(max_count(test_tables(), zero_vector, 0, 9), 0);
    EXPECT_EQ(min_count(test_tables(), zero_vector, 0, 1), 1);  // no place left, and zero is short

    prepare_search(10, 60);
    EXPECT_EQ(min_count(test_tables(), zero_vector, 60, 9), 56);
    prepare_search(10, 61);
    EXPECT_EQ(min_count(test_tables(), zero_vector, 61, 9), 62);
    prepare_search(2, 3);
    EXPECT_EQ(min_count(test_tables(), zero_vector, 3, 1), 4);
}
