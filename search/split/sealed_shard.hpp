// The lines of one shard as the worker writes them, sealed or not: the one way a shard is searched
// for its output, whether by the worker or in a task of the run.
#pragma once

#include <string>

#include "common/seal.hpp"
#include "search/walk.hpp"

// Searches the shard and hands each of its lines to write, without its line end: the count's
// header line first in shard 1, then its numbers in the order of the search, so that the lines of
// shards 1 to SHARDS, one after the other, are those of the count alone; and with sealed, the
// seal line (common/seal.hpp) last. 1 <= digits <= last_digit_count(base).
void search_shard_lines(const ShardName& shard, bool sealed, const ResultSink& write);

// Returns the sealed lines of the shard, each with its line end: what the worker writes with
// --sealed.
std::string search_sealed(const ShardName& shard);
