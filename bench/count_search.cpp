/*
 * Times whole digit counts one after another and prints a row for each. Every round builds the
 * tables for its count, clears the walk and the tally, runs the chosen strategy and reads the
 * figures back from the walk. Numbers found arrive through a callback that only raises a file-wide
 * tally.
 */
#include "bench/count_search.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/last_digit_count.hpp"
#include "search/strategies.hpp"

namespace {

long numbers_found = 0;

void count_number(const char*) { ++numbers_found; }

void search_count(const DigitCountTables& tables, SearchWalk& walk, CountStrategy strategy) {
    const int n = tables.digit_count;
    switch (strategy) {
        case CountStrategy::by_length:
            descend_by_length_bounds(tables, walk, zero_vector, n, tables.base);
            break;
        case CountStrategy::plain:
            enumerate_plain(tables, walk, zero_vector, n, tables.base);
            break;
        case CountStrategy::descent:
            search_digit_count(tables, walk);
            break;
    }
}

}  // namespace

void print_count_figures(int base, int first, int last, CountStrategy strategy) {
    const auto tables = std::make_unique<DigitCountTables>();
    SearchWalk walk;
    walk.results = count_number;
    double total_seconds = 0;
    std::printf("digits   seconds   candidates          nodes  numbers\n");
    // With first above last or above the base's last count, only the heading and a zero total are
    // printed.
    for (int n = first; n <= last && n <= last_digit_count(base); ++n) {
        build_tables(*tables, base, n);
        walk.reset();
        numbers_found = 0;
        // Started after build_tables, so the seconds cover the search alone.
        const auto start = std::chrono::steady_clock::now();
        search_count(*tables, walk, strategy);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total_seconds += seconds;
        unsigned long long nodes = 0;
        for (const std::uint64_t visited : walk.nodes_visited) nodes += visited;
        std::printf("%6d %9.3f %12llu %14llu %8ld\n", n, seconds,
                    static_cast<unsigned long long>(walk.candidates_checked), nodes, numbers_found);
        // Shows the row at once, even through a pipe, before the next count begins.
        std::fflush(stdout);
    }
    std::printf("total  %9.3f\n", total_seconds);
}
