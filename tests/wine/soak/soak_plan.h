// What the soak does, drawn from a seeded generator so that every run repeats the last, and
// the rule that tells a flat figure from a growing one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "soak/resource_census.h"
#include "transfer/transfer_fixture.h"

namespace soak {

enum class End { kWhole, kEsc, kReset };

struct PreviewFrame {
    int16_t left, top, right, bottom;  // preview pixels, 36 per inch
};

struct ScanStep {
    bool withWindow;
    xfer::Mech mech;
    uint16_t mode;
    uint16_t res;
    PreviewFrame frame;
    End end;
};
std::string Describe(const ScanStep& s);
uint16_t PixelTypeOf(uint16_t mode);

struct CycleStep {
    uint16_t mode;
    uint16_t res;
    bool preview;  // Prescan while the window is up
    bool hide;     // the host disables with ShowUI 0, which hides the window
};

// One open, its scans, its enable/disable cycles, one close. With the companion program
// installed, the source shows no scanner window: the scans are the companion's requests to the
// hidden window, with the progress dialog, and the cycles only enable and disable.
struct Round {
    bool companion = false;
    std::vector<ScanStep> scans;
    std::vector<CycleStep> cycles;
};

struct SoakSize {
    uint32_t rounds;
    uint32_t scansPerRound;
    uint32_t cyclesPerRound;
    uint32_t warmUpRounds;  // rounds before the census that every later one is held against
    uint32_t scans;
    uint32_t cycles;
};
// The short soak, or the long one when ORBALUX_SOAK is "long"; ORBALUX_SOAK_ROUNDS sets the
// number of rounds of either.
SoakSize SoakSizeFromEnvironment();
std::vector<Round> PlanRounds(const SoakSize& size, uint32_t seed);

struct Flatness {
    bool flat;
    std::string why;
};
// The censuses after the warm-up's (index `warmUp`) are held against it with an allowance
// `slack` that does not grow with the number of rounds, so a leak of x per round, which shows as
// (rounds - warm-up) * x, fails once that passes the allowance. Judged by each census, none may
// exceed the warm-up's by more than `slack`. Judged by the floor, the lowest census of the last
// third may not exceed the lowest of the first third (the warm-up's included) by more than
// `slack`: what comes and goes between rounds is not counted, what stays is.
Flatness JudgeFlatness(const std::vector<uint64_t>& series, size_t warmUp, uint64_t slack, bool byFloor = false);
std::vector<uint64_t> SeriesOf(const Figure& f, const std::vector<Census>& censuses);

}  // namespace soak
