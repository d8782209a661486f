// The program: the whole run is run_search.
#include "driver/run_search.hpp"

int main() { return run_search(); }
