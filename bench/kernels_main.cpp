// The entry of the kernels' benchmarks, which register themselves in kernels.cpp.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
