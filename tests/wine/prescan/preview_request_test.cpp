// The data source's side of a preview: the ready test before the module is loaded, the module
// taken from the install directory only, its codes shown as the data source's messages, and
// command 11 after the call.
#include <windows.h>

#include <algorithm>

#include "acquire/preview_request.h"
#include "device/io_driver.h"
#include "preview_fixture.h"
#include "shared/session.h"
#include "support/bench.h"

namespace {

using namespace previewbench;

// Binds the scanner driver for the data source as well, because RequestPreviewScan sends its ready
// test and command 11 itself, outside the preview module.
class PreviewRequest : public PreviewModule {
protected:
    void SetUp() override {
        PreviewModule::SetUp();
        ASSERT_EQ(BindIoDriver(), 1);
        // Drops whatever binding sent: the missing-module test never calls Configure, yet compares
        // the whole log with a single command.
        sim.logClear();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, while the base fixture still holds its modules.
        UnbindIoDriver();
        PreviewModule::TearDown();
    }
    static std::vector<std::wstring> Texts(const bench::MessageBoxRecorder& boxes) {
        std::vector<std::wstring> texts;
        for (const auto& b : boxes.boxes()) texts.push_back(b.text);
        return texts;
    }
};

TEST_F(PreviewRequest, TheScannerIsAskedFirstAndTheModulesAnswerIsShown) {
    const struct {
        const char* name;
        const char* ini;
        int result;
        const wchar_t* box;  // null: none
        bool moduleRan;      // the module set the window up
    } cases[] = {
        {"ready", "", 1, nullptr, true},
        {"not ready", "[Faults]\nFault1=0,1,0x00FF\n", 0, L"Flatbed Scanner not ready.", false},
        {"not found reads as not ready", "[Faults]\nFault1=0,1,0x8217\n", 0, L"Flatbed Scanner not ready.", false},
        {"cover open", "[Faults]\nFault1=7,1,0x8414\n", 0, L" Slide Scanner Cover not Closed!", true},
        {"set window refused", "[Faults]\nFault1=1,1,0x8414\n", 0, L"Flatbed Scanner not ready.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.ini);
        // A bitmap left by the "ready" case would otherwise make the failing cases after it look
        // as if they had written one.
        DeleteFileW(BitmapPath().c_str());
        bench::MessageBoxRecorder boxes;
        EXPECT_EQ(RequestPreviewScan(nullptr, SourceSelection{0, 0, 0}, true), c.result);
        const auto texts = Texts(boxes);
        if (c.box) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.box);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        const auto commands = Commands();
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands.front(), sim::kCmdTestUnitReady);
        EXPECT_EQ(commands.back(), sim::kCmdEndPreview) << "the preview always ends with command 11";
        // Only the module sends set window, so finding it shows that the module ran, even where
        // the scanner refused the command.
        const bool setWindow = std::count(commands.begin(), commands.end(), sim::kCmdSetWindow) > 0;
        EXPECT_EQ(setWindow, c.moduleRan);
        EXPECT_EQ(GetFileAttributesW(BitmapPath().c_str()) != INVALID_FILE_ATTRIBUTES, c.result == 1);
    }
}

TEST_F(PreviewRequest, AModuleMissingFromTheInstallDirectoryEndsThePreviewWithCondition5) {
    // The fixture's own load is released first, since a copy still in memory could satisfy a load
    // by the same path with the file gone.
    FreeLibrary(module);
    module = nullptr;
    const std::wstring path = bench::InstallDir() + preview::kModuleFile;
    const std::wstring aside = path + L".aside";
    ASSERT_TRUE(MoveFileW(path.c_str(), aside.c_str()));
    // Cleared so that the code checked below can only come from this request.
    g_session.conditionCode = 0;
    bench::MessageBoxRecorder boxes;
    const int result = RequestPreviewScan(nullptr, SourceSelection{0, 0, 0}, true);
    // The file goes back before any result is checked, so later tests find the module however
    // these checks turn out.
    MoveFileW(aside.c_str(), path.c_str());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(Commands(), std::vector<uint32_t>{sim::kCmdTestUnitReady}) << "the scanner is not touched again";
}

}  // namespace
