// Every result code of PreScan_Image and what it leaves: the bitmap written, the previous
// bitmap untouched (failures before the file is created), or no file at all (failures after).
// Faults come from the simulated scanner's schedule and the profile; the module's own calls
// for memory, free space and writes are failed through its import table.
#include <windows.h>

#include <algorithm>

#include "preview_fixture.h"
#include "support/bench.h"
#include "support/import_patch.h"

namespace {

using namespace previewbench;

// What a call leaves where the bitmap goes; a file of the previous preview is there before.
enum class Leaves { kBitmap, kPrevious, kNothing };
// Not a bitmap at all, so ParseBitmap cannot take it for a new preview, and a single changed byte
// shows that the module touched the file.
const Bytes kPrevious = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

// Puts a known file where the bitmap goes before each test, so that three outcomes can be told
// apart afterwards: replaced by a bitmap, left alone, or deleted. Tests that loop over cases must
// write that file again for each one.
class PreviewResults : public PreviewModule {
protected:
    void SetUp() override {
        PreviewModule::SetUp();
        ASSERT_TRUE(WriteWholeFile(BitmapPath(), kPrevious));
    }
    // Opens the file itself, so no handle that denies sharing may still be open on it. A failed
    // ASSERT in here ends only this helper, not the test that called it; the name in the message
    // tells which case failed.
    void ExpectLeft(Leaves leaves, const char* name) {
        const auto file = ReadWholeFile(BitmapPath());
        switch (leaves) {
            case Leaves::kBitmap: {
                ASSERT_TRUE(file.has_value()) << name;
                Bitmap bitmap;
                EXPECT_TRUE(ParseBitmap(*file, bitmap)) << name;
                break;
            }
            case Leaves::kPrevious:
                ASSERT_TRUE(file.has_value()) << name;
                EXPECT_EQ(*file, kPrevious) << name;
                break;
            case Leaves::kNothing: EXPECT_FALSE(file.has_value()) << name; break;
        }
    }
    // Counts zero bytes, not pixels: an all-black bitmap gives three for each pixel. A missing or
    // unreadable file gives 0, so it can never pass for a black one.
    uint32_t BlackBytes() {
        const auto file = ReadWholeFile(BitmapPath());
        Bitmap bitmap;
        if (!file || !ParseBitmap(*file, bitmap)) return 0;
        return static_cast<uint32_t>(std::count(bitmap.rgb.begin(), bitmap.rgb.end(), 0));
    }
};

// One fault and its outcome. The code alone does not tell where the module stopped, since many
// faults share 200; the last command and the state of the file narrow it down.
struct ScheduleCase {
    const char* name;
    const wchar_t* driver;  // the profile's "DRIVER", null for the default
    const char* ini;
    uint16_t code;
    Leaves leaves;
    int lastCommand;  // the last command the scanner saw, -1 for none
};

// The cases follow the order of the module's work: driver, tone tables, window, parameters, image
// status, then segments and reads. Up to image status the file has not been created and the
// previous one stays. The segment faults are noticed only after the buffer address is asked for,
// when the file already exists, so it is removed again.
TEST_F(PreviewResults, ScannerAndDriverFaults) {
    // Kept in a variable because the table holds only a pointer into the string, which must live
    // as long as the loop.
    const std::wstring installedIob = bench::InstallDir() + L"ORBALUX.IOB";
    const ScheduleCase cases[] = {
        {"driver file missing", L"NOSUCH.IOB", "", 200, Leaves::kPrevious, -1},
        {"driver named by a full path", installedIob.c_str(), "", 200, Leaves::kPrevious, -1},
        {"driver named through ..", L"..\\ORBALUX\\ORBALUX.IOB", "", 200, Leaves::kPrevious, -1},
        {"module without the driver's exports", L"prescan.dll", "", 200, Leaves::kPrevious, -1},
        {"test unit ready fails: the preview goes on", nullptr, "[Faults]\nFault1=0,1,0x00FF\n", 0, Leaves::kBitmap,
         sim::kCmdRead},
        {"tone tables fail", nullptr, "[Faults]\nFault1=4,1,0x8527\n", 200, Leaves::kPrevious, sim::kCmdToneTables},
        {"set window fails", nullptr, "[Faults]\nFault1=1,1,0x8414\n", 200, Leaves::kPrevious, sim::kCmdSetWindow},
        {"get parameters fails", nullptr, "[Faults]\nFault1=5,1,0x852C\n", 200, Leaves::kPrevious,
         sim::kCmdGetParameters},
        {"image status fails", nullptr, "[Faults]\nFault1=7,1,0x8414\n", 210, Leaves::kPrevious, sim::kCmdImageStatus},
        {"no lines", nullptr, "[Faults]\nLines=0\n", 200, Leaves::kPrevious, sim::kCmdImageStatus},
        {"no whole pixel in a line", nullptr, "[Faults]\nBytesPerLine=2\n", 200, Leaves::kPrevious,
         sim::kCmdImageStatus},
        {"blue ahead of red", nullptr, "[Scanner]\nDelays=16,8,0\n", 200, Leaves::kPrevious, sim::kCmdImageStatus},
        {"segments of 4 KB", nullptr, "[Faults]\nSegmentBytes=4096\n", 0, Leaves::kBitmap, sim::kCmdRead},
        {"uneven segments", nullptr, "[Faults]\nUnevenSegments=1\n", 0, Leaves::kBitmap, sim::kCmdRead},
        {"segments shorter than a line", nullptr, "[Faults]\nSegmentBytes=300\n", 200, Leaves::kNothing,
         sim::kLogBufAddr},
        {"more segments than the table holds", nullptr, "[Faults]\nSegmentBytes=128\n", 200, Leaves::kNothing,
         sim::kLogBufAddr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again because an earlier case may have replaced or removed it.
        ASSERT_TRUE(WriteWholeFile(BitmapPath(), kPrevious));
        // Set for every case, also with null, so that a driver name from one case does not carry
        // over into the next.
        bench::SetProfile(L"ORBALUXINFO", L"DRIVER", c.driver);
        Configure(c.ini);
        EXPECT_EQ(Run(), c.code);
        ExpectLeft(c.leaves, c.name);
        const auto commands = Commands();
        if (c.lastCommand < 0) {
            EXPECT_TRUE(commands.empty()) << "the installed scanner was not called";
        } else {
            ASSERT_FALSE(commands.empty());
            // Nothing may follow the failing command, not even a stop. A fault found in an answer,
            // such as no lines, shows the command that brought the answer.
            EXPECT_EQ(commands.back(), static_cast<uint32_t>(c.lastCommand));
        }
    }
}

TEST_F(PreviewResults, AFilmSourceIsAskedOfTheScannerWithItsFilmBits) {
    Configure("Transparency=1\n");
    // The low word of the film value is the kind, 5, and the high word 1 marks a negative. The
    // window must go out with these bits even though it is then refused.
    EXPECT_EQ(Run(0x00010005, 2), preview::kNotReady) << "the whole bed is larger than the film area";
    const auto log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2].command, sim::kCmdSetWindow);
    EXPECT_EQ(log[2].field[4], 2) << "source";
    // 0xD1 is 0x80 for the negative, 0x50 for kind 5 shifted up by four bits, and 0x01 for the
    // speed.
    EXPECT_EQ(log[2].field[6], 0xD1) << "speed 1, film kind 5, negative";
    ExpectLeft(Leaves::kPrevious, "film");
}

