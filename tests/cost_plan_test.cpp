// The cut of a run into shards: the longest job, the floor, the bound of the base and fixed
// shards.
#include "search/cost/cost_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "search/cost/cost_model.hpp"

// Two roundings meet in the expected values. The longest job rounds a count's shards up: 600 s at
// 10.11 s each is 59.3, so 60. The floor rounds them down: 2400 s at a floor of 1000 s is 2.4, so
// 2. A count cheaper than the floor, such as 0.5 s under 1 s, still gets one shard.
TEST(CutCounts, ShardsAreAtMostAThirdOfAPercentOfTheRunAndASmallShareOfItsCoresButNotUnderTheFloor) {
    // 3033.5 s in all, so a shard may take 10.11 s: 30 s takes 3 shards, unless a floor of 20 s
    // leaves it whole. On 50 cores a shard may take 2 % of 60.67 s, 1.213 s; on 2 cores the run's
    // share is the smaller.
    const std::vector<double> seconds = {0.5, 3, 30, 600, 2400};
    // With cores at 0 only the run's share limits a shard. The cores' share, 0.02 / cores of the
    // run, becomes the smaller one only above 6 cores, where it falls below 1/300.
    struct Case {
        double min_seconds;
        int cores;
        std::vector<int> shards;
    };
    const Case cases[] = {
        {0, 0, {1, 1, 3, 60, 238}},     {1, 0, {1, 1, 3, 60, 238}},   {20, 0, {1, 1, 1, 30, 120}},
        {1000, 0, {1, 1, 1, 1, 2}},     {1, 2, {1, 1, 3, 60, 238}},   {0, 50, {1, 3, 25, 495, 1978}},
        {1, 50, {1, 3, 25, 495, 1978}}, {20, 50, {1, 1, 1, 30, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "floor " << c.min_seconds << ", " << c.cores << " cores");
        EXPECT_EQ(cut_counts(seconds, {.min_seconds = c.min_seconds, .cores = c.cores}), c.shards);
    }
}

// Neither the cost of a count nor the number of cores may change a fixed cut: 0.001 s and 1e9 s
// both get 7 shards.
TEST(CutCounts, FixedShardsGoToEveryCount) {
    EXPECT_EQ(cut_counts({0.001, 5, 1e9}, {.fixed_shards = 7, .cores = 1000}), (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(cut_counts({1e12}, {.fixed_shards = max_shards}), (std::vector<int>{max_shards}));
}

TEST(PlanCounts, HoldsTheRulesAtEveryBase) {
    for (int base = 2; base <= 36; ++base) {
        const int bound = last_digit_count(base);
        // The spans are the whole base, its first counts, up to five from the middle and the last
        // alone, so the run's total, on which the longest job depends, differs widely.
        for (const auto& [first, last] :
             {std::pair{1, bound}, std::pair{1, std::min(bound, 20)},
              std::pair{bound / 2, std::min(bound, bound / 2 + 4)}, std::pair{bound, bound}}) {
            // On 1500 cores a shard may take 1/75000 of the run, 250 times less than the 1/300
            // that holds without cores, which pushes the cut towards the floor and max_shards.
            for (const auto& [floor, cores] : {std::pair{1.0, 0}, std::pair{4.0, 0}, std::pair{1.0, 1500}}) {
                SCOPED_TRACE(testing::Message() << "base " << base << ", " << first << " to " << last
                                                << ", floor " << floor << ", " << cores << " cores");
                const std::vector<PlannedCount> plan =
                    plan_counts(base, first, last, {.min_seconds = floor, .cores = cores});
                ASSERT_EQ(plan.size(), static_cast<std::size_t>(last - first + 1));
                double run = 0;
                // Shards times shard seconds gives back a count's whole cost, so this sum is the
                // run's total; the limits below need it complete before the first count is tested.
                for (const PlannedCount& count : plan) run += count.shards * count.shard_seconds;
                for (std::size_t i = 0; i < plan.size(); ++i) {
                    const PlannedCount& count = plan[i];
                    EXPECT_EQ(count.digits, first + static_cast<int>(i));
                    const double seconds = expected_count_seconds(base, count.digits);
                    // The tolerance is relative because costs differ by orders of magnitude
                    // between counts.
                    EXPECT_NEAR(count.shards * count.shard_seconds, seconds, 1e-9 * seconds);
                    EXPECT_GE(count.shards, 1);
                    EXPECT_LE(count.shards, max_shards);
                    // The floor holds; where it stops a count short of the longest job, a shard
                    // takes under twice the floor.
                    if (count.shards > 1) {
                        EXPECT_GE(count.shard_seconds, floor);
                    }
                    const bool short_enough = count.shard_seconds <= run / 300 &&
                                              (cores == 0 || count.shard_seconds <= 0.02 * run / cores);
                    // Rounding down to k shards leaves each under (k + 1) / k of the floor, at
                    // most twice it: 7.9 s at a floor of 4 s stays one shard of 7.9 s. At
                    // max_shards a shard may be longer still.
                    EXPECT_TRUE(short_enough || count.shard_seconds < 2 * floor ||
                                count.shards == max_shards);
                }
                // A costlier count never has fewer shards.
                std::vector<PlannedCount> by_cost = plan;
                // Sorts a copy by whole cost, since cost need not rise with the digit count.
                std::sort(by_cost.begin(), by_cost.end(), [](const PlannedCount& a, const PlannedCount& b) {
                    return a.shards * a.shard_seconds < b.shards * b.shard_seconds;
                });
                for (std::size_t i = 1; i < by_cost.size(); ++i)
                    EXPECT_GE(by_cost[i].shards, by_cost[i - 1].shards);
            }
        }
    }
}

TEST(PlanCounts, StopsAtTheBasesLastCount) {
    for (const auto& [base, first] : {std::pair{10, 55}, std::pair{16, 100}, std::pair{36, 330}}) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        // The last count asked for, 1000, lies beyond the end of all three bases, so the plan has
        // to be cut short there.
        const std::vector<PlannedCount> plan = plan_counts(base, first, 1000, {});
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(plan.front().digits, first);
        EXPECT_EQ(plan.back().digits, last_digit_count(base));
    }
}

TEST(PlanCounts, FixedShardsCutEveryCountAlike) {
    for (const PlannedCount& count : plan_counts(20, 30, 45, {.fixed_shards = 64})) {
        EXPECT_EQ(count.shards, 64);
        EXPECT_DOUBLE_EQ(count.shard_seconds, expected_count_seconds(20, count.digits) / 64);
    }
}
