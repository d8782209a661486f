// The program: the whole run is run_search.
#include "apps/dialogue/run_search.hpp"

int main() { return run_search(); }