TEST_F(PreviewResults, AFailingFirstReadLeavesABlackBitmap) {
    Configure("[Faults]\nFault1=8,1,0x8217\n");
    EXPECT_EQ(Run(), preview::kWritten);
    ExpectLeft(Leaves::kBitmap, "read fails");
    // Every byte of the 306 x 504 image is zero, 462672 in all. A failed read does not change the
    // result code, so the pixels are the only sign of it in the output.
    EXPECT_EQ(BlackBytes(), 306u * 504 * 3);
    const auto commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), sim::kCmdRead), 1) << "no read after the failed one";
}

// A read that stops part-way: the rows of the blocks read before it are the scanner's rendering,
// the rows below them black, and the rows it kept are no more than its raw lines could give.
TEST_F(PreviewResults, AReadErrorKeepsTheRowsReadAndLeavesTheRestBlack) {
    const struct {
        const char* name;
        const char* ini;
        uint32_t scannedAt;
        // Counted in raw lines, three of which make one colour line. At 36 dpi 700 raw lines give
        // at most 233 rows; when doubled a row takes two colour lines, so 1500 give at most 250.
        uint32_t stopAfter;
    } cases[] = {
        {"36 dpi", "BaseLineRate=1200\nDelays=0,8,16\n[Faults]\nReadStopAfter=700\n", 36, 700},
        {"doubled", "BaseLineRate=40\nDelays=0,8,16\n[Faults]\nReadStopAfter=1500\n", 72, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.ini);
        ASSERT_EQ(Run(), preview::kWritten);
        const auto file = ReadWholeFile(BitmapPath());
        ASSERT_TRUE(file.has_value());
        Bitmap bitmap;
        ASSERT_TRUE(ParseBitmap(*file, bitmap));
        const Reference ref = RenderPreview(c.scannedAt, c.scannedAt != 36);
        ASSERT_EQ(ref.rgb.size(), bitmap.rgb.size());
        const size_t row = 3 * ref.width;
        uint32_t kept = 0;
        // Finds the longest run of rows from the top that match the reference. The height is
        // tested first, so that a complete match stops before reading beyond either buffer.
        while (kept < ref.height && std::equal(bitmap.rgb.begin() + kept * row, bitmap.rgb.begin() + (kept + 1) * row,
                                               ref.rgb.begin() + kept * row))
            ++kept;
        // Colour lines that go into one bitmap row: 1 at 36 dpi, 2 at 72 dpi.
        const uint32_t scale = c.scannedAt / 36;
        EXPECT_GT(kept, 0u);
        EXPECT_LE(kept * scale * 3, c.stopAfter) << "rows from lines that never came";
        EXPECT_TRUE(std::all_of(bitmap.rgb.begin() + kept * row, bitmap.rgb.end(), [](uint8_t b) { return b == 0; }))
            << "the rows below row " << kept << " are black";
        const auto log = Log();
        EXPECT_EQ(log.back().command, sim::kCmdRead);
        EXPECT_EQ(log.back().status, 0x8217u) << "the scan ends with the failed read";
    }
}

