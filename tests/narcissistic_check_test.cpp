// The b-file writer's check on numbers of the published lists and the tables, to 48 digits, and on
// numbers next to them, of other digits with the same sum, or far past any built-in integer.
#include "apps/bfile/narcissistic_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The longest numbers of base 10 and of the base-17 and base-36 tables.
const std::string longest_of_base_10 = "115132219018763992565095597973971522401";
const std::string longest_of_base_17 = "2ECFC2GDFC4148508G3B6BA64131EEG5E526D29DC2335ADD";
const std::string longest_of_base_36 = "Q3ERBUOZRJTBOS375";

// numeral with its last digit replaced by last.
std::string ending_in(std::string numeral, char last) {
    numeral.back() = last;
    return numeral;
}

}  // namespace

TEST(NarcissisticCheck, KnownNumbersAndNearMisses) {
    const struct {
        int base;
        std::string numeral;
        bool narcissistic;
    } cases[] = {
        {2, "1", true},
        {2, "10", false},
        {2, "11", false},
        {10, "153", true},
        {10, "154", false},
        {10, "371", true},
        {10, "372", false},
        {11, "153", false},  // base 10's, read in another base
        {10, "4679307774", true},
        {10, longest_of_base_10, true},
        {10, ending_in(longest_of_base_10, '2'), false},
        {16, "B8D2", true},
        {16, "2D8B", false},  // the same digits, so the same sum, in another order
        {16, "1" + std::string(115, '0'), false},
        {17, longest_of_base_17, true},
        {17, ending_in(longest_of_base_17, 'E'), false},
        {36, "Z", true},
        {36, longest_of_base_36, true},
        {36, ending_in(longest_of_base_36, '6'), false},
        {36, std::string(333, 'Z'), false},
    };
    for (const auto& [base, numeral, narcissistic] : cases) {
        EXPECT_EQ(is_narcissistic(numeral, base), narcissistic) << "base " << base << ": " << numeral;
    }
}

TEST(NarcissisticCheck, DecimalForms) {
    const struct {
        int base;
        std::string numeral;
        std::string decimal;
    } cases[] = {
        {2, "1", "1"},
        {10, longest_of_base_10, longest_of_base_10},
        {16, std::string(17, 'F'), "295147905179352825855"},
        {17, longest_of_base_17, "19440902830290968264345703727268030667024146648386705172949"},
        {36, longest_of_base_36, "207679045677657939667235633"},
    };
    for (const auto& [base, numeral, decimal] : cases) {
        EXPECT_EQ(decimal_of(numeral, base), decimal) << "base " << base << ": " << numeral;
    }
}
