// Tone tables across the sessions of one process: the same request, opened, scanned and closed
// again and again by a host, gives the same image every time.
#include <vector>

#include "acquire/disk_space.h"
#include "acquire/scan_plan.h"
#include "device/identify.h"
#include "open/open_fixture.h"
#include "scanner/chart.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"

namespace {

// The colour ramps and the grey wedge of the chart at 150 dpi, through tone groups that bend
// every channel.
constexpr uint16_t kResolution = 150;
constexpr ScanFrame kRamps{300, 3600, 9900, 5400};
constexpr ToneGroup kGroups[3] = {{20, 15, 8, 0}, {-20, -30, 16, 0}, {10, 40, 25, 0}};
constexpr uint32_t kStripRows = 40;

class SessionTables : public open_bench::OpenClose {
protected:
    void SetUp() override {
        OpenClose::SetUp();
        SetFreeSpaceOverride(1ull << 40);
    }
    void TearDown() override {
        OpenClose::TearDown();
        ClearFreeSpaceOverride();
    }

    // Plans the toned scan in the open session and fetches it in memory strips as a host does;
    // empty when the scan did not run to its end.
    std::vector<uint8_t> ScanToned() {
        g_settings.scanMode = kModeColour;
        g_settings.dpiScale = 0;
        g_settings.deMoire = 0;
        g_settings.filterMode = 0;
        g_settings.outputMode = 0;
        for (int c = 0; c < 3; ++c) g_settings.toneBlock.tone[kToneRed + c] = kGroups[c];
        SetScanRes(kResolution);
        g_scanner.frameWidthValue = static_cast<double>(kRamps.right - kRamps.left) * kResolution / 1200.0;
        g_window = ScannerWindowState{};
        g_window.commandsEnabled = 1;
        ScanFrame frame = kRamps;
        std::vector<uint8_t> image;
        if (PrepareScan(nullptr, SourceSelection{0, 0, 0}, frame) != 1) return image;
        std::vector<uint8_t> strip(size_t{kStripRows} * g_plan.deliveredBytesPerRow);
        TW_UINT16 rc = TWRC_SUCCESS;
        while (rc == TWRC_SUCCESS) {
            TW_IMAGEMEMXFER mx{};
            mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
            rc = DsEntry(&host_, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
            image.insert(image.end(), strip.begin(), strip.begin() + mx.BytesWritten);
        }
        TW_PENDINGXFERS pending{};
        DsEntry(&host_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (rc != TWRC_XFERDONE) image.clear();
        return image;
    }

    // The scanner's rendering of the planned window through identity tables.
    static std::vector<uint8_t> UntonedRendering() {
        const Block& w = g_blocks.setWindow;
        sim::RenderRequest req;
        req.window = {w.u16(cmd::set_window::kLeft), w.u16(cmd::set_window::kTop), w.u16(cmd::set_window::kRight),
                      w.u16(cmd::set_window::kBottom)};
        req.resolution = w.u16(cmd::set_window::kResolution);
        req.mode = sim::Mode::Colour;
        const sim::ToneTables identity = sim::IdentityTables();
        req.tables = &identity;
        std::vector<uint8_t> out(size_t{g_plan.scannerBytesPerLine} * g_plan.scannerLines);
        EXPECT_EQ(sim::RenderRows(req, 0, g_plan.scannerLines, out.data(), out.size()), 1);
        return out;
    }
};

size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST_F(SessionTables, EverySessionScansThroughTheSameCurves) {
    std::vector<std::vector<uint8_t>> images;
    std::vector<uint8_t> untoned;
    for (int session = 0; session < 3; ++session) {
        ASSERT_EQ(Open(), TWRC_SUCCESS) << "session " << session;
        images.push_back(ScanToned());
        ASSERT_FALSE(images.back().empty()) << "session " << session;
        if (session == 0) untoned = UntonedRendering();
        ASSERT_EQ(Close(), TWRC_SUCCESS) << "session " << session;
    }
    // The curves change most of the window, so an untoned scan cannot pass for the first.
    ASSERT_EQ(untoned.size(), images[0].size());
    EXPECT_GT(Differences(images[0], untoned), images[0].size() / 2);
    for (size_t s = 1; s < images.size(); ++s) {
        ASSERT_EQ(images[s].size(), images[0].size()) << "session " << s;
        EXPECT_EQ(Differences(images[s], images[0]), 0u) << "session " << s;
    }
}

}  // namespace
