// The colour steps of every delivered line, by every mechanism: Output Matching's correction
// matrix through the tone tables, then the colour balance tables, each once on each line, and
// nothing for identity tables. The expected image is the scanner's rendering put through the
// test's own per-pixel arithmetic of the two steps.
#include <algorithm>

#include "imaging/colour_tables.h"
#include "imaging/tone_tables.h"
#include "transfer/transfer_fixture.h"

namespace {

using namespace xfer;

// Balance tables that move almost every value, with a different curve per channel.
ColourBalanceTables SkewedBalance() {
    ColourBalanceTables t{};
    for (int i = 0; i < 256; ++i) {
        t.red[i] = static_cast<uint8_t>(255 - i);
        t.green[i] = static_cast<uint8_t>(std::min(255, 20 + i * 7 / 8));
        t.blue[i] = static_cast<uint8_t>((i * i) / 255);
    }
    return t;
}

// Each pixel of R G B lines: the matrix rows summed from the pixel as it came, limited to a
// byte and put through the channel's tone table (with Output Matching), then the balance tables.
Bytes Expected(Bytes lines, bool matching, const ColourBalanceTables& balance) {
    const auto& m = g_correctionMatrix;
    const ToneTable* tones[3] = {&g_toneTables.red, &g_toneTables.green, &g_toneTables.blue};
    const std::array<uint8_t, 256>* tables[3] = {&balance.red, &balance.green, &balance.blue};
    for (size_t p = 0; p + 2 < lines.size(); p += 3) {
        uint8_t in[3] = {lines[p], lines[p + 1], lines[p + 2]};
        uint8_t out[3] = {in[0], in[1], in[2]};
        if (matching) {
            for (int c = 0; c < 3; ++c) {
                const int32_t sum = m[c][0][in[0]] + m[c][1][in[1]] + m[c][2][in[2]];
                out[c] = (*tones[c])[static_cast<uint8_t>(std::clamp(sum, 0, 255))];
            }
        }
        for (int c = 0; c < 3; ++c) lines[p + c] = (*tables[c])[out[c]];
    }
    return lines;
}

class ColourSteps : public Transfers {
protected:
    void TearDown() override {
        SetIdentityColourBalance(g_colourBalance);
        Transfers::TearDown();
    }
};

TEST_F(ColourSteps, EveryMechanismPutsEachLineThroughTheMatrixAndTheBalanceOnce) {
    const ScanRequest base{kModeColour, 100, {1200, 1200, 3600, 3000}};
    const struct {
        const char* name;
        bool matching;
        bool skewed;
    } cases[] = {
        {"identity balance", false, false},
        {"balance tables", false, true},
        {"Output Matching", true, false},
        {"Output Matching and balance tables", true, true},
    };
    SmallBuffers();  // several blocks
    for (const auto& c : cases) {
        for (Mech mech : {Mech::kMemory, Mech::kNative, Mech::kTiff, Mech::kBmp}) {
            for (const uint32_t stripRows : {37u, 400u}) {
                if (mech != Mech::kMemory && stripRows != 37u) continue;
                SCOPED_TRACE(std::string(c.name) + " by " + MechName(mech) + ", strips of " + std::to_string(stripRows));
                ScanRequest r = base;
                r.xferMech = MechIndex(mech);
                ApplyRequest(r);
                g_settings.outputMode = c.matching ? 1 : 0;
                if (c.skewed) g_colourBalance = SkewedBalance();
                else SetIdentityColourBalance(g_colourBalance);
                const ColourBalanceTables balance = g_colourBalance;
                ScanFrame frame = r.frame;
                sim.logClear();
                ASSERT_EQ(PrepareScan(nullptr, SourceSelection{0, 0, 0}, frame), 1);
                const Bytes image = Fetch(mech, kModeColour, stripRows);
                EXPECT_EQ(rc, TWRC_XFERDONE);
                EnsureColourCorrection();
                const Bytes expected = Expected(Reference(g_plan.linesToScan), c.matching, balance);
                ASSERT_EQ(image.size(), expected.size());
                EXPECT_TRUE(image == expected);
                EXPECT_EQ(g_memorySeam.held, 0u);
                g_session.state = kState500;
            }
        }
    }
}

}  // namespace
