// The shards of a digit count: runs of consecutive subtrees of one level of the descent, of about
// equal weight.
#include "search/shards.hpp"

#include <cassert>
#include <limits>

#include "search/strategies.hpp"

namespace {

// How many subtrees a shard holds at the least, so that the costs of single subtrees, which their
// weights only estimate, even out.
constexpr std::uint64_t subtrees_per_shard = 64;

// Walks the descent down to `level` only, counting and weighing its subtrees there.
ShardWindow weigh_level(const DigitCountTables& tables, SearchState& walk, int level) {
    ShardWindow window{level};
    descend_window(tables, walk, zero_vector, tables.digit_count, tables.base, window);
    return window;
}

}  // namespace

void search_shard(const DigitCountTables& tables, SearchState& walk, int shard, int shards) {
    assert(1 <= shard && shard <= shards && shards <= max_shards);
    // The highest level with enough subtrees: a shard walks every level above it whole, but those
    // hold few nodes.
    int level = tables.base - 1;
    ShardWindow window = weigh_level(tables, walk, level);
    while (level > 1 && window.seen < subtrees_per_shard * static_cast<std::uint64_t>(shards))
        window = weigh_level(tables, walk, --level);
    // Every shard computes the same bounds from the same total, so each subtree falls in exactly
    // one window; the first and last windows reach past the ends.
    const double total = window.weighed;
    constexpr double beyond = std::numeric_limits<double>::infinity();
    window.from = shard == 1 ? -beyond : total * (shard - 1) / shards;
    window.to = shard == shards ? beyond : total * shard / shards;
    window.seen = 0;
    window.weighed = 0;
    walk.begin_digit_count();
    descend_window(tables, walk, zero_vector, tables.digit_count, tables.base, window);
}
