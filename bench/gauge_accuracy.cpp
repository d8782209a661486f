/*
 * Searches one count twice over the same tables, first without and then with a progress callback,
 * and sets the share shown against the time elapsed. The callback stores a pair of seconds and
 * share at each reading; after the search the pairs are looked up at fixed fractions of the gauged
 * run's time.
 */
#include "bench/gauge_accuracy.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "search/split/progress.hpp"
#include "search/strategies.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Readings {
    const ProgressGauge* gauge = nullptr;
    const SearchWalk* walk = nullptr;
    Clock::time_point start;
    std::vector<std::pair<double, double>> seconds_and_shares;
};

void read_share(Readings& readings, int level) {
    const double seconds = std::chrono::duration<double>(Clock::now() - readings.start).count();
    readings.seconds_and_shares.emplace_back(seconds,
                                             searched_fraction(*readings.gauge, *readings.walk, level));
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void print_gauge_accuracy(int base, int n) {
    const auto tables = std::make_unique<DigitCountTables>();
    build_tables(*tables, base, n);
    const ResultSink ignore = [](const char*) {};

    SearchWalk plain;
    plain.results = ignore;
    const Clock::time_point plain_start = Clock::now();
    search_digit_count(*tables, plain);
    const double plain_seconds = seconds_since(plain_start);

    SearchWalk walk;
    walk.results = ignore;
    Readings readings;
    readings.walk = &walk;
    walk.progress = [&readings](int level) { read_share(readings, level); };
    // Started before prepare_gauge, so preparing the gauge counts towards the gauged run.
    readings.start = Clock::now();
    ProgressGauge gauge = prepare_gauge(*tables);
    // Must be set before the search, since read_share dereferences it at every reading.
    readings.gauge = &gauge;
    search_gauged(*tables, walk, gauge);
    const double gauged_seconds = seconds_since(readings.start);

    std::printf("base %d, %d digits: %.2f s plain, %.2f s with the gauge\n", base, n, plain_seconds,
                gauged_seconds);
    for (const double quarter : {0.25, 0.5, 0.75}) {
        double shown = 0;
        // Pairs lie in time order, so the last one not past the mark wins: with readings at 1.9 s
        // and 2.1 s of an 8 s run, the quarter takes the first. With none that early, 0 is shown.
        for (const auto& [seconds, share] : readings.seconds_and_shares) {
            if (seconds > quarter * gauged_seconds) break;
            shown = share;
        }
        std::printf("  at %2.0f %% of the time: %5.1f %% shown\n", quarter * 100, shown * 100);
    }
}
