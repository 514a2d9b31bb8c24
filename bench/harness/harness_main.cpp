// The benchmark program's main, as the benchmark library's own main library gives it.
#include "benchmark/benchmark.h"

BENCHMARK_MAIN()
