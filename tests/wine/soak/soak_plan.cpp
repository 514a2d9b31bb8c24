/*
 * Turns a size and a seed into the rounds the soak runs, then judges the figures counted along the
 * way. The size read from the environment sets how many rounds, scans and cycles are drawn;
 * SeriesOf takes one figure out of the censuses, and JudgeFlatness compares its values after the
 * warm-up. Nothing is kept between calls, so the same size and seed give the same plan.
 */
#include "soak/soak_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace soak {

std::string Describe(const ScanStep& s) {
    // Indexed by the value of End, so the order here must follow the enum's.
    static const char* const ends[] = {"whole", "Esc", "reset"};
    char text[160];
    std::snprintf(text, sizeof text, "%s scan, %s, mode %u, %u dpi, frame %d,%d-%d,%d, %s",
                  s.withWindow ? "window" : "no-window", xfer::MechName(s.mech), s.mode, s.res, s.frame.left,
                  s.frame.top, s.frame.right, s.frame.bottom, ends[static_cast<int>(s.end)]);
    return text;
}

uint16_t PixelTypeOf(uint16_t mode) {
    return mode == kModeColour ? TWPT_RGB : mode == kModeGrey ? TWPT_GRAY : TWPT_BW;
}

SoakSize SoakSizeFromEnvironment() {
    const char* kind = std::getenv("ORBALUX_SOAK");
    const bool isLong = kind != nullptr && std::string(kind) == "long";
    SoakSize s = isLong ? SoakSize{100, 10, 3, 5, 0, 0} : SoakSize{8, 5, 3, 2, 0, 0};
    if (const char* rounds = std::getenv("ORBALUX_SOAK_ROUNDS")) {
        const long n = std::strtol(rounds, nullptr, 10);
        // Text that is no number reads as 0, so it keeps the default rounds, as do negative values
        // and those above 100000.
        if (n > 0 && n <= 100000) s.rounds = static_cast<uint32_t>(n);
    }
    // Leaves at least one round after the warm-up, which JudgeFlatness needs: 2 rounds of the
    // short soak warm up for 1, and a single round for 0.
    s.warmUpRounds = std::min(s.warmUpRounds, s.rounds > 1 ? s.rounds - 1 : 0);
    s.scans = s.rounds * s.scansPerRound;
    s.cycles = s.rounds * s.cyclesPerRound;
    return s;
}

std::vector<Round> PlanRounds(const SoakSize& size, uint32_t seed) {
    std::mt19937 gen(seed);
    // Takes the generator's output directly, n above 0. Every draw moves the sequence on, so
    // adding, dropping or reordering one changes all that is planned after it.
    const auto pick = [&gen](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
    const auto chance = [&](uint32_t percent) { return pick(100) < percent; };
    static const uint16_t kResolutions[] = {75, 100, 150, 200, 300};
    static const xfer::Mech kMechs[] = {xfer::Mech::kNative, xfer::Mech::kMemory, xfer::Mech::kTiff, xfer::Mech::kBmp};
    static const uint16_t kNoWindowModes[] = {kModeLineArt, kModeGrey, kModeColour};
    std::vector<Round> rounds(size.rounds);
    for (size_t r = 0; r < rounds.size(); ++r) {
        Round& round = rounds[r];
        round.companion = r % 4 == 3;  // every fourth round, after the warm-up's first ones
        for (uint32_t i = 0; i < size.scansPerRound; ++i) {
            ScanStep s{};
            s.withWindow = chance(75);
            s.mech = kMechs[pick(4)];
            s.mode = s.withWindow ? static_cast<uint16_t>(kModeLineArt + pick(4)) : kNoWindowModes[pick(3)];
            s.res = kResolutions[pick(5)];
            // Whole inches without the window (the host's layout), any preview pixel with it.
            const int16_t unit = s.withWindow ? 1 : 36;
            const int16_t left = static_cast<int16_t>(pick(s.withWindow ? 108 : 3) * unit);
            const int16_t top = static_cast<int16_t>(pick(s.withWindow ? 180 : 5) * unit);
            // With the window, 18 to 108 pixels, half an inch to three inches; without it 36 or
            // 72, because the host's layout is sent in whole inches and would lose a fraction.
            const int16_t width = static_cast<int16_t>(s.withWindow ? 18 + pick(91) : 36 * (1 + pick(2)));
            const int16_t height = static_cast<int16_t>(s.withWindow ? 18 + pick(91) : 36 * (1 + pick(2)));
            s.frame = {left, top, static_cast<int16_t>(left + width), static_cast<int16_t>(top + height)};
            const uint32_t e = pick(100);
            // One draw decides: 0 to 14 is Esc, 15 to 29 a reset for memory transfers only, so 20
            // resets a memory scan but leaves a TIFF scan whole.
            s.end = e < 15 ? End::kEsc : (e < 30 && s.mech == xfer::Mech::kMemory) ? End::kReset : End::kWhole;
            round.scans.push_back(s);
        }
        for (uint32_t i = 0; i < size.cyclesPerRound; ++i) {
            round.cycles.push_back(CycleStep{static_cast<uint16_t>(kModeLineArt + pick(4)), kResolutions[pick(5)],
                                             chance(12), chance(50)});
        }
    }
    // The first round previews once, so that the preview file the module leaves is there
    // before the census every later one is held against.
    if (!rounds.empty() && !rounds.front().cycles.empty()) rounds.front().cycles.front().preview = true;
    return rounds;
}

Flatness JudgeFlatness(const std::vector<uint64_t>& series, size_t warmUp, uint64_t slack, bool byFloor) {
    // A run too short to judge fails instead of passing, and the indexing below relies on a census
    // after the warm-up's.
    if (series.size() <= warmUp + 1) return {false, "too few censuses after the warm-up"};
    char text[200];
    if (byFloor) {
        // For 0, 100, 150, 106, 109, 160, 115, 118 with warm-up 1, n is 7 and a third is 2: the
        // floors are 100 and 115, so an allowance of 8 fails.
        const size_t n = series.size() - warmUp, third = std::max<size_t>(1, n / 3);
        const auto first = series.begin() + static_cast<std::ptrdiff_t>(warmUp);
        const uint64_t early = *std::min_element(first, first + static_cast<std::ptrdiff_t>(third));
        const uint64_t late = *std::min_element(series.end() - static_cast<std::ptrdiff_t>(third), series.end());
        if (late <= early + slack) return {true, {}};
        std::snprintf(text, sizeof text, "the floor rose from %llu to %llu (allowance %llu)",
                      static_cast<unsigned long long>(early), static_cast<unsigned long long>(late),
                      static_cast<unsigned long long>(slack));
        return {false, text};
    }
    const uint64_t base = series[warmUp];
    for (size_t i = warmUp + 1; i < series.size(); ++i) {
        // The allowance is added to the base, not the base subtracted from the census: a figure
        // that fell would wrap round as unsigned and look like growth.
        if (series[i] > base + slack) {
            std::snprintf(text, sizeof text, "census %zu holds %llu, the warm-up's census %llu (allowance %llu)", i,
                          static_cast<unsigned long long>(series[i]), static_cast<unsigned long long>(base),
                          static_cast<unsigned long long>(slack));
            return {false, text};
        }
    }
    return {true, {}};
}

// Keeps the order of the censuses, so the warm-up's index means the same in the series.
std::vector<uint64_t> SeriesOf(const Figure& f, const std::vector<Census>& censuses) {
    std::vector<uint64_t> out;
    for (const Census& c : censuses) out.push_back(f.Of(c));
    return out;
}

}  // namespace soak
