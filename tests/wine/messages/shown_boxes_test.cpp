// Real message boxes under the window system: a German and a Chinese scan error are shown
// with the system's box, read back from the box window itself and closed. Also the
// compiled string table as the data source loads it.
#include <gtest/gtest.h>

#include <string>

#include "acquire/scan_messages.h"
#include "messages/message_session.h"
#include "shared/message_box.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "support/bench.h"

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static control that holds a box's text
constexpr UINT kLookEveryMs = 20;
constexpr int kGiveUpAfterLooks = 1500;

struct SeenBox {
    bool found = false;
    std::wstring title;
    std::wstring text;
    int looks = 0;
};
SeenBox g_seen;

// A screenshot run (tests/wine/support/screenshots.sh) names a folder: each box then stays on
// screen, announced by "<name>.ready", until the script has taken its picture ("<name>.done").
struct ScreenshotHold {
    std::wstring folder;  // empty: boxes are closed at once
    std::wstring name;
    bool announced = false;
};
ScreenshotHold g_hold;

bool FileThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True while the box must stay up for its picture.
bool HoldForScreenshot() {
    if (g_hold.folder.empty() || g_hold.name.empty()) return false;
    const std::wstring base = g_hold.folder + L"\\" + g_hold.name;
    if (!g_hold.announced) {
        const HANDLE f = CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        g_hold.announced = true;
        return true;
    }
    return !FileThere(base + L".done") && g_seen.looks < kGiveUpAfterLooks;
}

std::wstring WindowText(HWND w) {
    wchar_t buffer[512] = {};
    const int n = GetWindowTextW(w, buffer, static_cast<int>(std::size(buffer)));
    return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

BOOL CALLBACK ReadAndCloseBox(HWND w, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, static_cast<int>(std::size(cls)));
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
    g_seen.title = WindowText(w);
    g_seen.text = WindowText(GetDlgItem(w, kMessageBoxTextId));
    if (HoldForScreenshot()) return FALSE;
    g_seen.found = true;
    PostMessageW(w, WM_COMMAND, IDOK, 0);
    return FALSE;
}

// Runs inside the box's own message loop.
void CALLBACK LookForBox(HWND, UINT, UINT_PTR, DWORD) {
    if (g_seen.found) return;
    ++g_seen.looks;
    EnumThreadWindows(GetCurrentThreadId(), ReadAndCloseBox, 0);
    if (!g_seen.found && g_seen.looks > kGiveUpAfterLooks) {
        ADD_FAILURE() << "no message box appeared";
        PostQuitMessage(0);  // ends the box's loop so that the program does not hang
    }
}

class ShownBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartMessageSession();
        BindMessageBox(nullptr);  // the system's own box
    }
    void TearDown() override { bench::GuardAgainstStrayBoxes(); }
    SeenBox ShowAndRead(uint16_t languageBase, uint16_t id) {
        g_seen = SeenBox{};
        g_session.languageBase = languageBase;
        const UINT_PTR timer = SetTimer(nullptr, 0, kLookEveryMs, LookForBox);
        ShowScanError(nullptr, id);
        KillTimer(nullptr, timer);
        MSG stray;
        PeekMessageW(&stray, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        return g_seen;
    }
};

TEST_F(ShownBoxesTest, GermanAndChineseBoxesShowTheirTextsOnScreen) {
    struct Case {
        uint16_t base;
        uint16_t id;
        const wchar_t* title;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1000, str::kPaperJam, L"Tavrin D/O Dudadod (IVE)", L" Papierstau im automatischen Dokumenteneinzug"},
        {6000, str::kScannerNotReady, L"Tavrin 平台式掃描器尚未就緒。", L"平台式掃描器尚未就緒。"},
        {6000, str::kCoverOpen, L"Tavrin D/O Dudadod (IVE)", L" 幻燈片掃描器的上蓋未關閉！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " id " << c.id);
        const SeenBox seen = ShowAndRead(c.base, c.id);
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.text, c.text);
    }
}

// English, German and Chinese boxes as a person sees them; a screenshot run keeps each on
// screen for its picture.
TEST_F(ShownBoxesTest, TheNotReadyBoxInEnglishGermanAndChinese) {
    wchar_t folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"ORBALUX_SCREENSHOTS", folder, MAX_PATH);
    struct Case {
        const wchar_t* name;
        uint16_t base;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"box_en", 0, L"Flatbed Scanner not ready."},
        {L"box_de", 1000, L"Flachbettscanner nicht bereit."},
        {L"box_zh", 6000, L"平台式掃描器尚未就緒。"},
    };
    for (const auto& c : cases) {
        g_hold = ScreenshotHold{n > 0 && n < MAX_PATH ? std::wstring(folder) : std::wstring(), c.name};
        const SeenBox seen = ShowAndRead(c.base, str::kScannerNotReady);
        ASSERT_TRUE(seen.found) << "box " << testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(seen.text, c.text);
    }
    g_hold = ScreenshotHold{};
}

TEST(CompiledStrings, EveryIdLoadsInAllSevenLanguages) {
    bench::AttachFreshModule();
    for (const uint16_t base : kLanguageBases) {
        for (const auto& range : str::kStringIds) {
            for (uint32_t id = range.first; id <= range.last; ++id) {
                EXPECT_FALSE(LoadTextIn(base, static_cast<uint16_t>(id)).empty()) << "base " << base << " id " << id;
            }
        }
    }
}

TEST(CompiledStrings, LineBreaksBlanksAndNonLatinTextsSurviveTheResourceCompiler) {
    bench::AttachFreshModule();
    struct Case {
        uint16_t base;
        uint16_t id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, str::kNotReadyContinue, L" Scanner is not ready.\n Do you want to continue?"},
        {1000, str::kNotReadyContinue, L" Der Scanner ist nicht bereit.\n Möchten Sie fortfahren?"},
        {6000, str::kNotReadyContinue, L" 掃描器尚未就緒。\n 是否要繼續？"},
        {0, str::kProgressPrescanning, L" Prescanning...     "},
        {0, str::kIdentityInfo, L"Tavrin Flatbed Scanners Twain DS "},
        {5000, str::kHostPublisher, L"Microsoft Publisher"},
        {6000, str::kAuthor, L"Tavrin_ Inc."},
        {2000, str::kPrescanButton, L"A&perçu"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadTextIn(c.base, c.id), c.text) << "base " << c.base << " id " << c.id;
    g_session.languageBase = 3000;
    EXPECT_EQ(LoadText(str::kScannerNotFound), L"Scanner piano non trovato.");
}

}  // namespace
