// What a check of the descent's fast digit-taking finds, for the tests: the descent run as the
// search runs it, with every node whose digits are read from the first limbs of its ends also
// read from the exact ends, and every multiset that a listed subtree reads digits for from first
// limbs summed exactly, and the two compared (descend_auditing_first_limbs).
#pragma once

#include <cstdint>
#include <limits>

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
    // Multisets of listed subtrees whose digits were read from first limbs and summed exactly.
    std::uint64_t listed = 0;
    // Of them, those whose exact rest below the shared digits lies outside the interval that the
    // listing read their digits from, whose exact digits are not the ones it read, or which are
    // narcissistic though it turned them down.
    std::uint64_t listing_disagreements = 0;
    // The least room, in units of the last bit of a first limb, that the tops of the intervals
    // read from first limbs left above the exact values they must hold: the exact high ends of the
    // nodes, and the exact rests of the listed multisets. Under 1, a top rounded one unit less
    // would have missed an exact value, and the audit would see it.
    double high_end_room = std::numeric_limits<double>::infinity();
    double listing_room = std::numeric_limits<double>::infinity();
};
