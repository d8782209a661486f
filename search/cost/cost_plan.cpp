/*
 * Turns expected seconds into shards: plan_counts estimates each digit count's cost, hands the
 * whole list to cut_counts, since the cut depends on the run's total, and matches the result to
 * the counts by index.
 */
#include "search/cost/cost_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "search/cost/cost_model.hpp"

std::vector<int> cut_counts(const std::vector<double>& count_seconds, const PlanRules& rules) {
    if (rules.fixed_shards > 0) return std::vector<int>(count_seconds.size(), rules.fixed_shards);
    const double run = std::accumulate(count_seconds.begin(), count_seconds.end(), 0.0);
    double longest_job = run / 300;
    // Tighter than the line above only from 7 cores up: a run of 3000 s allows 10 s a job, but 7.5
    // s on 8 cores, so a 30 s count gets 4 shards, not 3.
    if (rules.cores > 0) longest_job = std::min(longest_job, 0.02 * run / rules.cores);
    std::vector<int> shards;
    for (const double seconds : count_seconds) {
        double cut = std::ceil(seconds / longest_job);
        // The floor wins over the longest job: a shard under it would not repay its start. Such a
        // count's shards take under twice the floor.
        if (rules.min_seconds > 0) cut = std::min(cut, std::floor(seconds / rules.min_seconds));
        // A count shorter than min_seconds comes here as 0 and still gets one shard.
        shards.push_back(static_cast<int>(std::clamp(cut, 1.0, static_cast<double>(max_shards))));
    }
    return shards;
}

std::vector<PlannedCount> plan_counts(int base, int first, int last, const PlanRules& rules) {
    std::vector<double> seconds;
    // When first lies past the base's last digit count, the plan is empty.
    const int end = std::min(last, last_digit_count(base));
    for (int digits = first; digits <= end; ++digits) seconds.push_back(expected_count_seconds(base, digits));
    const std::vector<int> shards = cut_counts(seconds, rules);
    std::vector<PlannedCount> plan;
    for (std::size_t i = 0; i < seconds.size(); ++i)
        plan.push_back({first + static_cast<int>(i), shards[i], seconds[i] / shards[i]});
    return plan;
}
