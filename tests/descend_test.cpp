// The descent against the worked examples, the published lists and the reference strategies.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "search/audit/first_limb_audit.hpp"
#include "search/split/progress.hpp"
#include "search/strategies.hpp"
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

TEST(Descend, WritesWhatThePlainEnumerationWritesLineForLine) {
    for (int base = 2; base <= 36; ++base) {
        for (int n = 1; n <= max_digit_count && multisets(n, base) <= 3e5; ++n) {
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
            if (multisets(n, base) <= 3e5) continue;  // compared with the plain enumeration already
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
            EXPECT_EQ(descend_lines(base, n), by_length_lines(base, n));
        }
    }
}

// Digit counts where the listing acts, with more multisets than the plain enumeration can try:
// each is searched with it and again without it, which must write the same lines.
TEST(Descend, WritesTheSameLinesWithTheListingAsWithout) {
    struct ListingCase {
        int base;
        int n;
        bool lists;
    };
    const ListingCase cases[] = {
        {36, 7, true},
        {36, 8, true},
        {36, 10, true},
        {20, 12, true},
        {25, 9, true},
        {17, 15, true},
        {14, 18, true},
        {16, 14, true},
        {10, 21, true},
        {12, 16, true},
        // Too few power residues differ here for the listing to pay, none at base 36 n 13 and base
        // 20 n 19, where all are 0, and it is not made.
        {36, 13, false},
        {20, 19, false},
        {13, 25, false},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << ", n " << c.n);
        ASSERT_TRUE(prepare_search(c.base, c.n));
        EXPECT_EQ(test_tables().lists_spare_places, c.lists);
        if (!c.lists) continue;
        descend(test_tables(), test_walk(), zero_vector, c.n, c.base);
        const Lines with_listing = recorded_lines;
        std::uint64_t nodes_with_listing = 0;
        for (const std::uint64_t nodes : test_walk().nodes_visited) nodes_with_listing += nodes;

        prepare_search(c.base, c.n);
        test_tables().lists_spare_places = false;
        descend(test_tables(), test_walk(), zero_vector, c.n, c.base);
        std::uint64_t nodes_without = 0;
        for (const std::uint64_t nodes : test_walk().nodes_visited) nodes_without += nodes;
        EXPECT_EQ(with_listing, recorded_lines);
        EXPECT_LT(nodes_with_listing, nodes_without);
    }
}

// The listing takes the multisets of a subtree's spare values from lists ordered by their totals,
// and tests their first two digits without a branch before the whole test. Against the plain scan
// of every multiset whose residue fits, which it replaces, it must sum exactly the same multisets
// and write the same lines, at every number of spare places it may list.
TEST(Descend, ListsWhatThePlainScanOfTheResiduesLists) {
    const std::pair<int, int> counts[] = {{36, 7},  {36, 10}, {35, 9},  {30, 9},  {28, 8},  {25, 9},
                                          {24, 11}, {22, 12}, {20, 12}, {19, 12}, {17, 15}, {16, 14},
                                          {14, 18}, {12, 16}, {11, 22}, {10, 21}, {6, 20}};
    for (const auto& count : counts) {
        const int base = count.first;
        const int n = count.second;
        for (int places = 1; places <= DigitCountTables::max_listed_spare_places; ++places) {
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n << ", " << places << " places");
            const auto search = [&](bool scans) {
                prepare_search(base, n);
                list_spare_places_up_to(test_tables(), places);
                test_tables().scans_spare_places = scans;
                descend(test_tables(), test_walk(), zero_vector, n, base);
                const auto& visited = test_walk().nodes_visited;
                return std::tuple(recorded_lines, test_walk().candidates_checked,
                                  std::accumulate(visited.begin(), visited.end(), std::uint64_t{0}));
            };
            const auto listed = search(false);
            ASSERT_TRUE(test_tables().lists_spare_places);
            EXPECT_EQ(listed, search(true));
        }
    }
}

TEST(Descend, FindsThePublishedListsOfWholeBases) {
    for (int base = 2; base <= 10; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        EXPECT_EQ(whole_base(base), known_numbers(base));
    }
}

// A target number whose digits are given, most significant first, in the base: the multiset of
// its digits is counted, its digit values from `split` up are taken as counted above the level of
// split - 1, and the partial sum is the target less the powers of its digit values below split.
// The descent from that partial sum must write the target, and the same lines as the plain
// enumeration from it. Targets next to a power of the base, or to a multiple of one, put the ends
// of the descent's intervals as close to a digit boundary as a total can be.
struct BoundaryCase {
    int base;
    std::vector<int> digits;
    int split;
};

std::string text_of(const std::vector<int>& digits) {
    std::string text;
    for (const int v : digits) text.push_back(digit_char(v));
    return text;
}

