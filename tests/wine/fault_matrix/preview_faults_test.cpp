// The commands of a preview from the scanner window: the window's and the preview request's test
// unit ready, and what the preview module sends itself (its identification, tone tables, set
// window, get parameters, image status, the read at the first, a middle and the last block) and
// the end of the preview afterwards. Every status word on each, once and from then on.
// A failing step before the module creates the bitmap leaves the previous preview's file as it
// was; a failed read still writes the whole bitmap (its later rows are not the scan's); the module
// is unloaded and holds no global memory; the window comes back as it was, and the next clean
// preview is the clean one byte for byte.
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "acquire/memory_seam.h"
#include "fault_matrix/fault_statuses.h"
#include "scanner_window/window_fixture.h"
#include "support/import_patch.h"

namespace {

using xfer::Bytes;

// The global handles the preview module takes and has not given back: its own imports are
// pointed at these counters each time the data source loads it.
using GlobalAllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI*)(HGLOBAL);
using LoadLibraryExFn = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
GlobalAllocFn g_moduleRealAlloc = nullptr;
GlobalFreeFn g_moduleRealFree = nullptr;
LoadLibraryExFn g_realLoad = nullptr;
std::set<HGLOBAL> g_moduleLive;
uint32_t g_moduleLoads = 0;
uint32_t g_moduleAllocs = 0;  // since the test began
bool g_moduleCounted = false;

HGLOBAL WINAPI ModuleAlloc(UINT flags, SIZE_T bytes) {
    const HGLOBAL h = g_moduleRealAlloc(flags, bytes);
    if (h) g_moduleLive.insert(h);
    ++g_moduleAllocs;
    return h;
}
HGLOBAL WINAPI ModuleFree(HGLOBAL h) {
    const HGLOBAL left = g_moduleRealFree(h);
    if (left == nullptr) g_moduleLive.erase(h);
    return left;
}
using bench::PatchImport;

