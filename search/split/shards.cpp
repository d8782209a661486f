// The shards of a digit count: runs of consecutive subtrees of one level of the descent, of about
// equal weight.
#include "search/split/shards.hpp"

#include <cassert>
#include <limits>

#include "common/limits.hpp"
#include "search/descent/descend.hpp"

namespace {

// How many subtrees a shard holds at the least, so that the costs of single subtrees, which their
// weights only estimate, even out.
constexpr std::uint64_t subtrees_per_shard = 64;

}  // namespace

WeighedSubtrees weigh_subtrees(const DigitCountTables& tables, std::uint64_t subtrees) {
    // Each level down costs the walk above it more, but all levels above the deepest ones together
    // hold a small share of the nodes. The walk enters no subtree of the window's level, so it
    // finds no number.
    SearchWalk walk;
    SubtreeWindow window;
    SubtreeWindow fullest;
    for (int level = tables.base - 1; level >= 1; --level) {
        window = SubtreeWindow{level};
        descend_window(tables, walk, zero_vector, tables.digit_count, tables.base, window);
        if (window.seen >= subtrees) break;
        if (window.seen > fullest.seen) fullest = window;
    }
    // Where no level has that many, the cuts below may leave the lowest levels fewer subtrees
    // than one above them.
    if (window.seen < subtrees && fullest.seen > window.seen) window = fullest;
    const double total = window.weighed;
    window.from = -std::numeric_limits<double>::infinity();
    window.to = std::numeric_limits<double>::infinity();
    window.seen = 0;
    window.weighed = 0;
    return {window, total};
}

void search_shard(const DigitCountTables& tables, SearchWalk& walk, int shard, int shards) {
    assert(1 <= shard && shard <= shards && shards <= max_shards);
    // A shard walks every level above the window's whole, but those hold few nodes.
    auto [window, total] = weigh_subtrees(tables, subtrees_per_shard * static_cast<std::uint64_t>(shards));
    // Every shard computes the same bounds from the same total, so each subtree falls in exactly
    // one window; the first and last windows reach past the ends.
    if (shard > 1) window.from = total * (shard - 1) / shards;
    if (shard < shards) window.to = total * shard / shards;
    walk.reset();
    descend_window(tables, walk, zero_vector, tables.digit_count, tables.base, window);
}
