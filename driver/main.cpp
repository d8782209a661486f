#include "driver/run_search.hpp"

int main() { return run_search(); }
