// The contract of the search: first the entry the program uses, then the state and digit
// arithmetic that all search code shares and the search itself, and last the reference strategies
// that the tests and benchmarks check the search against. Numbers are held as arrays of base-b
// digits, least significant first.
#pragma once

#include <array>
#include <cstdint>

#include "search/fraction.hpp"

constexpr int max_base = 36;
constexpr int max_digit_count = 99;

// The entry. A run points search_state.write_result at its writer of lines (and report_progress
// at a display, if it has one), then for each digit count n in turn calls begin_digit_count,
// stops for good when it returns false, and otherwise calls search_digit_count.

// Readies search_state for the n-digit numbers of the base: stores both, builds the power tables
// and clears the counts, candidates_checked and nodes_visited. Returns whether any n-digit number
// of the base can be narcissistic; once a digit count cannot, no larger one can either.
bool begin_digit_count(int base, int n);

// Searches the digit count readied by begin_digit_count, handing each number found to
// write_result.
void search_digit_count();

// Returns the share, from 0 to 1, of all multisets of the digit count that come before the node
// at which descend stands, whose counts from base - 1 down to level are set: the order of the
// search by counts of the high digit values, with every subtree weighted by its number of
// multisets. It never falls as the search goes on.
double searched_fraction(int level);

// The state and the digit arithmetic that all search code shares.

// Cells 1 to n hold the digits, cell 1 the least significant. In a partial sum cell 0 is
// unused; in a row of the power table it holds the number of significant digits. The tables and
// the sums of the descent keep the cells above n at 0, so that they can be added word-wise.
using DigitVector = std::array<std::int16_t, max_digit_count + 1>;

// Row d holds d^n for the current digit count n.
using PowerTable = std::array<DigitVector, max_base>;

// Entry d is how often digit value d occurs in the multiset being built.
using DigitCounts = std::array<std::int16_t, max_base>;

struct SearchState {
    std::int16_t base = 0;
    std::int16_t digit_count = 0;
    DigitCounts counts{};
    PowerTable powers{};
    // The descent holds numbers below base^n as Fractions of base^n with this many limbs, enough
    // that rounding to their last bit stays far below one unit of base^n.
    int fraction_limbs = 0;
    // Entry [d][k] holds d^n / base^n, rounded down to the last bit of a Fraction, times base^k
    // modulo 1: what is left of it below its k leading base-b digits.
    std::array<std::array<Fraction, max_digit_count + 1>, max_base> power_fractions{};
    // Entry k holds n + 1 units of the last bit of a Fraction, times base^k: a bound on what
    // n + 1 numbers rounded down lack, below their k leading digits.
    std::array<Fraction, max_digit_count + 1> rounding_margins{};
    // How many digits the first limb of a Fraction gives while its rounding stays far below a
    // digit: base^(fast_digits + 1) is at most 2^56. Entry e of base_powers holds base^e, for e up
    // to fast_digits.
    int fast_digits = 0;
    std::array<std::uint64_t, max_digit_count + 1> base_powers{};
    // Entry [d][k] holds k * d^n for k from 0 to n, cell 0 its number of significant digits; the
    // last level of the descent sums its exact totals from these, adding instead of multiplying.
    std::array<std::array<DigitVector, max_digit_count + 1>, max_base> power_multiples{};
    // One output line being prepared: a header, or a result of up to 99 digits.
    std::array<char, max_digit_count + 1> line_buffer{};
    // Entry d holds (d^n - d) mod (base - 1). A number and its digit sum leave the same remainder
    // on division by base - 1, so a narcissistic multiset has a sum of these that is 0 mod base - 1.
    // Read by the plain enumeration only.
    DigitCounts power_residues{};
    // 2^20 / base, rounded up, for divide_by_base; set by build_power_table.
    std::uint32_t base_reciprocal = 0;
    // Every number found leaves the search through this, as one line of text without its line
    // end: the program points it at the line writer, tests and benchmarks at recorders of their
    // own. It must be set before a search starts.
    void (*write_result)(const char* line) = nullptr;
    // How many multisets the checks have tested; read by tests and benchmarks only.
    std::uint64_t candidates_checked = 0;
    // Entry d counts the nodes at which descend has tried a count of d; read by benchmarks only.
    std::array<std::uint64_t, max_base> nodes_visited{};
    // When set, descend calls it with the digit value of the level it stands at once every
    // report_interval nodes, so that a display can tell how far the search has come.
    void (*report_progress)(int level) = nullptr;
    std::uint32_t report_interval = 4096;
    std::uint32_t nodes_until_report = 0;
};

