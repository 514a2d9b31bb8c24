// The timing harness behind bench/harness/benchmark/benchmark.h: registration, the run of each
// benchmark until it has taken the minimum time, the pairing of every benchmark with the memcpy
// benchmark of its shape, and the report.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmark {
namespace {

// Times the registered benchmarks and prints how each compares, per byte, with a memcpy.
// Registration fills a process-wide list, by way of static initialisers for the BENCHMARK macro;
// Initialize then sets the shared options, and RunSpecifiedBenchmarks expands the list into
// instances, pairs and selects them, runs them and reports. The instances point into the registry
// and name their baselines by index into one vector, so neither may be changed or reordered during
// a run. The State methods at the end do the clock keeping that each run relies on.
int64_t NowTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The list is a function-local static, so it is built on first use, even when a static initialiser
// in another source file registers first. Holding unique_ptr keeps each Benchmark at a fixed
// address while the vector grows, which the pointers returned by Register and kept in
// Instance::family depend on.
std::vector<std::unique_ptr<internal::Benchmark>>& Registry() {
    static std::vector<std::unique_ptr<internal::Benchmark>> all;
    return all;
}

struct Options {
    std::string filter = ".";
    double minTime = 0.5;
    int repetitions = 1;
    bool csv = false;
};
Options g_options;

// One argument set of one registered benchmark.
struct Instance {
    Instance(std::string n, const internal::Benchmark* f, std::vector<int64_t> a)
        : name(std::move(n)), family(f), args(std::move(a)) {}
    std::string name;
    const internal::Benchmark* family;
    std::vector<int64_t> args;
    // Filled by the run.
    bool ran = false;
    int64_t iterations = 0;
    double seconds = 0;
    int64_t bytes = 0;
    std::string label;
    std::map<std::string, Counter> counters;
    int baseline = -1;  // index of the memcpy benchmark it is read against
};

// A benchmark without argument sets gives one instance under its bare name, otherwise each set
// gives one. BM_DibFilterRows with names {filter, colour} and the set {2, 1} becomes
// "BM_DibFilterRows/filter:2/colour:1"; a value without a name is added alone. The pairing and the
// filter both work on these full names.
std::vector<Instance> Instances() {
    std::vector<Instance> out;
    for (const auto& b : Registry()) {
        if (b->argSets().empty()) {
            out.emplace_back(b->name(), b.get(), std::vector<int64_t>{});
            continue;
        }
        for (const auto& set : b->argSets()) {
            std::string name = b->name();
            for (size_t i = 0; i < set.size(); ++i) {
                name += "/";
                if (i < b->argNames().size() && !b->argNames()[i].empty()) name += b->argNames()[i] + ":";
                name += std::to_string(set[i]);
            }
            out.emplace_back(name, b.get(), set);
        }
    }
    return out;
}

bool IsMemcpy(const std::string& name) {
    std::string lower = name;
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("memcpy") != std::string::npos;
}

// Empty parts are kept, so that positions in two names stay comparable; a name without a slash
// gives one part.
std::vector<std::string> Parts(const std::string& name) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t slash = name.find('/', from);
        parts.push_back(name.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) return parts;
        from = slash + 1;
    }
}

// The memcpy benchmark of a benchmark's shape: the one sharing the most name parts in place
// ("grey_line/X" with "grey_line/memcpy", "BM_XLines/code:1/kind:0" with "BM_XMemcpy/code:1/kind:0"),
// then the longest common start of the part that names the copy ("BM_AssembleColourLines" with
// "BM_AssembleMemcpy").
int BaselineOf(const std::vector<Instance>& all, size_t k) {
    const std::vector<std::string> kp = Parts(all[k].name);
    int best = -1;
    std::pair<size_t, size_t> bestScore{0, 0};
    for (size_t m = 0; m < all.size(); ++m) {
        if (!IsMemcpy(all[m].name)) continue;
        const std::vector<std::string> mp = Parts(all[m].name);
        size_t same = 0, prefix = 0;
        for (size_t i = 0; i < std::min(kp.size(), mp.size()); ++i) {
            // The part that names the copy cannot match exactly, so it counts by its common start
            // instead: "BM_AssembleColourLines" and "BM_AssembleMemcpy" share 11 characters.
            if (IsMemcpy(mp[i])) {
                while (prefix < std::min(kp[i].size(), mp[i].size()) && kp[i][prefix] == mp[i][prefix]) ++prefix;
            } else if (kp[i] == mp[i]) {
                ++same;
            }
        }
        const std::pair<size_t, size_t> score{same, prefix};
        // Pairs compare by matching parts first and use the prefix only to break ties. For
        // "grey_line/InvertLines", "grey_line/memcpy" scores {1, 0} and beats "colour_line/memcpy"
        // with {0, 0}. On a full tie the earlier one stays, and the first memcpy is accepted
        // whatever its score, so -1 is returned only when there is none.
        if (best < 0 || score > bestScore) {
            best = static_cast<int>(m);
            bestScore = score;
        }
    }
    return best;
}

