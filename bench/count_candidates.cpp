// Searches every digit count of one base in turn and prints, per digit count, the seconds it
// took, the candidates it checked, the nodes the descent visited and the numbers it found.
// Usage: count_candidates BASE FIRST LAST [by-length | plain]
// by-length runs the descent that prunes by the length of the sum alone, plain the plain
// enumeration of every multiset.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/last_digit_count.hpp"
#include "search/strategies.hpp"

namespace {

long numbers_found = 0;

void count_number(const char*) { ++numbers_found; }

}  // namespace

int main(int argc, char** argv) {
    const bool by_length = argc == 5 && std::strcmp(argv[4], "by-length") == 0;
    const bool plain = argc == 5 && std::strcmp(argv[4], "plain") == 0;
    if (argc < 4 || argc > 5 || (argc == 5 && !by_length && !plain)) {
        std::fprintf(stderr, "usage: %s BASE FIRST LAST [by-length | plain]\n", argv[0]);
        return 2;
    }
    const int base = std::atoi(argv[1]);
    const auto tables = std::make_unique<DigitCountTables>();
    SearchWalk s;
    s.results = count_number;
    double total_seconds = 0;
    std::printf("digits   seconds   candidates          nodes  numbers\n");
    for (int n = std::atoi(argv[2]); n <= std::atoi(argv[3]); ++n) {
        if (n > last_digit_count(base)) break;
        build_tables(*tables, base, n);
        s.reset();
        numbers_found = 0;
        const auto start = std::chrono::steady_clock::now();
        if (by_length) {
            descend_by_length_bounds(*tables, s, zero_vector, n, base);
        } else if (plain) {
            enumerate_plain(*tables, s, zero_vector, n, base);
        } else {
            search_digit_count(*tables, s);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total_seconds += seconds;
        unsigned long long nodes = 0;
        for (const std::uint64_t visited : s.nodes_visited) nodes += visited;
        std::printf("%6d %9.3f %12llu %14llu %8ld\n", n, seconds,
                    static_cast<unsigned long long>(s.candidates_checked), nodes, numbers_found);
        std::fflush(stdout);
    }
    std::printf("total  %9.3f\n", total_seconds);
}
