// The tonal adjustment icon with the outside module "enhance.dll" missing and with its stand-in:
// nothing changes and the ants go on without it; values edited in it reach the next scan's
// tone tables (the scanner's command-4 log), and Cancel in it leaves them as they were.
#include <cstring>
#include <fstream>
#include <optional>

#include "device/identify.h"
#include "imaging/tone_tables.h"
#include "scanner_window/window_fixture.h"
#include "shared/install_dir.h"
#include "support/tone_rule.h"
#include "ui/scanner_ids.h"

namespace {

using namespace uibench;

std::wstring Beside(const wchar_t* name) { return InstallDirectory() + name; }

// Moves the installed module out of the way for one case, and back.
class ModuleAway {
public:
    ModuleAway() : away_(MoveFileExW(Beside(L"enhance.dll").c_str(), Beside(L"enhance.away").c_str(), 0) != 0) {}
    ~ModuleAway() {
        if (away_) MoveFileExW(Beside(L"enhance.away").c_str(), Beside(L"enhance.dll").c_str(), 0);
    }
    ModuleAway(const ModuleAway&) = delete;
    ModuleAway& operator=(const ModuleAway&) = delete;
    bool away() const { return away_; }

private:
    bool away_;
};

// The stand-in's script: the values it puts in its boxes before it closes itself.
class EnhanceScript {
public:
    explicit EnhanceScript(const std::string& text) {
        std::ofstream(Beside(L"enhance.ini").c_str(), std::ios::binary) << "[Apply]\r\n" << text;
    }
    ~EnhanceScript() { DeleteFileW(Beside(L"enhance.ini").c_str()); }
    EnhanceScript(const EnhanceScript&) = delete;
    EnhanceScript& operator=(const EnhanceScript&) = delete;
};

int Received(const wchar_t* key) {
    return static_cast<int>(GetPrivateProfileIntW(L"Received", key, -99, Beside(L"enhance.log").c_str()));
}

struct Tone {
    int8_t brightness, contrast, gamma;
};
bool operator==(const ToneGroup& g, const Tone& t) {
    return g.brightness == t.brightness && g.contrast == t.contrast && g.gamma == t.gamma;
}

uint32_t DigestOf(const Tone& t) {
    const tonerule::Derived d = tonerule::Curve(t.brightness, t.contrast, t.gamma);
    EXPECT_TRUE(d.unambiguous) << "test values leave an entry on a rounding edge";
    return tonerule::Digest(tonerule::Widen(d.table));
}

class TonalAdjustment : public ScannerWindow {
protected:
    // A press and release on the icon, as the mouse gives them.
    void PressTonalIcon() {
        RECT r;
        GetWindowRect(Item(ctl::kIconTonal), &r);
        POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(window, &centre);
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    }
    // The colour of the frame's top edge just right of its corner after one ants tick.
    COLORREF AntsAfterTick(HWND preview) {
        SendMessageW(preview, WM_TIMER, kTimerAnts, 0);
        const HDC dc = GetDC(preview);
        const COLORREF c = GetPixel(dc, g_pointer.scanFrame.left + 1, g_pointer.scanFrame.top);
        ReleaseDC(preview, dc);
        return c;
    }
};

TEST_F(TonalAdjustment, AMissingModuleChangesNothingAndTheAntsGoOn) {
    const ModuleAway moved;
    ASSERT_TRUE(moved.away()) << "the stand-in is installed";
    ASSERT_NE(Enable(), nullptr);
    SelectMode(kModeColour);
    const HWND preview = PreviewWindowHandle();
    ASSERT_NE(preview, nullptr);
    ShowWindow(preview, SW_SHOWNOACTIVATE);
    UpdateWindow(preview);
    SetFrame({20, 20, 80, 80});
    const ToneBlockSettings before = g_settings.toneBlock;
    g_session.conditionCode = 0;
    PressTonalIcon();
    EXPECT_EQ(g_session.conditionCode, 5);
    EXPECT_EQ(std::memcmp(&before, &g_settings.toneBlock, sizeof before), 0) << "the tone groups keep their values";
    EXPECT_EQ(g_window.modalActive, 0u);
    EXPECT_TRUE(Enabled(kIdScan));
    EXPECT_TRUE(Enabled(kIdPrescan));
    const COLORREF one = AntsAfterTick(preview);
    const COLORREF two = AntsAfterTick(preview);
    EXPECT_TRUE(one == RGB(0, 0, 0) || one == RGB(255, 255, 255)) << std::hex << one;
    EXPECT_NE(one, two) << "the ants march on";
}

struct StandInCase {
    const char* name;
    const char* close;
    bool kept;
};

TEST_F(TonalAdjustment, ValuesEditedInTheModuleReachTheNextScansToneTables) {
    constexpr Tone kRed{25, 10, 7}, kGreen{-15, -40, 17}, kBlue{5, 45, 22};
    const StandInCase cases[] = {{"OK", "OK", true}, {"Cancel", "Cancel", false}};
    for (const StandInCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EnhanceScript script(std::string("Red=25,10,7\r\nGreen=-15,-40,17\r\nBlue=5,45,22\r\nClose=") +
                                   c.close + "\r\n");
        DeleteFileW(Beside(L"enhance.log").c_str());
        ASSERT_NE(Enable(), nullptr);
        SelectMode(kModeColour);
        // The values in force before: one curve for all three, plain enough to tell apart.
        const Tone neutral{-30, 20, 14};
        for (int k = kToneRed; k <= kToneBlue; ++k) g_settings.toneBlock.tone[k] = ToneGroup{-30, 20, 14, 0};
        PressTonalIcon();
        EXPECT_EQ(Received(L"ScanMode"), kModeColour);
        EXPECT_EQ(Received(L"Language"), 0);
        EXPECT_EQ(Received(L"ModelCode"), g_scanner.modelCode);
        EXPECT_EQ(Received(L"OwnerIsWindow"), 1);
        EXPECT_EQ(Received(L"PreviewIsWindow"), 1);
        EXPECT_EQ(g_window.modalActive, 0u);
        EXPECT_FALSE(g_scannerUi.systemCommand) << "the preview's timers run again";
        const Tone want[3] = {c.kept ? kRed : neutral, c.kept ? kGreen : neutral, c.kept ? kBlue : neutral};
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(g_settings.toneBlock.tone[kToneRed + k] == want[k]) << "group " << k + 1;

        SetFrame({36, 36, 72, 72});
        sim.logClear();
        Press(kIdScan);
        ASSERT_TRUE(XferReadySent());
        std::optional<sim::LogRecord> tones;
        for (const auto& r : sim.Log())
            if (r.command == sim::kCmdToneTables) tones = r;
        ASSERT_TRUE(tones.has_value()) << "the scan sent its tone tables";
        // Colour without enhancement: red, red, green, blue.
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(static_cast<uint32_t>(tones->field[6 + k]), DigestOf(want[k - 1])) << "table " << k;
        CloseWindowOfTest();
    }
}

}  // namespace
