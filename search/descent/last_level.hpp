// The last levels of the descent: the totals of the ones and zeros, and of the few multisets
// below a subtree with almost every place taken, checked exactly.
#pragma once

#include "search/tables.hpp"
#include "search/walk.hpp"

struct FirstLimbAudit;

// Checks, with the counts of 2 and up set and those of walk.start_level and up summed in
// walk.start_sum, every count of ones from least to most, the rest of the `remaining` places
// zeros, and writes each total whose digits are exactly its multiset. The counts of 1 and 0 are as
// before when it returns.
void check_ones(const DigitCountTables& tables, SearchWalk& walk, int remaining, int least, int most);

// Checks, with the counts above d set and those of walk.start_level and up summed in
// walk.start_sum, every multiset whose counts of d and below are `shown` and `spare` more, at most
// tables.listed_spare_places, in the order of the search, and writes each total whose digits are
// exactly its multiset. The subtree's totals share `shared` leading digits, below which the least
// of them, that of the shown counts, leaves a rest whose first limb, rounded down, is low_rest, or
// up to `lacks` units more. `residue` is the sum of the power residues of the counts above d and
// of the shown counts, each mod base - 1; bit v of `open` is set for each value v above d that
// shows less often than it is counted. The counts of d and below are no_count_yet when it
// returns, as they were before.
void check_spare_places(const DigitCountTables& tables, SearchWalk& walk, int spare, int d,
                        const ShownCounts& shown, int shared, std::uint64_t low_rest, int lacks, int residue,
                        std::uint64_t open);

// The same, with every multiset whose digits it reads from first limbs also summed exactly, and
// the two compared in audit (search/first_limb_audit.hpp).
void check_spare_places(const DigitCountTables& tables, SearchWalk& walk, int spare, int d,
                        const ShownCounts& shown, int shared, std::uint64_t low_rest, int lacks, int residue,
                        std::uint64_t open, FirstLimbAudit& audit);
