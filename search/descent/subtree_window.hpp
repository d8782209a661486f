// The window of a level's subtrees that a walk of the descent enters, and the weight by which the
// shards and the gauge of progress cut a level's subtrees into windows.
#pragma once

#include <cstdint>

// Returns the number of multisets of `places` digits over `values` digit values, C(places +
// values - 1, values - 1), as a double: up to C(368, 35), far beyond any integer type.
double multisets(int places, int values);

// The subtrees at which the descent enters the level of one digit value, in the order of the
// search, each weighed by its number of multisets, and the window of them that a walk searches:
// those whose weights before them add up to from `from` up to, not including, `to`. The walk
// passes every other one by.
struct SubtreeWindow {
    int level = 0;
    double from = 0;
    double to = 0;
    // The subtrees of the level the walk has come to so far, their weights added up, and the free
    // places and the weight of the last of them.
    std::uint64_t seen = 0;
    double weighed = 0;
    int last_places = 0;
    double last_weight = 0;

    // Whether the descent enters a subtree at `level` with `places` free places: every one above
    // or below the window's level, and of the window's level those inside the window, each counted
    // and weighed as it comes. A subtree of the window's level holds C(places + level, level)
    // multisets, which is about how its cost grows.
    bool enters(int subtree_level, int places) {
        if (subtree_level != level) return true;
        const double before = weighed;
        ++seen;
        last_places = places;
        last_weight = multisets(places, level + 1);
        weighed += last_weight;
        return before >= from && before < to;
    }

    // Whether a subtree of the level of d with few spare places may be listed directly: not above
    // the window's level, whose subtrees the walk must pass or enter one by one.
    bool lists(int d) const { return d <= level; }
};