HMODULE WINAPI CountingLoad(LPCWSTR path, HANDLE file, DWORD flags) {
    const HMODULE m = g_realLoad(path, file, flags);
    const std::wstring name = path ? path : L"";
    const std::wstring tail = L"prescan.dll";
    if (m && name.size() >= tail.size() && _wcsicmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0) {
        ++g_moduleLoads;
        const auto a = PatchImport(m, "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(ModuleAlloc));
        const auto f = PatchImport(m, "kernel32.dll", "GlobalFree", reinterpret_cast<void*>(ModuleFree));
        if (a && f) {
            g_moduleRealAlloc = reinterpret_cast<GlobalAllocFn>(a);
            g_moduleRealFree = reinterpret_cast<GlobalFreeFn>(f);
            g_moduleCounted = true;
        }
    }
    return m;
}
constexpr uint32_t kTickMs = 2000;
constexpr uint32_t kDeadlineTick = 30000 / kTickMs;  // the tick on which 30 s have passed
constexpr uint32_t kTicksAtMost = kDeadlineTick + 5;

enum class Block { kFirst, kMiddle, kLast };
// What a fault at a site does to the preview.
enum class Effect {
    kRefusedBeforeRequest,  // the window's own test: a box, the window never busy
    kRefusedBeforeModule,   // the request's test: a box, the module not loaded
    kIgnored,               // the answer does not matter: the clean preview
    kNotReady,              // the module's step fails: its box, the old bitmap
    kCoverOpen,
    kReadEnds,  // the scan ends early: no box, a whole bitmap of the scan's size
};
struct PreviewSite {
    const char* name;
    uint32_t command;
    uint32_t send;  // the command's send in the preview (a read: by block)
    std::optional<Block> block;
    Effect effect;
};
const PreviewSite kPreviewSites[] = {
    {"test unit ready of the window", cmd::kTestUnitReady, 1, {}, Effect::kRefusedBeforeRequest},
    {"test unit ready of the preview request", cmd::kTestUnitReady, 2, {}, Effect::kRefusedBeforeModule},
    {"identification", cmd::kTestUnitReady, 3, {}, Effect::kIgnored},
    {"tone tables", cmd::kSendToneTables, 1, {}, Effect::kNotReady},
    {"set window", cmd::kSetWindow, 1, {}, Effect::kNotReady},
    {"get parameters", cmd::kGetParameters, 1, {}, Effect::kNotReady},
    {"image status", cmd::kGetImageStatus, 1, {}, Effect::kCoverOpen},
    {"read, first block", cmd::kRead, 0, Block::kFirst, Effect::kReadEnds},
    {"read, a middle block", cmd::kRead, 0, Block::kMiddle, Effect::kReadEnds},
    {"read, last block", cmd::kRead, 0, Block::kLast, Effect::kReadEnds},
    {"end of the preview", cmd::kEndPreview, 1, {}, Effect::kIgnored},
};

class WindowPreviewFaults : public uibench::ScannerWindow {
protected:
    void SetUp() override {
        ScannerWindow::SetUp();
        ASSERT_TRUE(bench::CountGlobalHandles());
        g_realLoad = reinterpret_cast<LoadLibraryExFn>(
            PatchImport("kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(CountingLoad)));
        ASSERT_NE(g_realLoad, nullptr);
    }
    void TearDown() override {
        if (g_realLoad) PatchImport("kernel32.dll", "LoadLibraryExW", reinterpret_cast<void*>(g_realLoad));
        ScannerWindow::TearDown();
    }

    struct Outcome {
        std::vector<bench::BoxRecord> boxes;
        std::optional<Bytes> file;
        uint32_t readyTick = 0;   // 0: usable at once; kTicksAtMost + 1: still busy
        uint32_t loads = 0;       // of the preview module
        bool unloaded = false;
        size_t moduleHeld = 0;    // the module's global handles not freed
        long long liveHandles = 0;  // the source's global handles against before
        uint32_t seamHeld = 0;
        size_t reads = 0;
        bool stateKept = false;   // frame, preview area, mode and loaded image as before
        bool usable = false;
    };

    // Prescan from the window with `schedule`, then the preview readiness timer's ticks.
    Outcome PrescanFromWindow(const std::string& schedule) {
        Outcome out;
        if (window == nullptr) Enable();
        Configure(schedule);
        const PreviewRect frame = g_pointer.scanFrame, area = g_pointer.previewArea;
        const uint16_t mode = g_settings.scanMode;
        const HGLOBAL image = g_previewImage.handle;
        const size_t boxesBefore = boxes.boxes().size();
        const size_t handlesBefore = bench::LiveGlobalHandles();
        g_moduleLive.clear();
        g_moduleLoads = 0;
        const uint32_t start = bench::VirtualClock::Now();
        Press(kIdPrescan);
        out.reads = sim.Count(cmd::kRead);
        out.unloaded = GetModuleHandleW(L"prescan.dll") == nullptr;
        out.loads = g_moduleLoads;
        out.moduleHeld = g_moduleLive.size();
        const auto usable = [this] {
            return g_window.commandsEnabled && Enabled(kIdScan) && Enabled(kIdPrescan) && Enabled(kIdCancel);
        };
        if (!usable()) {
            out.readyTick = kTicksAtMost + 1;
            for (uint32_t tick = 1; tick <= kTicksAtMost; ++tick) {
                bench::VirtualClock::Set(start + tick * kTickMs);
                SendMessageW(window, WM_TIMER, kTimerPreviewReady, 0);
                if (usable()) {
                    out.readyTick = tick;
                    break;
                }
            }
        }
        out.usable = usable();
        out.boxes.assign(boxes.boxes().begin() + boxesBefore, boxes.boxes().end());
        out.file = ReadBitmapFile();
        out.liveHandles =
            static_cast<long long>(bench::LiveGlobalHandles()) - static_cast<long long>(handlesBefore);
        out.seamHeld = g_memorySeam.held;
        out.stateKept = std::memcmp(&frame, &g_pointer.scanFrame, sizeof frame) == 0 &&
                        std::memcmp(&area, &g_pointer.previewArea, sizeof area) == 0 && mode == g_settings.scanMode &&
                        image == g_previewImage.handle;
        if (!out.usable) CloseWindowOfTest();  // a window still busy is no start for the next
        return out;
    }

    static std::optional<Bytes> ReadBitmapFile() {
        const HANDLE f = CreateFileW(PreviewFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return std::nullopt;
        Bytes bytes(GetFileSize(f, nullptr));
        DWORD read = 0;
        const bool ok = bytes.empty() || (ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                                          read == bytes.size());
        CloseHandle(f);
        if (!ok) return std::nullopt;
        return bytes;
    }

    // The clean preview once: its bitmap, and the number of reads it takes.
    void Clean() {
        if (!cleanFile_.empty()) return;
        const Outcome o = PrescanFromWindow("");
        ASSERT_TRUE(o.file.has_value());
        ASSERT_TRUE(o.boxes.empty());
        ASSERT_EQ(o.readyTick, 1u);
        ASSERT_GE(o.reads, 3u) << "the preview takes several blocks";
        ASSERT_TRUE(g_moduleCounted) << "the module's global memory imports were found";
        ASSERT_GT(g_moduleAllocs, 0u) << "the module's global blocks are counted";
        cleanFile_ = *o.file;
        cleanReads_ = o.reads;
    }
    uint32_t SendOf(const PreviewSite& site) const {
        if (!site.block) return site.send;
        switch (*site.block) {
            case Block::kFirst: return 1;
            case Block::kMiddle: return static_cast<uint32_t>((cleanReads_ + 1) / 2);
            case Block::kLast: return static_cast<uint32_t>(cleanReads_);
        }
        return 0;
    }

    Bytes cleanFile_;
    size_t cleanReads_ = 0;
};

constexpr size_t kHeaderBytes = 54;

TEST_F(WindowPreviewFaults, EveryCommandOfAPreviewAnswersEveryStatus) {
    const char* full = std::getenv("ORBALUX_FAULT_MATRIX");
    const bool all = full != nullptr && std::string(full) == "full";
    Clean();
    if (HasFatalFailure()) return;
    size_t turn = 0, cells = 0;
    for (const PreviewSite& site : kPreviewSites) {
        for (const bool once : {false, true}) {
            for (size_t s = 0; s < std::size(faults::kStatuses); ++s) {
                if (!all && s != turn % std::size(faults::kStatuses)) continue;
                const uint16_t status = faults::kStatuses[s];
                const uint32_t send = SendOf(site);
                SCOPED_TRACE(faults::StatusName(status) + (once ? " once" : "") + " at " + site.name + " (send " +
                             std::to_string(send) + ")");
                const Outcome o = PrescanFromWindow(faults::Schedule(site.command, send, status, once));
                ++cells;
                // The box the user reads.
                std::optional<uint16_t> box;
                switch (site.effect) {
                    case Effect::kRefusedBeforeRequest:
                    case Effect::kRefusedBeforeModule:
                    // (a status byte of 255 and any other both read as not ready)
                    case Effect::kNotReady: box = str::kScannerNotReady; break;
                    case Effect::kCoverOpen: box = str::kCoverOpen; break;
                    default: break;
                }
                if (box) {
                    ASSERT_EQ(o.boxes.size(), 1u) << "one box";
                    EXPECT_EQ(o.boxes[0].text, LoadText(*box));
                } else {
                    EXPECT_TRUE(o.boxes.empty()) << "no box";
                }
                // The module loaded once and gone, holding nothing.
                const bool loads = site.effect != Effect::kRefusedBeforeRequest &&
                                   site.effect != Effect::kRefusedBeforeModule;
                EXPECT_EQ(o.loads, loads ? 1u : 0u) << "loads of the preview module";
                EXPECT_TRUE(o.unloaded) << "the preview module unloaded";
                EXPECT_EQ(o.moduleHeld, 0u) << "global handles the module left";
                EXPECT_EQ(o.liveHandles, 0) << "global handles the source left";
                EXPECT_EQ(o.seamHeld, 0u) << "transfer blocks left allocated";
                // The bitmap file: the old one, the clean one, or a whole one of the scan's size.
                ASSERT_TRUE(o.file.has_value()) << "a bitmap file";
                if (site.effect == Effect::kReadEnds) {
                    ASSERT_EQ(o.file->size(), cleanFile_.size()) << "a whole bitmap";
                    EXPECT_TRUE(std::equal(cleanFile_.begin(), cleanFile_.begin() + kHeaderBytes, o.file->begin()))
                        << "the clean one's headers";
                    // Bottom-up: the first scanned line is the file's last row, read before any later block.
                    uint32_t width = 0;
                    std::memcpy(&width, cleanFile_.data() + 18, sizeof width);
                    const size_t row = (size_t{width} * 3 + 3) & ~size_t{3};
                    if (send > 1)
                        EXPECT_TRUE(std::equal(cleanFile_.end() - row, cleanFile_.end(), o.file->end() - row))
                            << "the lines read before the failed block as in the clean bitmap";
                } else {
                    EXPECT_TRUE(*o.file == cleanFile_) << (box ? "the old bitmap intact" : "the clean bitmap");
                }
                // The window usable again, as it was.
                // A box resets the window at once; otherwise the readiness poll frees it, and a
                // test unit ready failing from then on keeps it busy for 30 s.
                uint32_t ready = 1;
                if (box) ready = 0;
                else if (site.command == cmd::kTestUnitReady && !once) ready = kDeadlineTick;
                EXPECT_EQ(o.readyTick, ready) << "the tick on which the window is usable again";
                EXPECT_TRUE(o.usable);
                if (box) EXPECT_TRUE(o.stateKept) << "frame, preview area, mode and shown preview as before";
                // The next clean preview is the clean one.
                const Outcome next = PrescanFromWindow("");
                EXPECT_TRUE(next.boxes.empty());
                EXPECT_EQ(next.readyTick, 1u);
                EXPECT_TRUE(next.file && *next.file == cleanFile_) << "the next preview byte for byte the clean one";
            }
            ++turn;
        }
    }
    std::printf("preview faults: %zu cells (%s), %zu reads a preview\n", cells, all ? "full" : "cut", cleanReads_);
}

}  // namespace
