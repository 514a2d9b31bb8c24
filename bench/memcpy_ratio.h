// A kernel timed against a memcpy of its output bytes in the same benchmark run: each iteration
// runs the kernel and then the copy, each a few times over when the output is small, so that
// both are timed alike under the same machine load. The benchmark's own time per iteration is
// that of both; the counters give each one's rate and the ratio of their times. Only the loop
// and the counters are used, so the same source runs on the benchmark library and on the
// Windows build's harness.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_data.h"

namespace memcpyratio {

// Counters: kernel_MiBps and memcpy_MiBps (output bytes per second, MiB = 2^20 bytes) and
// x_memcpy (kernel time / memcpy time of the same bytes; the goal is at most 3).
template <class Kernel>
void AgainstMemcpy(benchmark::State& state, size_t outputBytes, Kernel&& kernel) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> src = benchdata::ScanLikeData(outputBytes);
    std::vector<uint8_t> dst(outputBytes);
    const size_t repeats = std::max<size_t>(1, (size_t{256} << 10) / outputBytes);
    double kernelSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t i = 0; i < repeats; ++i) {
            kernel();
            benchmark::ClobberMemory();
        }
        const auto t1 = Clock::now();
        for (size_t i = 0; i < repeats; ++i) {
            std::memcpy(dst.data(), src.data(), outputBytes);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        kernelSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(repeats * outputBytes);
    state.counters["kernel_MiBps"] = kernelSeconds > 0 ? bytes / kernelSeconds / (1 << 20) : 0;
    state.counters["memcpy_MiBps"] = copySeconds > 0 ? bytes / copySeconds / (1 << 20) : 0;
    state.counters["x_memcpy"] = copySeconds > 0 ? kernelSeconds / copySeconds : 0;
}

}  // namespace memcpyratio
