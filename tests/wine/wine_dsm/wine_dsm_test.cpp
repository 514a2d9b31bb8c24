// End to end through Wine's own source manager: the data source is installed where Wine's
// twain_32.dll looks for sources (the twain_32 folder of the Windows directory, as sane.ds), the
// built-in manager is loaded from the Windows directory, and a host scans a small grey image
// by memory transfer, compared with the simulated scanner's reference rendering.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquire/transfer_state_dsm.h"
#include "scanner/chart.h"
#include "shared/twain.h"
#include "support/bench.h"

namespace {

// The fixture resolves the manager's DSM_Entry, and the test walks one complete TWAIN session
// through Dsm, from opening the manager to closing it. The identity the manager fills in for
// `source` becomes the destination of later calls, so the manager and source must be opened before
// any setting, enable or transfer. Settings go in before the enable, the message loop waits for
// the image, and strips are gathered until the source reports the last one. Closing mirrors
// opening.
class WineManager : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring sane = bench::WindowsDir() + L"\\twain_32\\sane.ds";
        ASSERT_TRUE(CopyFileW((bench::InstallDir() + L"ORBALUX.ds").c_str(), sane.c_str(), FALSE))
            << "the data source stands in for sane.ds";
        // Wine keeps its built-in manager in the Windows directory, where TWAIN_32.DLL lives.
        manager = LoadLibraryW((bench::WindowsDir() + L"\\twain_32.dll").c_str());
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(GetProcAddress(manager, "DsmStandIn_Count"), nullptr) << "Wine's manager, not the tests' stand-in";
        entry = reinterpret_cast<DsmEntryFn>(reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
        ASSERT_NE(entry, nullptr);
        window = CreateWindowW(L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        app = bench::HostIdentity(0, "Wine Manager Host");
    }
    // GoogleTest calls this even when an assertion in SetUp failed, so the window may still be
    // null.
    void TearDown() override {
        if (window) DestroyWindow(window);
    }
    // Operations the manager handles itself, on DAT_PARENT and DAT_IDENTITY here, need a null
    // destination: pass toSource as false for them.
    TW_UINT16 Dsm(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, bool toSource = true) {
        return entry(&app, toSource ? &source : nullptr, dg, dat, msg, data);
    }

    HMODULE manager = nullptr;
    DsmEntryFn entry = nullptr;
    HWND window = nullptr;
    TW_IDENTITY app{}, source{};
};

TEST_F(WineManager, AHostScansAGreyImageByMemoryThroughWinesManager) {
    ASSERT_EQ(Dsm(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window, false), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source, false), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source, false), TWRC_SUCCESS) << source.ProductName;

    auto setOne = [&](TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
        // GHND memory is moveable and zeroed, so it must be locked to be filled. The host keeps
        // ownership and frees the container after MSG_SET, whatever the result.
        TW_CAPABILITY c{cap, TWON_ONEVALUE, GlobalAlloc(GHND, sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(c.hContainer));
        one->ItemType = type;
        one->Item = value;
        GlobalUnlock(c.hContainer);
        const TW_UINT16 rc = Dsm(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
        GlobalFree(c.hContainer);
        return rc;
    };
    EXPECT_EQ(setOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    EXPECT_EQ(setOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    // A TW_FIX32 holds its whole part in the low 16 bits and its fraction in the high 16, so a
    // plain 100 reads as 100.0.
    EXPECT_EQ(setOne(ICAP_XRESOLUTION, TWTY_FIX32, 100u), TWRC_SUCCESS);
    EXPECT_EQ(setOne(ICAP_YRESOLUTION, TWTY_FIX32, 100u), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    layout.Frame = {{1, 0}, {2, 0}, {3, 0}, {3, 0}};  // 2 x 1 inch at (1, 2)
    EXPECT_EQ(Dsm(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);

    TW_USERINTERFACE ui{FALSE, FALSE, window};
    ASSERT_EQ(Dsm(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    bool ready = false;
    MSG msg;
    // The source sees each message first, and only those it declines with TWRC_NOTDSEVENT are
    // dispatched. The pass limit makes a missing image fail the test instead of hanging it.
    for (int i = 0; i < 100000 && !ready; ++i) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // With the queue empty, an event without a message still gives the source a turn to
            // report readiness.
            TW_EVENT idle{nullptr, MSG_NULL};
            Dsm(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &idle);
            ready = idle.TWMessage == MSG_XFERREADY;
            if (!ready) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        TW_EVENT event{&msg, MSG_NULL};
        if (Dsm(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_NOTDSEVENT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ready = event.TWMessage == MSG_XFERREADY;
    }
    ASSERT_TRUE(ready) << "MSG_XFERREADY reaches the host through DAT_EVENT";

    TW_IMAGEINFO info{};
    ASSERT_EQ(Dsm(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.BitsPerPixel, 8);
    // At 8 bits a pixel a row takes ImageWidth bytes, so the buffer holds 16 rows: 3200 bytes for
    // a 200 pixel width.
    std::vector<uint8_t> image, buffer(size_t{16} * info.ImageWidth);
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
        TW_IMAGEMEMXFER mx{};
        mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
        rc = Dsm(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
        // TWRC_XFERDONE comes with the last strip, so its bytes count too; any other code ends the
        // loop and adds nothing.
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE)
            image.insert(image.end(), buffer.begin(), buffer.begin() + mx.BytesWritten);
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Dsm(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(Dsm(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(Dsm(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source, false), TWRC_SUCCESS);
    EXPECT_EQ(Dsm(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window, false), TWRC_SUCCESS);

    // The window of the scan: 1200 units per inch, 100 dpi, grey.
    sim::RenderRequest req;
    // The layout in inches times 1200: left 1, top 2, right 3, bottom 3 give 1200, 2400, 3600,
    // 3600.
    req.window = {1200, 2400, 3600, 3600};
    req.resolution = 100;
    req.mode = static_cast<sim::Mode>(2);
    const sim::ToneTables tables = sim::IdentityTables();
    req.tables = &tables;
    std::vector<uint8_t> expected(static_cast<size_t>(info.ImageLength) * static_cast<size_t>(info.ImageWidth));
    ASSERT_EQ(sim::RenderRows(req, 0, info.ImageLength, expected.data(), expected.size()), 1);
    EXPECT_EQ(image.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte vectors.
    EXPECT_TRUE(image == expected);
}

}  // namespace
