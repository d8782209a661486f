// How far the descent has come through a digit count, for the status line.
#include "search/split/progress.hpp"

#include "search/descent/descend.hpp"

namespace {

// Enough subtrees that a share of one of them stays small.
constexpr std::uint64_t gauge_subtrees = 1024;

}  // namespace

double share_before(const SearchWalk& walk, int top, int places, int level) {
    // Before the node stand, at each level v, the subtrees of every smaller count of v under the
    // same higher counts: with r places left there, those of counts 0 to k - 1 hold all multisets
    // of r places over the values 0 to v less those of r - k places, by the hockey-stick identity.
    const double all = multisets(places, top + 1);
    double before = 0;
    for (int v = top; v >= level && v >= 1; --v) {
        const int k = walk.counts[static_cast<std::size_t>(v)];
        before += multisets(places, v + 1) - multisets(places - k, v + 1);
        places -= k;
    }
    return before / all;
}

ProgressGauge prepare_gauge(const DigitCountTables& tables) { return weigh_subtrees(tables, gauge_subtrees); }

void search_gauged(const DigitCountTables& tables, SearchWalk& walk, ProgressGauge& gauge) {
    descend_window(tables, walk, zero_vector, tables.digit_count, tables.base, gauge.window);
}

double searched_fraction(const ProgressGauge& gauge, const SearchWalk& walk, int level) {
    const SubtreeWindow& window = gauge.window;
    if (gauge.total <= 0) return 0;
    double before = window.weighed;
    // Below the gauge's level the walk is inside the last subtree it entered there.
    if (level <= window.level && window.seen > 0)
        before -= window.last_weight * (1 - share_before(walk, window.level, window.last_places, level));
    return before / gauge.total;
}
