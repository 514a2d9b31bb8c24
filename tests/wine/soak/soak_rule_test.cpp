// The flatness rule: a figure that settles is flat, one that grows by a little every round is
// not, however small the step, once the rounds are many enough.
#include <gtest/gtest.h>

#include "soak/soak_plan.h"

namespace {

TEST(FlatnessRule, TellsSettlingFromGrowing) {
    struct Case {
        const char* name;
        std::vector<uint64_t> series;
        size_t warmUp;
        uint64_t slack;
        bool flat;
        bool byFloor = false;
    };
    const Case cases[] = {
        {"growth only during the warm-up", {10, 40, 50, 50, 50, 50}, 2, 0, true},
        {"one step after the warm-up within the allowance", {10, 50, 50, 53, 53, 53}, 1, 4, true},
        {"noise up and down within the allowance", {0, 100, 103, 98, 104, 101}, 1, 4, true},
        {"one more every round", {0, 100, 101, 102, 103, 104}, 1, 0, false},
        {"one more every round, beyond the allowance at the end", {0, 100, 101, 102, 103, 104, 105}, 1, 4, false},
        {"a peak that is given back still counts", {0, 100, 100, 140, 100, 100}, 1, 16, false},
        {"no census after the warm-up", {0, 100}, 1, 0, false},
        {"by floor: blocks that come and go", {0, 100, 400, 100, 350, 120, 100, 300}, 1, 4, true, true},
        {"by floor: a floor that rises by 3 a round", {0, 100, 150, 106, 109, 160, 115, 118}, 1, 8, false, true},
        {"by floor: a rise during the warm-up", {0, 100, 300, 300, 302, 300, 301, 300}, 2, 4, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(soak::JudgeFlatness(c.series, c.warmUp, c.slack, c.byFloor).flat, c.flat) << c.name;
    }
}

// The allowances stay below what the short soak's measured rounds gather from one block kept per
// scan, from 4 KB kept per scan in small blocks, or from one image of 256 KB kept per scan.
TEST(FlatnessRule, TheShortSoakCatchesOneLeakedBlockPerScan) {
    const soak::SoakSize size{8, 5, 3, 2, 40, 24};
    const uint64_t measuredScans = uint64_t{size.rounds - size.warmUpRounds} * size.scansPerRound;
    for (const soak::Figure& f : soak::Figures()) {
        const std::string name = f.name;
        if (name == "heap blocks in use") EXPECT_LT(f.slack, measuredScans) << name;
        if (name == "heap bytes in small blocks") EXPECT_LT(f.slack, measuredScans * 4 * 1024) << name;
        if (name == "heap bytes in use") EXPECT_LT(f.slack, measuredScans * 256 * 1024) << name;
    }
}

}  // namespace
