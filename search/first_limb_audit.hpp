// A check of the descent's fast digit-taking, for the tests: the descent run as the search runs
// it, with every node whose digits are read from the first limbs of its ends also read from the
// exact ends, and the two compared.
#pragma once

#include <cstdint>

#include "search/digits.hpp"
#include "search/search_state.hpp"
#include "search/tables.hpp"

struct FirstLimbAudit {
    // Nodes whose digits were read both ways.
    std::uint64_t nodes = 0;
    // Of them, those where the first limbs took a forced value's power into the ends.
    std::uint64_t nodes_forcing = 0;
    // Nodes where the first limbs do not hold the exact ends at some place (their rests do not lie
    // around the exact rests, they share a digit that the exact ends do not, or they differ in
    // digits that do not lie around those of the exact ends), or where they cut a node that the
    // exact ends let pass. The first limbs may stop early, never differ.
    std::uint64_t disagreements = 0;
};

// Runs descend on the same arguments, writing the same lines, and fills audit.
void descend_auditing_first_limbs(const DigitCountTables& tables, SearchState& walk,
                                  const DigitVector& partial, int remaining, int b, FirstLimbAudit& audit);