// Runs with growing iteration counts until one run takes the minimum time, then keeps the
// fastest of the repetitions at that count.
void Run(Instance& in) {
    const double minTime = in.family->minTime() > 0 ? in.family->minTime() : g_options.minTime;
    int64_t n = in.family->fixedIterations() > 0 ? in.family->fixedIterations() : 1;
    for (;;) {
        State st(in.args, n);
        in.family->function()(st);
        // A fixed iteration count leaves after this one pass, and the upper bound on n ends the
        // growth for bodies too quick to reach the minimum time.
        if (in.family->fixedIterations() > 0 || st.seconds() >= minTime || n >= 1000000000) break;
        // Aims 40% past the minimum so that the next run probably suffices, but grows at most
        // tenfold on the word of a short, noisy run. With a minimum of 0.5 s, 1000 iterations that
        // took 0.25 s grow by 2.8 to about 2800. A time near zero skips the division.
        const double grow = st.seconds() <= 1e-9 ? 10.0 : std::min(10.0, 1.4 * minTime / st.seconds());
        n = std::max(n + 1, static_cast<int64_t>(std::ceil(static_cast<double>(n) * grow)));
    }
    // The runs above only settle n; their results are dropped and the benchmark is called afresh
    // here.
    for (int r = 0; r < std::max(1, g_options.repetitions); ++r) {
        State st(in.args, n);
        in.family->function()(st);
        // All fields are taken from the same run, because the ratio divides its seconds by its
        // bytes.
        if (!in.ran || st.seconds() < in.seconds) {
            in.ran = true;
            in.iterations = n;
            in.seconds = st.seconds();
            in.bytes = st.bytes_processed();
            in.label = st.label();
            in.counters = st.counters;
        }
    }
}

double MegabytesPerSecond(const Instance& in) {
    return in.seconds > 0 ? static_cast<double>(in.bytes) / in.seconds / (1024.0 * 1024.0) : 0.0;
}

// Kernel time per byte over memcpy time per byte; 0 when either is unknown.
double Ratio(const std::vector<Instance>& all, const Instance& in) {
    if (in.baseline < 0 || in.bytes <= 0) return 0;
    const Instance& m = all[in.baseline];
    if (!m.ran || m.bytes <= 0 || m.seconds <= 0) return 0;
    return (in.seconds / static_cast<double>(in.bytes)) / (m.seconds / static_cast<double>(m.bytes));
}

std::string CounterText(const Instance& in) {
    std::string text;
    for (const auto& [name, c] : in.counters) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " %s=%.3g", name.c_str(), c.value);
        text += buf;
    }
    if (!in.label.empty()) text += " " + in.label;
    return text;
}

void Report(const std::vector<Instance>& all, double goal) {
    size_t width = 10;
    for (const Instance& in : all)
        if (in.ran) width = std::max(width, in.name.size());
    if (g_options.csv) std::printf("name,iterations,ns_per_iteration,mb_per_second,memcpy,x_memcpy,extra\n");
    else
        std::printf("%-*s %12s %14s %10s %8s  %s\n", static_cast<int>(width), "benchmark", "iterations", "ns/iteration",
                    "MB/s", "x memcpy", "memcpy of the same shape");
    size_t paired = 0, within = 0;
    for (const Instance& in : all) {
        if (!in.ran) continue;
        // Zero stands for no ratio: such a row, like a memcpy itself, is left out of the summary
        // counts and shows a blank in the table, but 0.000 in CSV.
        const double ratio = IsMemcpy(in.name) ? 0 : Ratio(all, in);
        const std::string base = ratio > 0 ? all[in.baseline].name : "";
        const double ns = in.seconds * 1e9 / static_cast<double>(std::max<int64_t>(in.iterations, 1));
        if (ratio > 0) {
            ++paired;
            if (ratio <= goal) ++within;
        }
        if (g_options.csv) {
            std::printf("\"%s\",%lld,%.1f,%.1f,\"%s\",%.3f,\"%s\"\n", in.name.c_str(),
                        static_cast<long long>(in.iterations), ns, MegabytesPerSecond(in), base.c_str(), ratio,
                        CounterText(in).c_str());
        } else {
            char r[16] = "";
            if (ratio > 0) std::snprintf(r, sizeof r, "%.2f", ratio);
            std::printf("%-*s %12lld %14.1f %10.1f %8s  %s%s\n", static_cast<int>(width), in.name.c_str(),
                        static_cast<long long>(in.iterations), ns, MegabytesPerSecond(in), r, base.c_str(),
                        CounterText(in).c_str());
        }
    }
    if (!g_options.csv)
        std::printf("%zu of %zu benchmarks within %.0f x the time of memcpy of their bytes\n", within, paired, goal);
}

