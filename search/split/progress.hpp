// How far a walk has come through a digit count, for a display of progress.
#pragma once

#include "search/split/shards.hpp"
#include "search/tables.hpp"
#include "search/walk.hpp"

// Returns the share, from 0 to 1, of the multisets of a subtree that come before the node at
// which the descent stands: the subtree has `places` free places for the values from top down,
// and the node has the counts from top down to level set in walk.counts. In the order of the
// search by counts of the high digit values, with every subtree weighed by its multisets; it
// never falls as the search goes on through the subtree.
double share_before(const SearchWalk& walk, int top, int places, int level);

// A digit count searched with a gauge of how far it has come: the subtrees of one level that has
// many, each weighed by its multisets as the shards weigh them, which follows the cost of the
// search much more closely than multisets counted from the top would: a subtree near the top
// with many multisets may hold few nodes.
using ProgressGauge = WeighedSubtrees;

// Weighs the subtrees of the digit count for the gauge.
ProgressGauge prepare_gauge(const DigitCountTables& tables);

// Searches the digit count as search_digit_count does, keeping the gauge up to date.
void search_gauged(const DigitCountTables& tables, SearchWalk& walk, ProgressGauge& gauge);

// Returns the share, from 0 to 1, of the digit count's weight before the node at which the
// descent stands, at level: the weights of the subtrees of the gauge's level entered before the
// one being searched, and of that one the share before the node. It never falls.
double searched_fraction(const ProgressGauge& gauge, const SearchWalk& walk, int level);
