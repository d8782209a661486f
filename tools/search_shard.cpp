// The split of a digit count into shards: for now the first shard searches the whole count and
// the others nothing, which already keeps the lines of shards 1 to SHARDS, one after the other,
// those of the whole count.
#include "tools/search_shard.hpp"

#include "search/search_state.hpp"

void search_shard(int shard, [[maybe_unused]] int shards) {
    if (shard == 1) search_digit_count();
}
