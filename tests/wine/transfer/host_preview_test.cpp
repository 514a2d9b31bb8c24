// The page-layout host that asks for its own page size and no window: the source previews the
// bed through the preview module, takes the document it finds as the frame, and plans the scan
// of that frame.
#include <algorithm>
#include <cstring>

#include "imaging/document_area.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_image.h"
#include "imaging/preview_win.h"
#include "transfer/transfer_fixture.h"

namespace {

using namespace xfer;

constexpr uint16_t kPanelOfficePageSize = 9;

class HostPreview : public Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        std::strcpy(g_session.appIdentity.ProductName, "Panel Office");
        g_session.state = kState400;
        g_caps.pixelTypeIndex = 1;    // grey
        g_caps.resolutionIndex = 1;   // 100 dpi
        g_caps.xferMechIndex = MechIndex(Mech::kMemory);
        g_caps.supportedSizeIndex = kPanelOfficePageSize;
        FreePreviewImage();
        DeleteFileW(PreviewFilePath().c_str());
    }
    void TearDown() override {
        FreePreviewImage();
        DeleteFileW(PreviewFilePath().c_str());
        std::memset(g_session.appIdentity.ProductName, 0, sizeof g_session.appIdentity.ProductName);
        g_caps.supportedSizeIndex = 0;
        Transfers::TearDown();
    }
    uint16_t EnableWithoutWindow() {
        TW_USERINTERFACE ui{};
        ui.ShowUI = 0;
        return DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    // The set-window records of the scanner's log, in order.
    std::vector<sim::LogRecord> SetWindows() const {
        std::vector<sim::LogRecord> out;
        for (const auto& r : sim.Log())
            if (r.command == sim::kCmdSetWindow && r.status == 0) out.push_back(r);
        return out;
    }
};

TEST_F(HostPreview, TheDocumentFoundInThePreviewIsTheFrameScanned) {
    bench::MessageBoxRecorder boxes;
    ASSERT_EQ(EnableWithoutWindow(), TWRC_SUCCESS);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(g_session.state, kState600);

    // The bitmap the module left is the one loaded, and its document area is the frame.
    PreviewRect area{};
    ASSERT_EQ(FindDocumentArea(area), 1) << "the preview is loaded";
    EXPECT_EQ(g_window.frameLeft, area.left);
    EXPECT_EQ(g_window.frameTop, area.top);
    EXPECT_EQ(g_window.frameRight, area.right);
    EXPECT_EQ(g_window.frameBottom, area.bottom);

    // The preview's whole-bed window at 36 dpi first, then the scan of the frame in 1/1200 inch.
    const auto windows = SetWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].field[7], 36);
    EXPECT_EQ(windows[0].field[2], 10200);
    EXPECT_EQ(windows[0].field[3], 16800);
    EXPECT_EQ(windows[1].field[0], area.left * 1200 / 36);
    EXPECT_EQ(windows[1].field[1], area.top * 1200 / 36);
    EXPECT_EQ(windows[1].field[7], 100);

    Fetch(Mech::kMemory, kModeGrey);
    EXPECT_EQ(rc, TWRC_XFERDONE);

    ASSERT_NE(g_previewImage.handle, nullptr);
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(g_previewImage.handle, nullptr) << "closing the source frees the preview";
}

// The bitmap the preview module wrote, as the source loaded it, is drawn and balanced.
TEST_F(HostPreview, TheLoadedPreviewIsDrawnAndItsFrameBalanced) {
    ASSERT_EQ(EnableWithoutWindow(), TWRC_SUCCESS);
    ColourBalanceTables tables{};
    SetIdentityColourBalance(tables);
    const PreviewRect chart{20, 20, 280, 480};
    EXPECT_EQ(BalanceFromFrame(chart, tables), 1) << "the chart has the spread of a real page";
    ColourBalanceTables identity{};
    SetIdentityColourBalance(identity);
    EXPECT_NE(tables.red, identity.red);

    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 306, -504, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    const HGDIOBJ old = SelectObject(dc, target);
    PreviewDrawRequest request{};
    request.scanMode = kModeColour;
    request.toneGroups = {ToneGroup{0, 0, 10, 0}, ToneGroup{0, 0, 10, 0}, ToneGroup{0, 0, 10, 0},
                          ToneGroup{0, 0, 10, 0}};
    SetIdentityColourBalance(request.balance);
    request.view = PreviewWindowView{306, 504, 0, 0, 0, 0, 0, 0, false};
    EXPECT_EQ(DrawPreviewOnDc(dc, request), 1);
    const auto* px = static_cast<const uint8_t*>(bits);
    EXPECT_GT(std::count_if(px, px + 306 * 3 * 504, [](uint8_t b) { return b != 0; }), 306 * 504)
        << "the drawing shows the chart";
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(HostPreview, AFailedPreviewRefusesTheEnableWithItsMessage) {
    Configure("[Faults]\nFault1=7,1,0x8414\n");  // the module's image-status command
    bench::MessageBoxRecorder boxes;
    EXPECT_EQ(EnableWithoutWindow(), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
    EXPECT_EQ(g_session.state, kState400);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, L" Slide Scanner Cover not Closed!");
    const auto windows = SetWindows();
    ASSERT_EQ(windows.size(), 1u) << "no scan was planned";
    EXPECT_EQ(windows[0].field[7], 36) << "only the preview's window";
}

}  // namespace
