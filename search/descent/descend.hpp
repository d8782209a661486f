// The pruned descent, the program's search: the counts of the digit values from the highest down,
// one level each, every node cut by the leading digits that all totals below it share. Three doors
// into it: the whole descent, the descent with its first limbs audited, and the descent into one
// window of a level's subtrees; and a fourth for a profiler, which marks the listings.
#pragma once

#include <csignal>

#include "search/audit/first_limb_audit.hpp"
#include "search/descent/subtree_window.hpp"
#include "search/digits.hpp"
#include "search/tables.hpp"
#include "search/walk.hpp"

// Searches every multiset whose digit values from b upward are counted in walk.counts and summed
// in partial and which leaves `remaining` places to the values below b, skipping every subtree
// whose totals share leading digits that the multiset cannot supply; each node it tries counts
// in walk.nodes_visited. b is at least 2.
void descend(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial, int remaining,
             int b);

// Runs descend on the same arguments, writing the same lines, and fills audit.
void descend_auditing_first_limbs(const DigitCountTables& tables, SearchWalk& walk,
                                  const DigitVector& partial, int remaining, int b, FirstLimbAudit& audit);

// Runs descend on the same arguments, but enters only the subtrees of window.level inside the
// window, and counts and weighs them all in window.
void descend_window(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                    int remaining, int b, SubtreeWindow& window);

// Set while the descent lists a subtree's spare places, so that a profiler sampling the search
// (bench/search_figures) can tell the listing's share of the time; the search itself marks nothing.
struct ListingMark {
    volatile std::sig_atomic_t listing = 0;
};

// Runs descend on the same arguments, writing the same lines, with mark.listing set during every
// listing.
void descend_marking_listings(const DigitCountTables& tables, SearchWalk& walk, const DigitVector& partial,
                              int remaining, int b, ListingMark& mark);
