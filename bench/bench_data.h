// Input data and the memcpy baseline shared by the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace benchdata {

// Pseudo-random bytes, the same on every run.
inline std::vector<uint8_t> ScanLikeData(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// memcpy of `bytes` bytes per iteration: the rate each kernel is read against.
inline void MemcpyBaseline(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> src = ScanLikeData(bytes);
    std::vector<uint8_t> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace benchdata
