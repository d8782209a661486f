// Google Benchmark kernels of the search. Each checks what it computed against a known value, so
// that a wrong or optimised-away result fails the run instead of timing nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "search/split/progress.hpp"
#include "search/strategies.hpp"

namespace {

// The tables and the walk of every benchmark, readied by prepare.
DigitCountTables& tables() {
    static const auto built = std::make_unique<DigitCountTables>();
    return *built;
}

SearchWalk walk;
long numbers_found = 0;

void count_number(const char*) { ++numbers_found; }

void prepare(int base, int n) {
    build_tables(tables(), base, n);
    walk = SearchWalk{};
    walk.results = count_number;
}

void expect(benchmark::State& state, bool holds, const char* what) {
    if (!holds) state.SkipWithError(what);
}

void power_table(benchmark::State& state) {
    prepare(10, 60);
    for (auto _ : state) {
        build_tables(tables(), 10, 60);
        benchmark::DoNotOptimize(tables().powers);
    }
    expect(state, tables().powers[9][0] == 58, "9^60 has 58 digits");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(power_table);

void count_bounds(benchmark::State& state) {
    prepare(10, 60);
    int least = 0;
    int most = 0;
    for (auto _ : state) {
        least = min_count(tables(), zero_vector, 60, 9);
        most = max_count(tables(), zero_vector, 60, 9);
        benchmark::DoNotOptimize(least);
        benchmark::DoNotOptimize(most);
    }
    expect(state, least == 56 && most == 60, "base 10, 60 digits: 56 to 60 nines");
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(count_bounds);

// A typical rejection: base 10, 20 digits, two of each digit value; the sum's lowest digit is 0,
// held twice, and the check goes on to the positions above.
void check_rejection(benchmark::State& state) {
    prepare(10, 20);
    for (int v = 0; v < 10; ++v) walk.counts[v] = 2;
    numbers_found = 0;
    for (auto _ : state) check_candidate(tables(), walk, zero_vector, 9);
    expect(state, numbers_found == 0, "the multiset is rejected");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(check_rejection);

void plain_digit_count(benchmark::State& state) {
    prepare(10, 20);
    numbers_found = 0;
    for (auto _ : state) enumerate_plain(tables(), walk, zero_vector, 20, 10);
    const auto runs = static_cast<std::uint64_t>(state.iterations());
    expect(state, numbers_found == static_cast<long>(runs) && walk.candidates_checked == 10015005 * runs,
           "base 10, 20 digits: one number among 10,015,005 multisets");
    state.SetItemsProcessed(static_cast<std::int64_t>(walk.candidates_checked));
}
BENCHMARK(plain_digit_count)->Unit(benchmark::kMillisecond);

// A whole digit count of the search, with the nodes it visits at each digit value (the counter
// "d=vv" for digit value vv, two digits wide so that the counters sort by value) and in all. Its
// arguments: the base, the digit count and how many numbers that count holds.
void descend_digit_count(benchmark::State& state) {
    const int base = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const long expected = state.range(2);
    prepare(base, n);
    numbers_found = 0;
    for (auto _ : state) descend(tables(), walk, zero_vector, n, base);
    expect(state, numbers_found == expected * state.iterations(), "the known numbers of the digit count");
    state.SetItemsProcessed(state.iterations());
    const auto runs = static_cast<double>(state.iterations());
    double nodes = 0;
    for (int d = 1; d < base; ++d) {
        const auto visited = static_cast<double>(walk.nodes_visited[static_cast<std::size_t>(d)]);
        char name[16];
        std::snprintf(name, sizeof name, "d=%02d", d);
        if (visited > 0) state.counters[name] = visited / runs;
        nodes += visited;
    }
    state.counters["nodes"] = nodes / runs;
}
BENCHMARK(descend_digit_count)
    ->ArgNames({"base", "digits", "numbers"})
    ->Args({10, 39, 2})
    ->Args({11, 45, 1})
    ->Args({14, 40, 4})
    ->Args({16, 32, 1})
    ->Args({36, 12, 0})
    ->Args({17, 34, 5})
    ->Args({20, 26, 0})
    ->Args({36, 14, 0})
    ->Unit(benchmark::kMillisecond);

// The work a progress display adds to the search: the gauge weighed before the count, and every
// 4096 nodes the share searched and the clock, as the status line of a terminal reads them.
// Compare with descend_digit_count/base:11/digits:45/numbers:1.
std::chrono::steady_clock::time_point last_report;
double last_fraction = 0;
ProgressGauge gauge;

void read_progress(int level) {
    last_fraction = searched_fraction(gauge, walk, level);
    last_report = std::chrono::steady_clock::now();
}

void descend_reporting_progress(benchmark::State& state) {
    prepare(11, 45);
    numbers_found = 0;
    walk.progress = read_progress;
    for (auto _ : state) {
        gauge = prepare_gauge(tables());
        search_gauged(tables(), walk, gauge);
    }
    expect(state, numbers_found == state.iterations() && last_fraction > 0.5 && last_fraction < 1,
           "base 11, 45 digits: one number, and the share searched read on the way");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(descend_reporting_progress)->Unit(benchmark::kMillisecond);

void descend_by_length_digit_count(benchmark::State& state) {
    prepare(10, 20);
    numbers_found = 0;
    for (auto _ : state) descend_by_length_bounds(tables(), walk, zero_vector, 20, 10);
    expect(state, numbers_found == state.iterations(), "base 10, 20 digits: one number");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(descend_by_length_digit_count)->Unit(benchmark::kMillisecond);

}  // namespace
