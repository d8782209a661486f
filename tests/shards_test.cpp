// The shards of a digit count against its whole search: shard after shard, the same lines in the
// same order, for any number of shards, more than the count has subtrees too.
#include "search/split/shards.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/search_helpers.hpp"

using Lines = std::vector<std::string>;

TEST(Shards, TogetherWriteTheLinesOfTheWholeCountInOrder) {
    // Small counts have fewer subtrees at every level than the most shards.
    const std::pair<int, int> counts[] = {{2, 1},   {3, 3},  {10, 3},  {10, 7}, {10, 39},
                                          {14, 24}, {16, 3}, {16, 20}, {36, 6}};
    for (const auto& [base, n] : counts) {
        const Lines whole = descend_lines(base, n);
        const bool tiny = n <= 3;
        for (const int shards : {1, 2, 7, 64, tiny ? max_shards : 1}) {
            SCOPED_TRACE(testing::Message() << "base " << base << ", n " << n << ", " << shards << " shards");
            Lines joined;
            for (int shard = 1; shard <= shards; ++shard) {
                SearchWalk walk;
                walk.results = recorder(joined);
                search_shard(test_tables(), walk, shard, shards);
            }
            EXPECT_EQ(joined, whole);
        }
    }
}

TEST(Shards, EachHoldsAboutAnEqualShareOfTheNodes) {
    // Base 14 at 30 digits in 16 shards: the costliest holds at most twice the nodes of the mean.
    prepare_search(14, 30);
    constexpr int shards = 16;
    double total = 0;
    double most = 0;
    for (int shard = 1; shard <= shards; ++shard) {
        SearchWalk walk;
        walk.results = recorder(recorded_lines);
        search_shard(test_tables(), walk, shard, shards);
        double nodes = 0;
        for (const std::uint64_t visited : walk.nodes_visited) nodes += static_cast<double>(visited);
        total += nodes;
        most = std::max(most, nodes);
    }
    EXPECT_LT(most, 2 * total / shards);
}
