// How far the descent has come through a digit count, for the status line.
#include "search/progress.hpp"

double multisets(int places, int values) {
    double ways = 1;
    for (int k = 1; k < values; ++k) ways = ways * (places + k) / k;
    return ways;
}

double searched_fraction(const DigitCountTables& tables, const SearchState& walk, int level) {
    const int n = tables.digit_count;
    const int base = tables.base;
    // Before the node stand, at each level v, the subtrees of every smaller count of v under the
    // same higher counts: with r places left there, those of counts 0 to k - 1 hold all multisets
    // of r places over the values 0 to v less those of r - k places, by the hockey-stick identity.
    double before = 0;
    int places = n;
    for (int v = base - 1; v >= level && v >= 1; --v) {
        const int k = walk.counts[v];
        before += multisets(places, v + 1) - multisets(places - k, v + 1);
        places -= k;
    }
    return before / multisets(n, base);
}
