// DownloadToneTables against the simulated scanner: the command-4 block it received (table
// kind, threshold byte, counts and which curve went into which of the four tables, told apart
// by the digests the scanner logs), and the result for good and refused downloads.
#include <cstdio>
#include <cstring>
#include <optional>

#include "acquire/acquire_bench.h"
#include "device/tone_download.h"
#include "imaging/colour_tables.h"
#include "imaging/tone_tables.h"
#include "support/tone_rule.h"

namespace {

using acqbench::AcquireBench;

struct Tone {
    int8_t brightness, contrast, gamma;
};

// Four groups that give four different curves, so that a table sent in the wrong place shows.
constexpr Tone kMaster{-30, 20, 14};
constexpr Tone kRed{25, 10, 7};
constexpr Tone kGreen{-15, -40, 17};
constexpr Tone kBlue{5, 45, 22};

// What the scanner logs for one command 4 (fields in the order of its log).
struct ToneRecord {
    uint16_t status;
    int threshold, kind;
    int count[4];
    uint32_t digest[4];
};

std::optional<ToneRecord> LastToneRecord(const std::vector<sim::LogRecord>& log) {
    for (auto r = log.rbegin(); r != log.rend(); ++r) {
        if (r->command != sim::kCmdToneTables) continue;
        ToneRecord t{static_cast<uint16_t>(r->status), r->field[0], r->field[1], {}, {}};
        for (int k = 0; k < 4; ++k) {
            t.count[k] = r->field[2 + k];
            t.digest[k] = static_cast<uint32_t>(r->field[6 + k]);
        }
        return t;
    }
    return std::nullopt;
}

// The tables the rules give, by name, for the expected order of each case.
enum class Src { Master, Red, Green, Blue, CurveR, CurveG, CurveB };

uint32_t DigestOf(Src s, int8_t masterBrightnessBeforeExposure) {
    auto curve = [](const Tone& t) {
        const tonerule::Derived d = tonerule::Curve(t.brightness, t.contrast, t.gamma);
        EXPECT_TRUE(d.unambiguous) << "test values leave an entry on a rounding edge";
        return d.table;
    };
    tonerule::Table t{};
    switch (s) {
        case Src::Master: {
            const Tone m{masterBrightnessBeforeExposure, kMaster.contrast, kMaster.gamma};
            t = curve(m);
            break;
        }
        case Src::Red: t = curve(kRed); break;
        case Src::Green: t = curve(kGreen); break;
        case Src::Blue: t = curve(kBlue); break;
        case Src::CurveR:
        case Src::CurveG:
        case Src::CurveB: {
            const tonerule::Derived d = tonerule::MatchingCurve(static_cast<int>(s) - static_cast<int>(Src::CurveR));
            EXPECT_TRUE(d.unambiguous) << "curve entry on a rounding edge";
            t = d.table;
            break;
        }
    }
    return tonerule::Digest(tonerule::Widen(t));
}

void SetGroup(ToneChannel c, const Tone& t, int8_t brightness) {
    g_settings.toneBlock.tone[c] = ToneGroup{brightness, t.contrast, t.gamma, 0};
}

void SetAllGroups(int8_t masterBrightness) {
    SetGroup(kToneMaster, kMaster, masterBrightness);
    SetGroup(kToneRed, kRed, kRed.brightness);
    SetGroup(kToneGreen, kGreen, kGreen.brightness);
    SetGroup(kToneBlue, kBlue, kBlue.brightness);
}

// Every case follows a line-art download with master brightness -40, which leaves threshold
// 192 and kind 0x20 in the block; a case that must not write a byte expects those.
constexpr int kEarlierThreshold = 192;
constexpr int kEarlierKind = 0x20;

struct DownloadCase {
    const char* name;
    uint16_t mode;
    uint16_t enhMode;
    uint16_t outputMode;
    bool autoExposure;
    int8_t masterBrightness;
    int kind;
    int threshold;
    Src order[4];
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

const DownloadCase kDownloads[] = {
    {"line art", kModeLineArt, 0, 0, false, -30, 0x20, 182, {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"line art brightness -102", kModeLineArt, 0, 0, false, -102, 0x20, 254,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"line art brightness -104", kModeLineArt, 0, 0, false, -104, 0x20, 255,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"line art brightness 100", kModeLineArt, 3, 0, false, 100, 0x20, 52,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    // Automatic exposure sets brightness 10 after the tables are built, before the threshold.
    {"line art auto exposure", kModeLineArt, 0, 0, true, -60, 0x20, 142,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"halftone", kModeHalftone, 0, 0, false, 45, 0x10, 107, {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"grey", kModeGrey, 0, 0, false, -30, 0x10, kEarlierThreshold,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"grey EnhMode 5", kModeGrey, 5, 0, false, -30, 0x10, kEarlierThreshold,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
    {"colour EnhMode 0", kModeColour, 0, 0, false, -30, 8, kEarlierThreshold,
     {Src::Red, Src::Red, Src::Green, Src::Blue}},
    {"colour EnhMode 1", kModeColour, 1, 0, false, -30, 7, kEarlierThreshold,
     {Src::Red, Src::Red, Src::Green, Src::Blue}},
    {"colour EnhMode 3", kModeColour, 3, 0, false, -30, 7, kEarlierThreshold,
     {Src::Red, Src::Red, Src::Green, Src::Blue}},
    // Every value outside 1 to 3 gives the plain colour kind, never one left by line art.
    {"colour EnhMode 5", kModeColour, 5, 0, false, -30, 8, kEarlierThreshold,
     {Src::Red, Src::Red, Src::Green, Src::Blue}},
    {"colour Output Matching", kModeColour, 0, 3, false, -30, 8, kEarlierThreshold,
     {Src::Red, Src::CurveR, Src::CurveG, Src::CurveB}},
    {"colour Output Matching EnhMode 1", kModeColour, 1, 11, false, -30, 7, kEarlierThreshold,
     {Src::Red, Src::CurveR, Src::CurveG, Src::CurveB}},
    // Output Matching is a colour matter: grey keeps the master table everywhere.
    {"grey Output Matching", kModeGrey, 0, 3, false, -30, 0x10, kEarlierThreshold,
     {Src::Master, Src::Master, Src::Master, Src::Master}},
};

class ToneDownload : public AcquireBench, public ::testing::WithParamInterface<DownloadCase> {
protected:
    // The download that every case follows.
    void EarlierLineArtDownload() {
        ApplySettingsStartValues();
        g_settings.scanMode = kModeLineArt;
        g_settings.toneBlock.tone[kToneMaster].brightness = -40;
        ASSERT_EQ(DownloadToneTables(), 1);
        const auto earlier = LastToneRecord(sim.Log());
        ASSERT_TRUE(earlier.has_value());
        ASSERT_EQ(earlier->threshold, kEarlierThreshold);
        ASSERT_EQ(earlier->kind, kEarlierKind);
        sim.logClear();
    }
};

TEST_P(ToneDownload, ScannerReceivesTheTablesOfTheMode) {
    const DownloadCase& c = GetParam();
    EarlierLineArtDownload();

    g_settings.scanMode = c.mode;
    g_settings.toneBlock.enhMode = c.enhMode;
    g_settings.outputMode = c.outputMode;
    g_settings.autoExposure = c.autoExposure ? 1 : 0;
    SetAllGroups(c.masterBrightness);

    EXPECT_EQ(DownloadToneTables(), 1);
    EXPECT_EQ(sim.Count(sim::kCmdToneTables), 1u) << "one command 4 per download";
    const auto rec = LastToneRecord(sim.Log());
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->status, sim::kStatusGood);
    EXPECT_EQ(rec->kind, c.kind) << "table kind";
    EXPECT_EQ(rec->threshold, c.threshold) << "threshold byte";
    const char* names[] = {"master", "red", "green", "blue", "red curve", "green curve", "blue curve"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rec->count[k], 1024) << "count of table " << k;
        EXPECT_EQ(rec->digest[k], DigestOf(c.order[k], c.masterBrightness))
            << "table " << k << " should be the " << names[static_cast<int>(c.order[k])] << " table";
    }

    EXPECT_EQ(g_loadedToneMode, c.mode) << "the mode of the loaded tables";
    const Tone expectedMaster = c.autoExposure ? Tone{10, 10, kMaster.gamma} : Tone{c.masterBrightness, kMaster.contrast, kMaster.gamma};
    const ToneGroup& inForce = g_toneInForce[kToneMaster];
    EXPECT_EQ(inForce.brightness, expectedMaster.brightness);
    EXPECT_EQ(inForce.contrast, expectedMaster.contrast);
    EXPECT_EQ(inForce.gamma, expectedMaster.gamma);
    const ToneGroup& blueInForce = g_toneInForce[kToneBlue];
    EXPECT_EQ(blueInForce.brightness, c.autoExposure ? 10 : kBlue.brightness);
    EXPECT_EQ(blueInForce.contrast, c.autoExposure ? 10 : kBlue.contrast);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToneDownload, ::testing::ValuesIn(kDownloads), acqbench::CaseName());

// The rule's stated identity: brightness 0, contrast 0, gamma 1.0 sends the identity widened,
// entry e = e / 4 (the scanner's own tables before any download).
TEST_F(AcquireBench, NeutralGreyGroupSendsTheIdentity) {
    ApplySettingsStartValues();
    g_settings.scanMode = kModeGrey;
    g_settings.toneBlock.tone[kToneMaster] = ToneGroup{0, 0, 10, 0};
    ASSERT_EQ(DownloadToneTables(), 1);
    tonerule::WideTable quarter{};
    for (size_t e = 0; e < quarter.size(); ++e) quarter[e] = static_cast<uint8_t>(e / 4);
    const auto rec = LastToneRecord(sim.Log());
    ASSERT_TRUE(rec.has_value());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rec->digest[k], tonerule::Digest(quarter)) << "table " << k;
}

struct RefusalCase {
    const char* name;
    uint16_t status;
    uint16_t mode;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"not ready grey", 0x00FF, kModeGrey},
    {"bad tables colour", 0x8527, kModeColour},
    {"jam line art", 0x8217, kModeLineArt},
    {"status 1 halftone", 0x0001, kModeHalftone},
};

class RefusedDownload : public AcquireBench, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedDownload, NonZeroStatusMeansNoTablesLoaded) {
    const RefusalCase& c = GetParam();
    // A good download first, so that a refusal has something to forget.
    ApplySettingsStartValues();
    g_settings.scanMode = c.mode;
    ASSERT_EQ(DownloadToneTables(), 1);
    ASSERT_EQ(g_loadedToneMode, c.mode);

    char faults[80];
    std::snprintf(faults, sizeof faults, "[Faults]\nFault1=4,1,0x%04X\n", c.status);
    Configure(faults);
    EXPECT_EQ(DownloadToneTables(), 0) << "status " << c.status;
    EXPECT_EQ(g_loadedToneMode, 0) << "no tables recorded as loaded";
    const auto refused = LastToneRecord(sim.Log());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, c.status);
    EXPECT_EQ(sim.Count(sim::kCmdToneTables), 1u) << "a refused download is not retried";

    // The fault answered only the first send: the next download goes through again.
    EXPECT_EQ(DownloadToneTables(), 1);
    EXPECT_EQ(g_loadedToneMode, c.mode);
    const auto again = LastToneRecord(sim.Log());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->status, sim::kStatusGood);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDownload, ::testing::ValuesIn(kRefusals), acqbench::CaseName());

}  // namespace
