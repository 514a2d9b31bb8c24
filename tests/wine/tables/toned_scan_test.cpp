// A colour scan through brightness, contrast and gamma of its own for each channel: the pixels
// the host receives are the scanner's rendering of the window through tables this test derives
// from the curve rule, then (when a COLORB file was loaded) through the file's tables.
#include <vector>

#include "acquire/acquire_bench.h"
#include "balance_files.h"
#include "imaging/colour_tables.h"
#include "imaging/tone_tables.h"
#include "support/tone_rule.h"

namespace {

using acqbench::AcquireBench;

struct Channel {
    int8_t brightness, contrast, gamma;
};

// The colour ramps and the grey wedge of the chart, 150 dpi.
const acqbench::ScanRequest kRamps{kModeColour, 150, {300, 3600, 9900, 5400}};

class TonedScan : public AcquireBench {
protected:
    void TearDown() override {
        balancefiles::Remove(L"COLORB.DAT");
        SetIdentityColourBalance(g_colourBalance);
        AcquireBench::TearDown();
    }

    // Plans and runs the scan with the three colour groups; true when it ran to its end.
    bool ScanWith(const Channel (&groups)[3], std::vector<uint8_t>& image) {
        sim.logClear();
        ApplyRequest(kRamps);
        for (int c = 0; c < 3; ++c)
            g_settings.toneBlock.tone[kToneRed + c] = ToneGroup{groups[c].brightness, groups[c].contrast, groups[c].gamma, 0};
        ScanFrame frame = kRamps.frame;
        if (PrepareScan(nullptr, SourceSelection{0, 0, 0}, frame) != 1) return false;
        if (SetupTransferBuffers() != 1) return false;
        RunStrips(40, image);
        return g_session.returnCode == TWRC_XFERDONE;
    }

    // The window, resolution and line size the scanner was given, from its log.
    bool WindowFromLog(sim::RenderRequest& req, uint32_t& lineBytes, uint32_t& lines) const {
        for (const auto& r : sim.Log()) {
            if (r.command != sim::kCmdSetWindow || r.status != sim::kStatusGood) continue;
            req.window = {static_cast<uint32_t>(r.field[0]), static_cast<uint32_t>(r.field[1]),
                          static_cast<uint32_t>(r.field[2]), static_cast<uint32_t>(r.field[3])};
            req.mode = sim::Mode::Colour;
            req.resolution = static_cast<uint32_t>(r.field[7]);
            lineBytes = static_cast<uint32_t>(r.field[10]);
            lines = static_cast<uint32_t>(r.field[11]);
            return true;
        }
        return false;
    }

    // The scanner's rendering through the tables the rule gives: table 0 the red curve (it
    // serves only grey), tables 1 to 3 red, green and blue.
    std::vector<uint8_t> Expected(const Channel (&groups)[3], bool identity = false) {
        sim::RenderRequest req;
        uint32_t lineBytes = 0, lines = 0;
        EXPECT_TRUE(WindowFromLog(req, lineBytes, lines));
        sim::ToneTables tables;
        for (int k = 0; k < 4; ++k) {
            const Channel& ch = groups[k == 0 ? 0 : k - 1];
            const tonerule::Derived d = tonerule::Curve(ch.brightness, ch.contrast, ch.gamma);
            EXPECT_TRUE(d.unambiguous) << "test values leave an entry on a rounding edge";
            tonerule::WideTable wide = tonerule::Widen(d.table);
            if (identity)
                for (size_t e = 0; e < wide.size(); ++e) wide[e] = static_cast<uint8_t>(e / 4);
            tables.count[k] = 1024;
            for (size_t e = 0; e < wide.size(); ++e) tables.entry[k][e] = wide[e];
        }
        req.tables = &tables;
        std::vector<uint8_t> out(size_t{lineBytes} * lines);
        EXPECT_EQ(sim::RenderRows(req, 0, lines, out.data(), out.size()), 1);
        return out;
    }
};

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

const Channel kGroups[3] = {{20, 15, 8}, {-20, -30, 16}, {10, 40, 25}};

TEST_F(TonedScan, PixelsComeThroughTheCurvesOfEachChannel) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(ScanWith(kGroups, image));
    const std::vector<uint8_t> expected = Expected(kGroups);
    ASSERT_EQ(image.size(), expected.size());
    const size_t first = FirstDifference(image, expected);
    EXPECT_EQ(first, image.size()) << "first difference at byte " << first << " (channel " << first % 3 << ")";
    // The curves change most of the window, so the comparison above tells them apart.
    EXPECT_GT(Differences(expected, Expected(kGroups, true)), expected.size() / 2);
}

TEST_F(TonedScan, BalanceFileTablesFollowTheScannersCurves) {
    const std::vector<uint8_t> file = balancefiles::Tables(6);
    ASSERT_TRUE(balancefiles::Write(L"COLORB.DAT", file));
    ASSERT_EQ(LoadColourBalanceFile(false, 0), 1);
    std::vector<uint8_t> image;
    ASSERT_TRUE(ScanWith(kGroups, image));
    std::vector<uint8_t> expected = Expected(kGroups);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = file[256 * (i % 3) + expected[i]];
    ASSERT_EQ(image.size(), expected.size());
    const size_t first = FirstDifference(image, expected);
    EXPECT_EQ(first, image.size()) << "first difference at byte " << first << " (channel " << first % 3 << ")";
}

}  // namespace
