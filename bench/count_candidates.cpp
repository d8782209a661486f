// Searches every digit count of one base in turn and prints, per digit count, the seconds it
// took, the candidates it checked, the nodes the descent visited and the numbers it found.
// Usage: count_candidates BASE FIRST LAST [by-length | plain]
// by-length runs the descent that prunes by the length of the sum alone, plain the plain
// enumeration of every multiset.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/count_search.hpp"

int main(int argc, char** argv) {
    const bool by_length = argc == 5 && std::strcmp(argv[4], "by-length") == 0;
    const bool plain = argc == 5 && std::strcmp(argv[4], "plain") == 0;
    if (argc < 4 || argc > 5 || (argc == 5 && !by_length && !plain)) {
        std::fprintf(stderr, "usage: %s BASE FIRST LAST [by-length | plain]\n", argv[0]);
        return 2;
    }
    const CountStrategy strategy = by_length ? CountStrategy::by_length
                                   : plain   ? CountStrategy::plain
                                             : CountStrategy::descent;
    print_count_figures(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), strategy);
}