TEST(Descend, FindsTotalsNextToDigitBoundariesFromAnyPartialSum) {
    // Runs of n - 1 digits, one digit value each.
    const auto run = [](int length, int v) { return std::vector<int>(static_cast<std::size_t>(length), v); };
    const auto joined = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<BoundaryCase> cases;
    for (const auto& [base, n] : std::vector<std::pair<int, int>>{
             {3, 7}, {10, 20}, {14, 40}, {16, 32}, {36, 12}, {36, 99}, {16, 116}, {20, 150}, {36, 333}}) {
        for (const int split : {3, 4}) {
            cases.push_back({base, joined({1}, run(n - 1, 0)), split});                // base^(n-1)
            cases.push_back({base, joined(joined({1}, run(n - 2, 0)), {1}), split});   // base^(n-1) + 1
            cases.push_back({base, joined(run(n - 1, base - 1), {base - 2}), split});  // base^n - 2
            cases.push_back({base, joined({1}, run(n - 1, base - 1)), split});         // 2 base^(n-1) - 1
            cases.push_back(
                {base, joined(joined({2}, run(n - 3, 0)), {1, 2}), split});  // just above 2 base^(n-1)
            cases.push_back(
                {base, joined(joined(run(n / 2, base - 1), run(n - n / 2 - 1, 0)), {3 % base}), split});
        }
    }
    for (const BoundaryCase& c : cases) {
        const int n = static_cast<int>(c.digits.size());
        SCOPED_TRACE(testing::Message()
                     << "base " << c.base << ", " << text_of(c.digits) << ", split " << c.split);
        ASSERT_TRUE(prepare_search(c.base, n));
        DigitCounts counts{};
        for (const int v : c.digits) ++counts[static_cast<std::size_t>(v)];
        // The target, least significant digit first, less the powers of its values below split.
        std::vector<int> partial(c.digits.rbegin(), c.digits.rend());
        int remaining = 0;
        for (int v = 1; v < c.split; ++v) {
            remaining += counts[static_cast<std::size_t>(v)];
            for (int copy = 0; copy < counts[static_cast<std::size_t>(v)]; ++copy) {
                int borrow = 0;
                for (int i = 0; i < n; ++i) {
                    int cell = partial[static_cast<std::size_t>(i)] - test_tables().powers[v][i + 1] - borrow;
                    borrow = cell < 0;
                    partial[static_cast<std::size_t>(i)] = cell + borrow * c.base;
                }
                ASSERT_EQ(borrow, 0);
            }
        }
        remaining += counts[0];
        DigitVector start{};
        for (int i = 0; i < n; ++i)
            start[i + 1] = static_cast<std::int16_t>(partial[static_cast<std::size_t>(i)]);

        const auto lines_of = [&](auto search) {
            prepare_search(c.base, n);
            for (int v = c.split; v < c.base; ++v)
                test_walk().counts[v] = counts[static_cast<std::size_t>(v)];
            search(test_tables(), test_walk(), start, remaining, c.split);
            return recorded_lines;
        };
        const Lines found = lines_of(descend);
        EXPECT_NE(std::find(found.begin(), found.end(), text_of(c.digits)), found.end());
        EXPECT_EQ(found, lines_of(enumerate_plain));
    }
}

// The first limbs of a node's ends, rounded outward, hold its exact ends as closely as their
// rounding allows, so every digit they share the exact ends share too; they may stop sooner, but
// never give another digit or cut a node that the exact ends let pass. A forced value's power
// taken one place too shallow leaves the lines the same but the ends loose, and fails this. The
// listing's first limbs, rounded down and up by its slack, likewise hold the exact rest of every
// multiset it tests, and it turns down no narcissistic one.
//
// Rounding one unit too little rarely changes a line, but somewhere in these digit counts an exact
// value comes within a unit of the top of the interval meant to hold it, both at a node's high
// end and in the listing: a top one unit lower, as from a margin or slack one too small, would
// leave that value out, and the audit would count a disagreement.
TEST(Descend, FirstLimbsShareOnlyWhatTheExactEndsShare) {
    struct AuditCase {
        int base;
        int n;
    };
    // Base 10 at 31 digits is searched without the listing, so that every subtree is descended.
    const AuditCase cases[] = {{10, 30}, {14, 24}, {16, 20}, {36, 8}, {11, 26}, {11, 27}, {10, 31}, {12, 40}};
    double high_end_room = std::numeric_limits<double>::infinity();
    double listing_room = std::numeric_limits<double>::infinity();
    for (const AuditCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << ", n " << c.n);
        const Lines lines = descend_lines(c.base, c.n);
        prepare_search(c.base, c.n);
        FirstLimbAudit audit;
        descend_auditing_first_limbs(test_tables(), test_walk(), zero_vector, c.n, c.base, audit);
        EXPECT_EQ(recorded_lines, lines);
        EXPECT_GT(audit.nodes_forcing, 1000u) << "of " << audit.nodes;
        EXPECT_EQ(audit.disagreements, 0u) << "of " << audit.nodes;
        EXPECT_EQ(audit.listed > 1000, test_tables().lists_spare_places) << audit.listed;
        EXPECT_EQ(audit.listing_disagreements, 0u) << "of " << audit.listed;
        high_end_room = std::min(high_end_room, audit.high_end_room);
        listing_room = std::min(listing_room, audit.listing_room);
    }
    EXPECT_LT(high_end_room, 1);
    EXPECT_LT(listing_room, 1);
}

// Past 99 digits, where the fractions take up to 28 limbs and the descent is compiled for fewer
// limb counts than a count may need, the audit holds all the same.
TEST(Descend, FirstLimbsHoldPastNinetyNineDigits) {
    for (const auto& [base, n] : std::vector<std::pair<int, int>>{{17, 120}, {20, 152}, {36, 330}}) {
        SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n);
        const Lines lines = descend_lines(base, n);
        prepare_search(base, n);
        FirstLimbAudit audit;
        descend_auditing_first_limbs(test_tables(), test_walk(), zero_vector, n, base, audit);
        EXPECT_EQ(recorded_lines, lines);
        EXPECT_GT(audit.nodes, 1000u);
        EXPECT_EQ(audit.disagreements, 0u) << "of " << audit.nodes;
        EXPECT_EQ(audit.listing_disagreements, 0u) << "of " << audit.listed;
    }
}