// The one state of the run.
extern SearchState search_state;

// An all-zero partial sum, the start of every digit count.
extern const DigitVector zero_vector;

// Returns the character of digit value v (0 to 35): '0' to '9', then 'A' to 'Z'.
constexpr char digit_char(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

// Every column sum that the search forms lies below this. A column adds up at most
// max_digit_count cells of powers and one cell of a partial sum, each below the base, and the
// carry from the column below; when that column's sum is at most (max_digit_count + 1) * base,
// its carry is at most max_digit_count + 1, and this column's sum is at most
// (max_digit_count + 1) * base again. divide_by_base, the 16-bit cells that hold column sums and
// the 16-bit lanes that add four cells in one word rely on it.
constexpr int column_sum_limit = 4096;
static_assert((max_digit_count + 1) * max_base < column_sum_limit);

// Returns v / base for 0 <= v < column_sum_limit with one multiplication instead of a division.
// Exact: the rounded-up reciprocal exceeds 2^20 / base by at most 1, so the product exceeds
// v * 2^20 / base by less than column_sum_limit, at most 2^20 / max_base: less than 1 / base of a
// unit once shifted, too little to carry the fraction of v / base, at most 1 - 1 / base, past the
// next whole number.
inline int divide_by_base(int v) {
    static_assert(column_sum_limit * max_base <= 1 << 20, "the error stays below 1 / base");
    static_assert(std::uint64_t{column_sum_limit} * ((1u << 20) / 2 + 1) <= UINT32_MAX,
                  "the product fits 32 bits");
    return static_cast<int>((static_cast<std::uint32_t>(v) * search_state.base_reciprocal) >> 20);
}

// Fills rows 0 to base - 1 of the power table with d^n, and those of power_fractions,
// power_multiples and power_residues.
void build_power_table(int n, int base);

// Returns the number in cells 1 to n as a fraction of base^n, rounded down to the last bit of a
// Fraction of fraction_limbs limbs.
Fraction fraction_of(const DigitVector& number);

// Returns the least k in 0 to remaining for which partial + k * d^n + (remaining - k) * (d - 1)^n
// reaches base^(n - 1), or remaining + 1 when no k does. d is at least 1.
int min_count(const DigitVector& partial, int remaining, int d);

// The search.

// Writes the same lines in the same order as descend_by_length_bounds, but also skips every
// subtree whose totals share leading digits that the multiset cannot supply, all the way down.
// b is at least 2.
void descend(const DigitVector& partial, int remaining, int b);

// The reference strategies, and what only they use: for tests and benchmarks, never on the
// program's path. The plain enumeration and the descent by length bounds are simpler and slower
// than descend and write the same lines in the same order, so that the search is checked against
// them.

// Returns the largest k in 0 to remaining for which partial + k * d^n stays below base^n; the
// upper bound of the descent by length bounds.
int max_count(const DigitVector& partial, int remaining, int d);

// Checks, as check_candidate does, every way of sharing `remaining` places among the digit values
// 0 to b - 1 once, in ascending order of counts[b - 1], then counts[b - 2], and so on; the
// powers of the digit values from b up must be in partial.
void enumerate_plain(const DigitVector& partial, int remaining, int b);

// Tests the multiset in counts, whose digit values above ceiling (at least 1) are already summed
// in partial, and writes the number through write_result when its digits are exactly the
// multiset.
void check_candidate(const DigitVector& partial, int ceiling);

// Searches every multiset whose digit values from b upward are summed in partial and which
// leaves `remaining` places to the digit values below b, trying counts from the highest digit
// value down and skipping the counts that cannot give an n-digit sum. Writes exactly the lines
// that enumerate_plain would, in the same order. b is at least 3.
void descend_by_length_bounds(const DigitVector& partial, int remaining, int b);
