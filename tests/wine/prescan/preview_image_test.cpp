// The bitmap the preview leaves: the scanner's own rendering of the whole bed at 36 dpi through
// curve tables this test derives from the written rule, byte for byte, for line orders from
// several base line rates and delays. Scanners of the older mechanism (base line rate below 50)
// deliver the preview at 72 dpi; the bitmap stays 36 pixels per inch of the bed.
#include <windows.h>

#include <algorithm>
#include <ostream>

#include "preview_fixture.h"
#include "support/bench.h"
#include "support/tone_rule.h"

namespace {

using namespace previewbench;

struct LineOrderCase {
    const char* name;
    const char* ini;
    uint32_t scannedAt;  // what the scanner delivers the preview at
};

const LineOrderCase kLineOrders[] = {
    {"rate_1200_delays_0_8_16", "BaseLineRate=1200\nDelays=0,8,16\n", 36},
    {"no_delays_0xFFFF", "BaseLineRate=0xFFFF\nDelays=0,8,16\n", 36},
    {"rate_300_equal_delays", "BaseLineRate=300\nDelays=5,5,5\n", 36},
    {"rate_50_delays_0_128_255", "BaseLineRate=50\nDelays=0,128,255\n", 36},
    {"rate_40_as_72_against_75", "BaseLineRate=40\nDelays=0,8,16\n", 72},
    {"rate_40_delays_0_128_255", "BaseLineRate=40\nDelays=0,128,255\n", 72},
    {"rate_1_delays_0_0_255", "BaseLineRate=1\nDelays=0,0,255\n", 72},
};

void PrintTo(const LineOrderCase& c, std::ostream* os) { *os << c.name; }

size_t FirstDifference(const Bytes& a, const Bytes& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

class PreviewImage : public PreviewModule, public ::testing::WithParamInterface<LineOrderCase> {};

TEST_P(PreviewImage, IsTheScannersRenderingOfTheBedThroughTheCurves) {
    const LineOrderCase& c = GetParam();
    Configure(c.ini);
    ASSERT_EQ(Run(), preview::kWritten);
    const auto file = ReadWholeFile(BitmapPath());
    ASSERT_TRUE(file.has_value()) << "the bitmap is in the install directory";
    Bitmap bitmap;
    ASSERT_TRUE(ParseBitmap(*file, bitmap));
    EXPECT_EQ(bitmap.width, 306u) << "36 pixels per inch across 8.5 inches";
    EXPECT_EQ(bitmap.height, 504u) << "36 pixels per inch down 14 inches";
    EXPECT_TRUE(bitmap.paddingZero);
    const Reference ref = RenderPreview(c.scannedAt, c.scannedAt != 36);
    ASSERT_EQ(ref.width, bitmap.width);
    ASSERT_EQ(ref.height, bitmap.height);
    const size_t first = FirstDifference(bitmap.rgb, ref.rgb);
    EXPECT_EQ(first, ref.rgb.size()) << "first difference at row " << first / (3 * ref.width) << ", pixel "
                                     << first / 3 % ref.width << ", channel " << first % 3;
}

TEST_P(PreviewImage, SendsTheCommandsWithTheirFieldsAndHandleZero) {
    const LineOrderCase& c = GetParam();
    Configure(c.ini);
    ASSERT_EQ(Run(), preview::kWritten);
    const auto log = Log();
    ASSERT_GE(log.size(), 7u);
    const uint32_t setUp[] = {sim::kCmdTestUnitReady, sim::kCmdToneTables, sim::kCmdSetWindow,
                              sim::kCmdGetParameters, sim::kCmdImageStatus, sim::kLogBufAddr};
    for (size_t i = 0; i < std::size(setUp); ++i) EXPECT_EQ(log[i].command, setUp[i]) << i;
    uint32_t rawDelivered = 0;
    for (size_t i = std::size(setUp); i < log.size(); ++i) {
        EXPECT_EQ(log[i].command, sim::kCmdRead) << "only reads follow, no stop: " << i;
        EXPECT_EQ(log[i].status, sim::kStatusGood) << i;
        EXPECT_EQ(log[i].field[6], 1) << "colour read";
        EXPECT_EQ(log[i].field[8], log[i].field[7]) << "the raw lines asked for are delivered";
        rawDelivered += static_cast<uint32_t>(log[i].field[8]);
    }
    EXPECT_GT(log.size() - std::size(setUp), 1u) << "the scan is read in blocks";
    for (const auto& r : log)
        if (r.command != sim::kLogBufAddr) EXPECT_EQ(r.handle, 0u) << "command " << r.command;

    // Tone tables: the curves widened, red twice, then green and blue; colour kind.
    const sim::LogRecord& tone = log[1];
    EXPECT_EQ(tone.field[1], 8);
    const int channelOfTable[4] = {0, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(tone.field[2 + k], 1024) << k;
        const tonerule::WideTable wide = tonerule::Widen(tonerule::MatchingCurve(channelOfTable[k]).table);
        EXPECT_EQ(static_cast<uint32_t>(tone.field[6 + k]), tonerule::Digest(wide)) << "table " << k;
    }
    // Set window: the whole bed, reflective, the byte after the source 0, colour, speed 1, 36 dpi, 24 bits.
    const int32_t window[] = {0, 0, 10200, 16800, 0, 3, 1, 36, 24, 0};
    for (size_t f = 0; f < std::size(window); ++f) EXPECT_EQ(log[2].field[f], window[f]) << "set-window field " << f;
    // The raw lines read are the colour lines the scanner delivers up to the last blue line.
    const sim::LogRecord& status = log[4];
    const uint32_t lines = static_cast<uint32_t>(status.field[2]);
    EXPECT_EQ(lines, c.scannedAt == 36 ? 504u : 1008u);
    EXPECT_GE(rawDelivered, 3 * lines);
}

INSTANTIATE_TEST_SUITE_P(LineOrders, PreviewImage, ::testing::ValuesIn(kLineOrders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