// Matches only when '=' follows the name directly, so a longer flag with the same start is
// refused. "--benchmark_filter=Dib" gives "Dib"; value is untouched on a mismatch.
bool Flag(const char* arg, const char* name, std::string& value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

}  // namespace

void State::StartRunning() {
    started_ = true;
    running_ = true;
    // Read last, so that the bookkeeping above falls outside the timing.
    startTicks_ = NowTicks();
}

void State::FinishRunning() {
    // Later calls change nothing, so the time is added once. A loop that ends while paused adds
    // nothing more, as PauseTiming has already banked its time.
    if (finished_) return;
    if (running_) seconds_ += static_cast<double>(NowTicks() - startTicks_) * 1e-9;
    running_ = false;
    finished_ = true;
}

void State::PauseTiming() {
    if (!running_) return;
    seconds_ += static_cast<double>(NowTicks() - startTicks_) * 1e-9;
    running_ = false;
}

// Starts a new stretch that is added to the earlier ones, so the gap since PauseTiming is not
// counted. After the end it does nothing.
void State::ResumeTiming() {
    if (running_ || finished_) return;
    running_ = true;
    startTicks_ = NowTicks();
}

namespace internal {
Benchmark* Register(std::string name, std::function<void(State&)> fn) {
    Registry().push_back(std::make_unique<Benchmark>(std::move(name), std::move(fn)));
    return Registry().back().get();
}
}  // namespace internal

void Initialize(int* argc, char** argv) {
    for (int i = 1; i < *argc; ++i) {
        std::string v;
        if (Flag(argv[i], "--benchmark_filter", v)) {
            g_options.filter = v;
        } else if (Flag(argv[i], "--benchmark_min_time", v)) {
            g_options.minTime = std::atof(v.c_str());  // "0.5" or "0.5s"
        } else if (Flag(argv[i], "--benchmark_repetitions", v)) {
            g_options.repetitions = std::max(1, std::atoi(v.c_str()));
        } else if (Flag(argv[i], "--benchmark_format", v) && (v == "csv" || v == "console")) {
            g_options.csv = v == "csv";
        } else {
            std::fprintf(stderr,
                         "usage: %s [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS] "
                         "[--benchmark_repetitions=N (the fastest is kept)] [--benchmark_format=console|csv]\n",
                         argv[0]);
            std::exit(2);
        }
    }
}

size_t RunSpecifiedBenchmarks() {
    std::vector<Instance> all = Instances();
    std::vector<bool> selected(all.size(), false);
    const std::regex filter(g_options.filter);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!IsMemcpy(all[i].name)) all[i].baseline = BaselineOf(all, i);
        if (std::regex_search(all[i].name, filter)) selected[i] = true;
    }
    // A selected benchmark brings its memcpy along, so that its ratio is from the same run.
    for (size_t i = 0; i < all.size(); ++i)
        if (selected[i] && all[i].baseline >= 0) selected[all[i].baseline] = true;
    size_t count = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!selected[i]) continue;
        // Progress goes to stderr, which leaves stdout to the report and its CSV.
        std::fprintf(stderr, "running %s\n", all[i].name.c_str());
        Run(all[i]);
        ++count;
    }
    // Reported only after all runs, because a benchmark may run before the memcpy its ratio needs.
    Report(all, 3.0);
    return count;
}

void Shutdown() {}

}  // namespace benchmark
