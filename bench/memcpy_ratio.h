// A kernel timed against a memcpy of its output bytes in the same benchmark run: each iteration
// runs the kernel and then the copy, each a few times over when the output is small, so that
// both are timed alike under the same machine load. The benchmark's own time per iteration is
// that of both; the counters give each one's rate and the ratio of their times. On a machine
// that other work shares, single iterations are slowed at random, so the ratio printed is the
// median over the iterations of each one's kernel time / memcpy time (the ratio of the total
// times is printed beside it). Only the loop and the counters
// are used, so the same source runs on the benchmark library and on the Windows build's harness.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_data.h"

namespace memcpyratio {

// Counters: kernel_MiBps and memcpy_MiBps (output bytes per second over all iterations,
// MiB = 2^20 bytes), x_memcpy (the median of kernel time / memcpy time of the same bytes in one
// iteration; the goal is at most 3) and x_memcpy_total (total kernel time / total memcpy time).
template <class Kernel>
void AgainstMemcpy(benchmark::State& state, size_t outputBytes, Kernel&& kernel) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t> src = benchdata::ScanLikeData(outputBytes);
    std::vector<uint8_t> dst(outputBytes);
    const size_t repeats = std::max<size_t>(1, (size_t{256} << 10) / outputBytes);
    double kernelSeconds = 0, copySeconds = 0;
    std::vector<double> ratios;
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
        const double k = std::chrono::duration<double>(t1 - t0).count();
        const double c = std::chrono::duration<double>(t2 - t1).count();
        kernelSeconds += k;
        copySeconds += c;
        if (c > 0) ratios.push_back(k / c);
    }
    if (copySeconds <= 0 || kernelSeconds <= 0 || ratios.empty()) return;
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(repeats * outputBytes);
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["kernel_MiBps"] = bytes / kernelSeconds / (1 << 20);
    state.counters["memcpy_MiBps"] = bytes / copySeconds / (1 << 20);
    state.counters["x_memcpy"] = ratios[ratios.size() / 2];
    state.counters["x_memcpy_total"] = kernelSeconds / copySeconds;
}

}  // namespace memcpyratio
