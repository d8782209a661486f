// The weight of a subtree of the descent: its number of multisets.
#include "search/descent/subtree_window.hpp"

double multisets(int places, int values) {
    double ways = 1;
    for (int k = 1; k < values; ++k) ways = ways * (places + k) / k;
    return ways;
}
