// A small timing harness with the interface the benchmarks in bench/ use, for the Windows build
// (no benchmark library is built for mingw here). It registers the same benchmarks under the same
// names, runs each until it has taken the minimum time, and prints the rate and, beside every
// benchmark, the ratio of its time per byte to that of the memcpy benchmark of its shape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

// Keeps a value (and everything it points at) from being optimised away.
template <typename T>
inline void DoNotOptimize(const T& value) {
    asm volatile("" : : "m"(value) : "memory");
}
template <typename T>
inline void DoNotOptimize(T& value) {
    asm volatile("" : "+m"(value) : : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

// A user counter: printed beside the benchmark as it was last set.
struct Counter {
    double value = 0;
    Counter(double v = 0) : value(v) {}  // NOLINT: set from a plain number as in the library
    operator double() const { return value; }
};

class State {
public:
    State(std::vector<int64_t> args, int64_t iterations) : args_(std::move(args)), iterations_(iterations) {}

    int64_t range(size_t i = 0) const { return i < args_.size() ? args_[i] : 0; }
    int64_t iterations() const { return iterations_; }
    int64_t max_iterations() const { return iterations_; }

    void SetBytesProcessed(int64_t bytes) { bytes_ = bytes; }
    int64_t bytes_processed() const { return bytes_; }
    void SetItemsProcessed(int64_t items) { items_ = items; }
    int64_t items_processed() const { return items_; }
    void SetLabel(const std::string& label) { label_ = label; }
    const std::string& label() const { return label_; }

    void PauseTiming();
    void ResumeTiming();

    std::map<std::string, Counter> counters;

    // for (auto _ : state): the timing runs from begin() until the loop ends.
    struct __attribute__((unused)) Value {};
    class Iterator {
    public:
        explicit Iterator(State* s) : state_(s), left_(s ? s->iterations_ : 0) {}
        Value operator*() const { return {}; }
        Iterator& operator++() {
            --left_;
            return *this;
        }
        bool operator!=(const Iterator&) {
            if (left_ > 0) return true;
            state_->FinishRunning();
            return false;
        }

    private:
        State* state_;
        int64_t left_;
    };
    Iterator begin() {
        StartRunning();
        return Iterator(this);
    }
    Iterator end() { return Iterator(nullptr); }
    bool KeepRunning() {
        if (!started_) StartRunning();
        if (kept_ < iterations_) {
            ++kept_;
            return true;
        }
        FinishRunning();
        return false;
    }

    // Seconds the timing ran.
    double seconds() const { return seconds_; }

private:
    void StartRunning();
    void FinishRunning();

    std::vector<int64_t> args_;
    int64_t iterations_;
    int64_t kept_ = 0;
    int64_t bytes_ = 0;
    int64_t items_ = 0;
    std::string label_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    int64_t startTicks_ = 0;
    double seconds_ = 0;
};

namespace internal {

// One registered benchmark and its argument sets; each set runs as one benchmark named
// base/name:value/...
class Benchmark {
public:
    Benchmark(std::string name, std::function<void(State&)> fn) : name_(std::move(name)), fn_(std::move(fn)) {}

    Benchmark* Arg(int64_t a) { return Args({a}); }
    Benchmark* Args(const std::vector<int64_t>& args) {
        argSets_.push_back(args);
        return this;
    }
    Benchmark* ArgName(const std::string& n) { return ArgNames({n}); }
    Benchmark* ArgNames(const std::vector<std::string>& names) {
        argNames_ = names;
        return this;
    }
    Benchmark* DenseRange(int64_t lo, int64_t hi, int64_t step = 1) {
        for (int64_t v = lo; v <= hi; v += step) Arg(v);
        return this;
    }
    Benchmark* Apply(void (*fn)(Benchmark*)) {
        fn(this);
        return this;
    }
    Benchmark* MinTime(double seconds) {
        minTime_ = seconds;
        return this;
    }
    Benchmark* Iterations(int64_t n) {
        iterations_ = n;
        return this;
    }
    // Accepted for the library's interface; the harness always measures wall time.
    Benchmark* UseRealTime() { return this; }

    const std::string& name() const { return name_; }
    const std::vector<std::vector<int64_t>>& argSets() const { return argSets_; }
    const std::vector<std::string>& argNames() const { return argNames_; }
    const std::function<void(State&)>& function() const { return fn_; }
    double minTime() const { return minTime_; }
    int64_t fixedIterations() const { return iterations_; }

private:
    std::string name_;
    std::function<void(State&)> fn_;
    std::vector<std::vector<int64_t>> argSets_;
    std::vector<std::string> argNames_;
    double minTime_ = 0;
    int64_t iterations_ = 0;
};

Benchmark* Register(std::string name, std::function<void(State&)> fn);

}  // namespace internal

template <typename Fn, typename... Extra>
internal::Benchmark* RegisterBenchmark(const std::string& name, Fn&& fn, Extra&&... extra) {
    return internal::Register(name, [fn, extra...](State& st) { fn(st, extra...); });
}

void Initialize(int* argc, char** argv);
// Runs the benchmarks the filter selects and prints them; the number run.
size_t RunSpecifiedBenchmarks();
void Shutdown();

}  // namespace benchmark

#define BENCHMARK_NAME_JOIN2(a, b) a##b
#define BENCHMARK_NAME_JOIN(a, b) BENCHMARK_NAME_JOIN2(a, b)
#define BENCHMARK(fn)                                                                                 \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* BENCHMARK_NAME_JOIN(benchmark_entry_, \
                                                                                  __COUNTER__) =      \
        ::benchmark::RegisterBenchmark(#fn, fn)
#define BENCHMARK_MAIN()                            \
    int main(int argc, char** argv) {               \
        ::benchmark::Initialize(&argc, argv);       \
        ::benchmark::RunSpecifiedBenchmarks();      \
        ::benchmark::Shutdown();                    \
        return 0;                                   \
    }
