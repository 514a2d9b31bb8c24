// The census sees each kind of object it counts: a few made of each move exactly its figure,
// and releasing them brings every figure back.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "soak/resource_census.h"

namespace {
using soak::Census;
using soak::TakeCensus;

// Of the counted objects, only the blocks free themselves with the struct; the others stay in the
// process until Release is called.
struct Made {
    std::vector<HANDLE> events;
    std::vector<HGDIOBJ> pens;
    std::vector<HWND> windows;  // parents after their children
    std::vector<HMENU> menus;
    std::vector<std::unique_ptr<char[]>> blocks;
    void* pages = nullptr;
    std::wstring file;
};

// The counts differ from one another, so a figure that counted another kind by mistake would miss
// its step.
constexpr uint32_t kEvents = 7, kPens = 5, kMenus = 3, kBlocks = 40;
constexpr SIZE_T kPages = 1 << 20;

Made MakeSome() {
    Made m;
    for (uint32_t i = 0; i < kEvents; ++i) m.events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (uint32_t i = 0; i < kPens; ++i) m.pens.push_back(CreatePen(PS_SOLID, 1, RGB(i, 0, 0)));
    const HWND top = CreateWindowExW(0, L"STATIC", L"census", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    // A window two levels down, its handle dropped: it is counted only if the census walks all
    // descendants, and it goes when top is destroyed.
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 2, 2, child, nullptr, nullptr, nullptr);
    // EnumWindows does not report message-only windows, so this one needs the census's separate
    // walk under HWND_MESSAGE. It is the fourth window.
    const HWND messageOnly = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m.windows = {messageOnly, top};
    for (uint32_t i = 0; i < kMenus; ++i) m.menus.push_back(CreatePopupMenu());
    for (uint32_t i = 0; i < kBlocks; ++i) m.blocks.push_back(std::make_unique<char[]>(100));
    m.pages = VirtualAlloc(nullptr, kPages, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    m.file = soak::WatchedDirectories().front() + L"census.tmp";
    const HANDLE file = CreateFileW(m.file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "census", 6, &written, nullptr);
    // Left open, the file would add a kernel handle and break the exact step of 7.
    CloseHandle(file);
    return m;
}

// Call it once for each Made, on the thread that made it: the lists keep their closed handles, and
// DestroyWindow works only on the calling thread's windows.
void Release(Made& m) {
    for (HANDLE e : m.events) CloseHandle(e);
    for (HGDIOBJ p : m.pens) DeleteObject(p);
    for (HWND w : m.windows) DestroyWindow(w);
    for (HMENU menu : m.menus) DestroyMenu(menu);
    m.blocks.clear();
    VirtualFree(m.pages, 0, MEM_RELEASE);
    DeleteFileW(m.file.c_str());
}

TEST(Census, SeesEveryKindItCounts) {
    // Once before counting: the system makes some things at a thread's first window (its input
    // method window, class data) and keeps them.
    Made first = MakeSome();
    Release(first);
    const Census before = TakeCensus();
    Made m = MakeSome();
    const Census during = TakeCensus();
    EXPECT_EQ(during.handles, before.handles + kEvents);
    EXPECT_EQ(during.listedHandles, before.listedHandles + kEvents);
    EXPECT_EQ(during.gdiObjects, before.gdiObjects + kPens);
    EXPECT_EQ(during.windows, before.windows + 4);
    EXPECT_EQ(during.menus, before.menus + kMenus);
    // Memory is held to a lower bound: Made's own vectors and the lists kept in before also take
    // heap, beyond the 40 blocks and their 4000 bytes.
    EXPECT_GE(during.committedPrivate, before.committedPrivate + kPages);
    EXPECT_GE(during.heapBlocks, before.heapBlocks + kBlocks);
    EXPECT_GE(during.heapBytes, before.heapBytes + kBlocks * 100);
    EXPECT_EQ(during.files, before.files + 1);
    EXPECT_EQ(during.fileBytes, before.fileBytes + 6);

    Release(m);
    const Census after = TakeCensus();
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.listedHandles, before.listedHandles);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.menus, before.menus);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.fileBytes, before.fileBytes);
    // The fall may be less than 40: the lists of handles and file names in during are now on the
    // heap themselves, so a net fall of 20 is enough.
    EXPECT_LE(after.heapBlocks + kBlocks / 2, during.heapBlocks) << "the freed blocks are seen";
    EXPECT_LT(after.committedPrivate, during.committedPrivate);
}

}  // namespace