TEST_F(PreviewResults, EscCancelsWithTheStopCommandAndWritesTheBitmap) {
    MSG msg;
    // PostThreadMessageW fails for a thread that has no message queue yet; this peek makes the
    // system create one.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
    // Posted before the call, so the module's message pump finds it before the first block is
    // read; that is why no read is expected below. It belongs to the thread and not to a window.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_EQ(Run(), preview::kWritten);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the pump took the key";
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().command, sim::kCmdStop);
    EXPECT_EQ(log.back().field[0], 504) << "the stop carries the lines of the scan";
    const auto commands = Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), sim::kCmdRead), 0);
    // With nothing read the bitmap is still written in full, and all of it is black.
    EXPECT_EQ(BlackBytes(), 306u * 504 * 3);
}

TEST_F(PreviewResults, EveryCallStartsAfresh) {
    // A call ended early by a read error on the doubled line order, then a whole one at 36 dpi,
    // from the same load of the module.
    Configure("BaseLineRate=40\nDelays=0,128,255\n[Faults]\nReadStopAfter=400\n");
    // Stops with lines still waiting for their other colours, which the widely spaced delays make
    // likely to be many. Anything kept from this call would show as wrong pixels in the next one,
    // which uses another line order and no doubling.
    ASSERT_EQ(Run(), preview::kWritten);
    Configure("BaseLineRate=1200\nDelays=0,8,16\n");
    ASSERT_EQ(Run(), preview::kWritten);
    const auto file = ReadWholeFile(BitmapPath());
    ASSERT_TRUE(file.has_value());
    Bitmap bitmap;
    ASSERT_TRUE(ParseBitmap(*file, bitmap));
    const Reference ref = RenderPreview(36, false);
    EXPECT_TRUE(bitmap.rgb == ref.rgb);
}

TEST_F(PreviewResults, ABitmapHeldOpenElsewhereIsNotReplaced) {
    // Share mode 0 refuses any other open, as well as deletion, until the handle is closed. It
    // must be closed before ExpectLeft reads the file.
    const HANDLE held = CreateFileW(BitmapPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Run(), preview::kFileError);
    CloseHandle(held);
    ExpectLeft(Leaves::kPrevious, "held open");
}

// ---- The module's system calls, failed through its import table ----

uint32_t g_callsToFail = 0;  // the n-th call fails (0: none)
// Counts calls of the replaced function since the last reset. Both failing replacements share it,
// which works because each case patches one function in a freshly loaded module.
uint32_t g_calls = 0;
uint64_t g_freeBytes = 0;
void* g_realGlobalAlloc = nullptr;
void* g_realWriteFile = nullptr;

// Counts first and compares after, so calls are numbered from 1 and a target of 0 matches none.
// Only the one call fails; those after it go through again.
bool FailThisCall() { return ++g_calls == g_callsToFail; }

// Hands every other call to the function that PatchImport returned, so g_realGlobalAlloc must be
// set before the module runs.
HGLOBAL WINAPI FailingGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (FailThisCall()) return nullptr;
    return reinterpret_cast<HGLOBAL(WINAPI*)(UINT, SIZE_T)>(g_realGlobalAlloc)(flags, bytes);
}
// Reports a failure as the system would, with FALSE and no bytes written, and leaves the file as
// the earlier writes made it.
BOOL WINAPI FailingWriteFile(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    if (FailThisCall()) {
        if (written) *written = 0;
        return FALSE;
    }
    return reinterpret_cast<BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)>(g_realWriteFile)(
        file, data, bytes, written, overlapped);
}
// Gives the same figure for all three amounts, so the outcome does not depend on which of them the
// module reads. It does not count calls.
BOOL WINAPI ReportedFreeSpace(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER free) {
    if (available) available->QuadPart = g_freeBytes;
    if (total) total->QuadPart = g_freeBytes;
    if (free) free->QuadPart = g_freeBytes;
    return TRUE;
}

