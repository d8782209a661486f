// The figures of whole digit counts searched one after the other: for the benchmarks that compare
// the search with the references it is tested against.
#pragma once

// The search itself, or one of the references.
enum class CountStrategy { descent, by_length, plain };

// Searches the counts first to last of the base in turn, up to the base's last count, with the
// strategy, and prints per count the seconds it took, the candidates it checked, the nodes the
// descent visited and the numbers it found, then the seconds of them all.
void print_count_figures(int base, int first, int last, CountStrategy strategy);
