// The sequence fuzzer: random host calls (group, DAT, MSG and data) against the loaded source
// and the simulated scanner, each followed by an observation and the invariants of the entry
// point's state table; every call is logged so that a failing run can be read and replayed
// (same seed, same number of steps).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sequence/loaded_source.h"
#include "sequence/observer.h"

namespace seq {

class Rng {
public:
    explicit Rng(uint64_t seed) : g_(seed) {}
    uint32_t U32() { return static_cast<uint32_t>(g_()); }
    uint32_t Below(uint32_t n) { return n ? U32() % n : 0; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    void Fill(uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(g_());
    }
    template <typename T, size_t N>
    T Pick(const T (&items)[N]) { return items[Below(N)]; }

private:
    std::mt19937_64 g_;
};

struct Totals {
    uint64_t steps = 0, calls = 0, refusals = 0, opens = 0, closes = 0, planned = 0, images = 0, strips = 0,
             boxes = 0, reloads = 0, windows = 0;
    uint64_t visits[5] = {};  // steps that ended in 300, 400, 500, 600, 700
};

class Fuzzer {
public:
    explicit Fuzzer(uint64_t seed);
    ~Fuzzer();
    Fuzzer(const Fuzzer&) = delete;
    Fuzzer& operator=(const Fuzzer&) = delete;

    bool Start(std::string& why);
    // One random host action and its checks; false at the first broken invariant (failure()).
    bool Step();
    // Closes the session (if one is open) as a host would; false when that fails.
    bool Finish();

    const std::string& failure() const { return failure_; }
    const Totals& totals() const { return totals_; }
    const std::vector<std::string>& log() const { return log_; }
    uint16_t state() const { return last_.state; }
    LoadedSource& source() { return source_; }
    Scanner& scanner() { return scanner_; }
    TW_IDENTITY& host() { return hosts_[0]; }

private:
    struct Call;
    struct Image {
        bool active = false;
        TW_IMAGEINFO info{};
        uint32_t rows = 0;
        bool ended = false;  // a transfer call failed or was cancelled since the last strip
    };

    void Generate(Call& c);
    void GenerateSensible(Call& c);
    void FillData(Call& c);
    void FillCapability(Call& c);
    void FillMemoryTransfer(Call& c);
    bool Run(Call& c);
    bool Check(const Call& c, const Observed& before, const Observed& after, bool xferReady);
    bool CheckStrip(const Call& c);
    bool CheckBitmap(const Call& c);
    bool CheckOutputFile(const Call& c);
    void Harvest(Call& c);
    bool HostLoop(Call& c);
    bool Fail(const std::string& why);
    void Note(const std::string& line) { log_.push_back(line); }
    void ConfigureScanner();
    bool Reload();
    TW_IDENTITY& Bound() { return hosts_[bound_]; }

    uint64_t seed_;
    Rng rng_;
    LoadedSource source_;
    Scanner scanner_;
    TW_IDENTITY hosts_[2]{};
    int bound_ = 0;  // which of the two hosts holds the session (or asks in 300)
    bool feeder_ = false;
    Observed last_;
    Image image_;
    size_t blocksAtFirstClose_ = SIZE_MAX;
    uint32_t temporaryFiles_ = 0;
    std::string failure_;
    std::vector<std::string> log_;
    Totals totals_;
};

}  // namespace seq
