// The figures that a change of the search starts from: per digit count the nodes the descent
// visits, the subtrees it lists, the multisets it sums, its CPU seconds and nanoseconds per node,
// the least of RUNS searches, and the listing's share of the time, sampled by a profiling timer
// in one further search that marks its listings. A digest of the lines written tells that a
// change left them as they were. Run it pinned to one otherwise idle core (taskset -c).
// Usage: search_figures [-r RUNS] [BASE DIGITS]...   (by default the four counts below, 3 runs)
#include <sys/time.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "common/last_digit_count.hpp"
#include "common/limits.hpp"
#include "search/strategies.hpp"

namespace {

// Costly counts of a narrow, a middle and a wide base, where the descent spends its time as the
// long runs do.
constexpr std::pair<int, int> default_counts[] = {{14, 40}, {16, 32}, {20, 26}, {36, 14}};

// FNV-1a over the lines, each with its line end, and how many there are.
std::uint64_t digest = 0;
long numbers_found = 0;

void take_line(const char* line) {
    for (const char* c = line;; ++c) {
        digest = (digest ^ static_cast<unsigned char>(*c == '\0' ? '\n' : *c)) * 0x100000001b3;
        if (*c == '\0') break;
    }
    ++numbers_found;
}

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The profiling timer's samples, and those that found the descent listing.
ListingMark mark;
volatile std::sig_atomic_t samples = 0;
volatile std::sig_atomic_t listing_samples = 0;

void take_sample(int) {
    samples = samples + 1;
    if (mark.listing != 0) listing_samples = listing_samples + 1;
}

struct Figures {
    std::uint64_t nodes = 0;
    std::uint64_t listings = 0;
    std::uint64_t candidates = 0;
    double seconds = 0;
    double listing_share = 0;
};

void search_once(const DigitCountTables& tables, SearchWalk& walk, bool marked) {
    walk.reset();
    digest = 0xcbf29ce484222325;
    numbers_found = 0;
    const int n = tables.digit_count;
    if (marked) {
        descend_marking_listings(tables, walk, zero_vector, n, tables.base, mark);
    } else {
        search_digit_count(tables, walk);
    }
}

Figures measure(int base, int n, int runs) {
    const auto tables = std::make_unique<DigitCountTables>();
    build_tables(*tables, base, n);
    SearchWalk walk;
    walk.results = take_line;
    Figures figures;
    figures.seconds = 1e300;
    for (int run = 0; run < runs; ++run) {
        const double start = thread_seconds();
        search_once(*tables, walk, false);
        figures.seconds = std::min(figures.seconds, thread_seconds() - start);
    }
    figures.nodes = std::accumulate(walk.nodes_visited.begin(), walk.nodes_visited.end(), std::uint64_t{0});
    figures.listings = walk.listings;
    figures.candidates = walk.candidates_checked;
    const std::uint64_t plain_digest = digest;

    samples = 0;
    listing_samples = 0;
    struct sigaction action {};
    action.sa_handler = take_sample;
    sigaction(SIGPROF, &action, nullptr);
    const itimerval every_millisecond{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_PROF, &every_millisecond, nullptr);
    search_once(*tables, walk, true);
    const itimerval stopped{};
    setitimer(ITIMER_PROF, &stopped, nullptr);
    figures.listing_share = samples > 0 ? static_cast<double>(listing_samples) / samples : 0;
    if (digest != plain_digest) {
        std::fprintf(stderr, "search_figures: base %d, %d digits: the marked search wrote other lines\n",
                     base, n);
        std::exit(1);
    }
    return figures;
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "usage: %s [-r RUNS] [BASE DIGITS]...\n", program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
        runs = std::atoi(argv[2]);
        first = 3;
        if (runs < 1) usage(argv[0]);
    }
    std::vector<std::pair<int, int>> counts;
    if ((argc - first) % 2 != 0) usage(argv[0]);
    for (int i = first; i < argc; i += 2) {
        const int base = std::atoi(argv[i]);
        const int n = std::atoi(argv[i + 1]);
        if (base < min_base || base > max_base || n < 1 || n > last_digit_count(base)) usage(argv[0]);
        counts.emplace_back(base, n);
    }
    if (counts.empty()) counts.assign(std::begin(default_counts), std::end(default_counts));
    std::printf("least of %d run%s; the listing's share sampled every millisecond of CPU in one more\n", runs,
                runs == 1 ? "" : "s");
    std::printf(
        "base digits          nodes      listings   candidates    CPU s  ns/node  listing  numbers  "
        "digest\n");
    for (const auto& [base, n] : counts) {
        const Figures f = measure(base, n, runs);
        std::printf("%4d %6d %14llu %13llu %12llu %8.3f %8.2f %7.1f%% %8ld  %016llx\n", base, n,
                    static_cast<unsigned long long>(f.nodes), static_cast<unsigned long long>(f.listings),
                    static_cast<unsigned long long>(f.candidates), f.seconds,
                    f.seconds * 1e9 / static_cast<double>(std::max<std::uint64_t>(f.nodes, 1)),
                    100 * f.listing_share, numbers_found, static_cast<unsigned long long>(digest));
        std::fflush(stdout);
    }
}
