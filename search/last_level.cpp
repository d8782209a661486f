// The last level of the descent, where the counts of every digit value but 1 and 0 are set: the
// totals are summed exactly, digit by digit, and checked against the multiset.
#include "search/last_level.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Adds one to sum from position `from` up, as far as the carry runs. Returns false when the sum
// passes n digits.
bool carry_into(const DigitCountTables& tables, DigitVector& sum, int from) {
    const int n = tables.digit_count;
    int i = from;
    for (; i <= n && sum[i] == tables.base - 1; ++i) sum[i] = 0;
    if (i > n) return false;
    ++sum[i];
    return true;
}

// Adds a normalised number, given with its length in cell 0, to sum, whose cell 0 is 0 and whose
// cells above n are 0. Returns false when the sum passes n digits.
//
// The cells are added four at a time as the 16-bit lanes of a 64-bit word. Each lane also gets
// 2^16 - base, so a lane whose digit sum reaches the base wraps round to that sum less the base
// and carries one into the next lane by plain binary addition, out of the top lane into the next
// word. A lane that did not wrap still holds the extra 2^16 - base, which is taken back; wrapped
// lanes are below the base and so have their top bit clear, kept ones have it set.
bool add_vector(const DigitCountTables& tables, DigitVector& sum, const DigitVector& addend) {
    static_assert(std::endian::native == std::endian::little, "lanes follow the cells upward");
    // Two cells and a carry make a column sum; it and the base stay below 2^15.
    static_assert(column_sum_limit <= 1 << 15, "the top bit of a lane tells whether it wrapped");
    const int n = tables.digit_count;
    constexpr std::uint64_t lane_ones = 0x0001000100010001;
    const std::uint64_t excess = 0x10000u - static_cast<std::uint64_t>(tables.base);
    const int length = addend[0];
    std::uint64_t carry = 0;
    int cell = 0;
    for (; cell <= length; cell += 4) {
        std::uint64_t augend;
        std::uint64_t summand;
        std::memcpy(&augend, &sum[cell], sizeof augend);
        std::memcpy(&summand, &addend[cell], sizeof summand);
        // Cell 0 of the addend is its length, not a digit.
        if (cell == 0) summand &= ~std::uint64_t{0xFFFF};
        std::uint64_t total = augend + summand + excess * lane_ones + carry;
        carry = (total >> 63) ^ 1;
        total -= ((total >> 15) & lane_ones) * excess;
        std::memcpy(&sum[cell], &total, sizeof total);
    }
    if (carry != 0 && !carry_into(tables, sum, cell)) return false;
    // A carry out of position n inside the last word lands in the cell above it.
    return n == max_digit_count || sum[n + 1] == 0;
}

// Writes the total when its digits are exactly the counted multiset and it has n digits.
void check_total(const DigitCountTables& tables, SearchState& walk, const DigitVector& total) {
    const int n = tables.digit_count;
    ++walk.candidates_checked;
    if (total[n] == 0) return;
    DigitCounts shown{};
    for (int i = 1; i <= n; ++i) {
        if (++shown[total[i]] > walk.counts[total[i]]) return;
    }
    // n digits shown, none more often than counted, and the counts sum to n: they are equal.
    walk.write_number(total, n);
}

}  // namespace

void check_ones(const DigitCountTables& tables, SearchState& walk, int remaining, int least, int most) {
    const int n = tables.digit_count;
    DigitVector total{};
    std::copy(walk.start_sum->begin() + 1, walk.start_sum->begin() + n + 1, total.begin() + 1);
    for (int v = 1; v < walk.start_level; ++v) {
        const int copies = v == 1 ? least : walk.counts[v];
        const DigitVector& multiple = tables.power_multiples[v][copies];
        if (multiple[0] > n || !add_vector(tables, total, multiple)) return;
    }
    const std::int16_t ones_before = walk.counts[1];
    const std::int16_t zeros_before = walk.counts[0];
    std::int16_t& ones = walk.counts[1];
    for (ones = static_cast<std::int16_t>(least);; ++ones) {
        walk.counts[0] = static_cast<std::int16_t>(remaining - ones);
        check_total(tables, walk, total);
        if (ones >= most || !add_vector(tables, total, tables.powers[1])) break;
    }
    ones = ones_before;
    walk.counts[0] = zeros_before;
}
