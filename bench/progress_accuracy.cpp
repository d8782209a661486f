// How closely the share that the status line shows follows the time a digit count takes: searches
// the count once as the program does without a status line, then once with the gauge read every
// 4096 nodes, and prints the share shown at a quarter, a half and three quarters of that run's
// time, and both times.
// Usage: progress_accuracy BASE DIGITS
#include <cstdio>
#include <cstdlib>

#include "bench/gauge_accuracy.hpp"
#include "common/last_digit_count.hpp"
#include "common/limits.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BASE DIGITS\n", argv[0]);
        return 2;
    }
    const int base = std::atoi(argv[1]);
    const int n = std::atoi(argv[2]);
    if (base < 2 || base > max_base || n < 1 || n > last_digit_count(base)) {
        std::fprintf(stderr, "%s: no number of base %s has %s digits\n", argv[0], argv[1], argv[2]);
        return 2;
    }
    print_gauge_accuracy(base, n);
}