// A row has 306 x 3 = 918 bytes and is padded to the next multiple of four, 920, which makes
// 463680 bytes for the image.
constexpr uint64_t kImageBytes = 920ull * 504;  // rows of 306 pixels padded to 920 bytes

// The call numbers rely on the order in which the module allocates and writes, so a new allocation
// ahead of these would shift them. The two free-space cases lie on either side of the limit:
// 464757 bytes are refused and 464758 are enough.
TEST_F(PreviewResults, MemoryDiskAndWriteFailures) {
    const struct {
        const char* name;
        const char* function;
        void* replacement;
        uint32_t failCall;
        uint64_t freeBytes;
        uint16_t code;
        Leaves leaves;
    } cases[] = {
        {"raw buffer", "GlobalAlloc", reinterpret_cast<void*>(FailingGlobalAlloc), 1, 0, 200, Leaves::kNothing},
        {"line buffer", "GlobalAlloc", reinterpret_cast<void*>(FailingGlobalAlloc), 2, 0, 200, Leaves::kNothing},
        {"holding area", "GlobalAlloc", reinterpret_cast<void*>(FailingGlobalAlloc), 3, 0, 200, Leaves::kNothing},
        {"image memory", "GlobalAlloc", reinterpret_cast<void*>(FailingGlobalAlloc), 4, 0, 109, Leaves::kNothing},
        {"free space one byte short", "GetDiskFreeSpaceExW", reinterpret_cast<void*>(ReportedFreeSpace), 0,
         kImageBytes + 1077, 108, Leaves::kNothing},
        {"free space just enough", "GetDiskFreeSpaceExW", reinterpret_cast<void*>(ReportedFreeSpace), 0,
         kImageBytes + 1078, 0, Leaves::kBitmap},
        {"headers cannot be written", "WriteFile", reinterpret_cast<void*>(FailingWriteFile), 1, 0, 5,
         Leaves::kNothing},
        {"image cannot be written", "WriteFile", reinterpret_cast<void*>(FailingWriteFile), 2, 0, 5,
         Leaves::kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(BitmapPath(), kPrevious));
        // A fresh load has a fresh import table.
        FreeLibrary(module);
        module = LoadLibraryW((bench::InstallDir() + preview::kModuleFile).c_str());
        ASSERT_NE(module, nullptr);
        // Fetched again after each load, as the address from the module just freed is no longer
        // valid.
        entry = reinterpret_cast<preview::PreScanImageFn>(
            reinterpret_cast<void*>(GetProcAddress(module, preview::kExportName)));
        void* real = bench::PatchImport(module, "kernel32.dll", c.function, c.replacement);
        ASSERT_NE(real, nullptr) << "prescan.dll imports " << c.function;
        // Stored before Run, since the replacement calls through this pointer as soon as a call is
        // not the one to fail.
        if (c.replacement == reinterpret_cast<void*>(FailingGlobalAlloc)) g_realGlobalAlloc = real;
        if (c.replacement == reinterpret_cast<void*>(FailingWriteFile)) g_realWriteFile = real;
        // Reset after patching and right before the run, so that the count starts with the
        // module's first call in this case.
        g_calls = 0;
        g_callsToFail = c.failCall;
        g_freeBytes = c.freeBytes;
        Configure("");
        EXPECT_EQ(Run(), c.code);
        // Shows that the module got as far as the call meant to fail, and did not return the same
        // code for an earlier reason. Free-space cases have no such call.
        if (c.failCall) EXPECT_GE(g_calls, c.failCall) << "the call to fail was made";
        ExpectLeft(c.leaves, c.name);
    }
}

TEST_F(PreviewResults, TheModuleExportsOnlyItsPlainName) {
    // On 32-bit x86 a stdcall export can carry its argument size, here four arguments of four
    // bytes, as @16. Callers look up the plain name, so neither decorated form may appear.
    EXPECT_EQ(GetProcAddress(module, "PreScan_Image@16"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_PreScan_Image@16"), nullptr);
    // DS_Entry is the entry point of a TWAIN data source, which this module must not pass for.
    EXPECT_EQ(GetProcAddress(module, "DS_Entry"), nullptr);
}

}  // namespace
