// Which part of a digit count one shard of it searches.
#pragma once

// Searches shard `shard` of `shards` (1 <= shard <= shards) of the digit count readied by
// begin_digit_count, handing each number found to write_result. Shards 1 to `shards`, searched in
// turn, write exactly the lines of search_digit_count, in the same order.
void search_shard(int shard, int shards);
