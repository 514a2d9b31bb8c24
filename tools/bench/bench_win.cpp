// orbalux-bench: one timed end-to-end transfer through the installed data source, loaded the
// way a host loads it, from the simulated scanner at unlimited rate.
//   orbalux-bench [--mech memory|native|file] [--format tiff|bmp] [--mode colour|grey|lineart]
//                 [--res DPI] [--frame L,T,R,B] [--filter 0..7]
// --filter sets FilterMode in the profile's model section for the run (1 Invert, 3 Blur, ...):
// memory transfers then spool the whole image and read it back filtered.
// The timing runs from MSG_ENABLEDS to the end of MSG_ENDXFER; opening and closing the source
// are timed apart and left out. The time is split into the simulator's own (inside SPI_CALL and
// BUF_ADDR, from its SIM_BusyCounts), the rest of the time inside DS_Entry (the data source)
// and the time outside DS_Entry (this program). The data source's share is split further by the
// system calls it makes (through its import table): copies (memcpy, memmove), files, global
// memory, window messages and the waits (Sleep, which its busy waits call between ticks); the
// rest is its own processing. Its time less the waits is then set against one memcpy of the
// delivered bytes, measured in the same run after the transfer. The peak working set and pagefile
// use of the process (the source, the simulator and this program) after the transfer are printed
// beside those before the enable. A scan that the plan paces (line art and grey at 400 dpi and
// below) also gets the time its pacing should take beside the transfer's.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/scan_plan.h"
#include "scanner/sim_exports_win.h"
#include "shared/scan_settings.h"
#include "shared/twain.h"
#include "source-manager/dsm_standin.h"
#include "support/import_patch.h"
#include "twain_host.h"

namespace {

struct Options {
    TW_UINT16 mech = TWSX_MEMORY;
    TW_UINT16 fileFormat = TWFF_TIFF;
    TW_UINT16 pixelType = TWPT_RGB;
    TW_UINT16 resolution = 600;
    double frame[4] = {0, 0, 8.5, 14};  // the whole bed, in inches
    int filter = -1;                     // FilterMode for this run; -1: the profile's
};

// The scan without user interface takes its settings from the model section of the profile: the
// filter of a run goes there for the run and the value before it comes back afterwards.
class ProfileFilter {
public:
    explicit ProfileFilter(int filter) : active_(filter >= 0) {
        if (!active_) return;
        wchar_t name[80] = {};
        GetProfileStringW(L"ORBALUXINFO", L"PLC01", L"Corvane", name, 80);
        section_ = name;
        wchar_t old[32] = {};
        GetProfileStringW(section_.c_str(), L"FilterMode", L"\x01", old, 32);
        had_ = old[0] != L'\x01';
        old_ = old;
        WriteProfileStringW(section_.c_str(), L"FilterMode", std::to_wstring(filter).c_str());
    }
    ~ProfileFilter() {
        if (active_) WriteProfileStringW(section_.c_str(), L"FilterMode", had_ ? old_.c_str() : nullptr);
    }
    ProfileFilter(const ProfileFilter&) = delete;
    ProfileFilter& operator=(const ProfileFilter&) = delete;

private:
    bool active_;
    bool had_ = false;
    std::wstring section_, old_;
};

int64_t Now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

double Ms(int64_t counts) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(counts) / static_cast<double>(f.QuadPart);
}

// Every call into the data source goes through TimedEntry, which adds its duration here.
twhost::DsEntryFn g_sourceEntry = nullptr;
int64_t g_insideSource = 0;

TW_UINT16 WINAPI TimedEntry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    const int64_t from = Now();
    const TW_UINT16 rc = g_sourceEntry(origin, dg, dat, msg, data);
    g_insideSource += Now() - from;
    return rc;
}

// Time the data source spends in the system calls of one stage.
struct Stage {
    const char* name;
    int64_t counts = 0;
    uint32_t calls = 0;
};
enum StageId { kCopies, kFiles, kMemory, kMessages, kWaits, kStageCount };
Stage g_stages[kStageCount] = {{"copies (memcpy, memmove)"},
                               {"files"},
                               {"global memory"},
                               {"window messages"},
                               {"waits (Sleep)"}};

// A replacement of one imported function that adds the time spent in the real one to its stage.
// Id tells apart functions of the same type.
template <int Id, bool Api, typename R, typename... A>
struct Hook {
    using Fn = std::conditional_t<Api, R(WINAPI*)(A...), R (*)(A...)>;
    static inline Fn real = nullptr;
    static inline Stage* stage = nullptr;
    static R Run(A... a) {
        const int64_t from = Now();
        if constexpr (std::is_void_v<R>) {
            real(a...);
            stage->counts += Now() - from;
            ++stage->calls;
        } else {
            const R r = real(a...);
            stage->counts += Now() - from;
            ++stage->calls;
            return r;
        }
    }
    static R WINAPI ApiCall(A... a) { return Run(a...); }
    static R CCall(A... a) { return Run(a...); }
    static void Install(HMODULE module, const char* dll, const char* name, StageId id) {
        stage = &g_stages[id];
        void* replacement = Api ? reinterpret_cast<void*>(&ApiCall) : reinterpret_cast<void*>(&CCall);
        void* previous = bench::PatchImport(module, dll, name, replacement);
        if (previous != nullptr) real = reinterpret_cast<Fn>(previous);
    }
};

// The source's imports of each stage; those it does not import stay as they are.
void TimeStages(HMODULE source) {
    Hook<0, false, void*, void*, const void*, size_t>::Install(source, "msvcrt.dll", "memcpy", kCopies);
    Hook<1, false, void*, void*, const void*, size_t>::Install(source, "msvcrt.dll", "memmove", kCopies);
    Hook<0, true, BOOL, HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED>::Install(source, "kernel32.dll", "WriteFile", kFiles);
    Hook<0, true, BOOL, HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED>::Install(source, "kernel32.dll", "ReadFile", kFiles);
    Hook<0, true, HANDLE, LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE>::Install(
        source, "kernel32.dll", "CreateFileA", kFiles);
    Hook<0, true, HANDLE, LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE>::Install(
        source, "kernel32.dll", "CreateFileW", kFiles);
    Hook<0, true, DWORD, HANDLE, LONG, PLONG, DWORD>::Install(source, "kernel32.dll", "SetFilePointer", kFiles);
    Hook<0, true, BOOL, HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD>::Install(source, "kernel32.dll",
                                                                              "SetFilePointerEx", kFiles);
    Hook<0, true, BOOL, HANDLE>::Install(source, "kernel32.dll", "CloseHandle", kFiles);
    Hook<0, true, BOOL, LPCSTR>::Install(source, "kernel32.dll", "DeleteFileA", kFiles);
    Hook<0, true, HGLOBAL, UINT, SIZE_T>::Install(source, "kernel32.dll", "GlobalAlloc", kMemory);
    Hook<0, true, HGLOBAL, HGLOBAL>::Install(source, "kernel32.dll", "GlobalFree", kMemory);
    Hook<0, true, LPVOID, HGLOBAL>::Install(source, "kernel32.dll", "GlobalLock", kMemory);
    Hook<0, true, BOOL, HGLOBAL>::Install(source, "kernel32.dll", "GlobalUnlock", kMemory);
    Hook<0, true, HGLOBAL, HGLOBAL, SIZE_T, UINT>::Install(source, "kernel32.dll", "GlobalReAlloc", kMemory);
    Hook<0, true, BOOL, LPMSG, HWND, UINT, UINT, UINT>::Install(source, "user32.dll", "PeekMessageW", kMessages);
    Hook<1, true, BOOL, LPMSG, HWND, UINT, UINT, UINT>::Install(source, "user32.dll", "PeekMessageA", kMessages);
    Hook<0, true, LRESULT, const MSG*>::Install(source, "user32.dll", "DispatchMessageW", kMessages);
    Hook<1, true, LRESULT, const MSG*>::Install(source, "user32.dll", "DispatchMessageA", kMessages);
    Hook<0, true, BOOL, const MSG*>::Install(source, "user32.dll", "TranslateMessage", kMessages);
    Hook<0, true, LRESULT, HWND, UINT, WPARAM, LPARAM>::Install(source, "user32.dll", "SendMessageW", kMessages);
    Hook<1, true, LRESULT, HWND, UINT, WPARAM, LPARAM>::Install(source, "user32.dll", "SendMessageA", kMessages);
    Hook<0, true, BOOL, HWND, UINT, WPARAM, LPARAM>::Install(source, "user32.dll", "PostMessageW", kMessages);
    Hook<0, true, void, DWORD>::Install(source, "kernel32.dll", "Sleep", kWaits);
}

// The peak working set and pagefile use of this process so far, and the working set now.
struct MemoryUse {
    SIZE_T peakWorkingSet = 0;
    SIZE_T peakPagefile = 0;
    SIZE_T workingSet = 0;
};

MemoryUse MemoryNow() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    MemoryUse m;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) {
        m.peakWorkingSet = c.PeakWorkingSetSize;
        m.peakPagefile = c.PeakPagefileUsage;
        m.workingSet = c.WorkingSetSize;
    }
    return m;
}

double Mb(SIZE_T bytes) { return static_cast<double>(bytes) / 1048576.0; }

// Milliseconds of one memcpy of `bytes` bytes between two blocks of this size whose pages are
// already in place; the fastest of three.
double MemcpyMs(uint64_t bytes) {
    if (bytes == 0 || bytes > 0x40000000) return 0;
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A), to(static_cast<size_t>(bytes), 0);
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const int64_t start = Now();
        std::memcpy(to.data(), from.data(), from.size());
        const double ms = Ms(Now() - start);
        if (round == 0 || ms < best) best = ms;
        from[static_cast<size_t>(round)] = to[to.size() - 1 - static_cast<size_t>(round)];
    }
    return best;
}

// Milliseconds of one memcpy of `bytes` bytes into a block just allocated (moveable, zero-filled,
// as a native bitmap is), whose pages the copy touches first.
double MemcpyIntoNewBlockMs(uint64_t bytes) {
    if (bytes == 0 || bytes > 0x40000000) return 0;
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A);
    const int64_t start = Now();
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    void* to = h ? GlobalLock(h) : nullptr;
    if (to) std::memcpy(to, from.data(), from.size());
    const double ms = Ms(Now() - start);
    if (to) GlobalUnlock(h);
    if (h) GlobalFree(h);
    return to ? ms : 0;
}

// The simulated scanner as installed beside the source; this program holds its own reference,
// so the module and its counters stay the same while the source binds and unbinds it.
struct Simulator : sim::Exports {
    HMODULE module = nullptr;
};

using twhost::Export;

bool LoadSimulator(Simulator& sim) {
    const std::wstring path = twhost::InstallDirectory() + L"ORBALUX.IOB";
    sim.module = LoadLibraryW(path.c_str());
    if (sim.module == nullptr) {
        std::fwprintf(stderr, L"cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
        return false;
    }
    if (!sim.Bind(sim.module)) {
        std::fwprintf(stderr, L"%ls is not the simulated scanner with SIM_BusyCounts\n", path.c_str());
        return false;
    }
    // Defaults, at unlimited rate, whatever SCANSIM.INI says.
    sim.configure("[Scanner]\r\nTransferRate=0\r\n");
    return true;
}

// The recording source manager beside this program (TWAIN_32.DLL of the stand-ins), if the
// source imported that one.
struct Recorder {
    DsmCountFn count = nullptr;
    DsmGetFn get = nullptr;
    DsmClearFn clear = nullptr;
    bool XferReady() const {
        DsmCall call{};
        for (uint32_t i = 0, n = count(); i < n; ++i)
            if (get(i, &call) && call.msg == MSG_XFERREADY) return true;
        return false;
    }
};

Recorder FindRecorder() {
    const HMODULE m = GetModuleHandleW(L"TWAIN_32.DLL");
    if (m == nullptr) return {};
    Recorder r{Export<DsmCountFn>(m, "DsmStandIn_Count"), Export<DsmGetFn>(m, "DsmStandIn_Get"),
               Export<DsmClearFn>(m, "DsmStandIn_Clear")};
    return r.count && r.get && r.clear ? r : Recorder{};
}

struct Transfer {
    TW_UINT16 rc = TWRC_FAILURE;
    uint64_t bytes = 0;     // memory: bytes written into the strips; native: size of the DIB
    uint64_t expected = 0;  // the same, from the image information
};

Transfer MemoryTransfer(twhost::Session& s, const TW_IMAGEINFO& info) {
    Transfer t;
    TW_SETUPMEMXFER setup{};
    s.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    std::vector<uint8_t> strip(setup.Preferred ? setup.Preferred : 65536);
    // The strip is not kept: the host's share stays the loop itself.
    t.rc = twhost::FetchStrips(s, strip, [&t](const TW_IMAGEMEMXFER& mx) { t.bytes += mx.BytesWritten; });
    const uint64_t row = (static_cast<uint64_t>(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
    t.expected = row * static_cast<uint64_t>(info.ImageLength);
    return t;
}

// What the plan's pacing adds to an image of `lines` lines: its wait on every line it paces,
// by the planning's own rules (a profile that switches pacing off is not read here).
struct Pacing {
    uint32_t pacedLines = 0;
    uint32_t waitMs = 0;
    uint64_t ExpectedMs() const { return uint64_t{pacedLines} * waitMs; }
};

Pacing PlannedPacing(TW_UINT16 pixelType, TW_UINT16 resolution, uint32_t lines) {
    const uint16_t mode = pixelType == TWPT_BW ? kModeLineArt : pixelType == TWPT_GRAY ? kModeGrey : kModeColour;
    Pacing p;
    if (!ChoosePacing(false, false, mode, false, resolution, 0).setPacing) return p;
    g_plan = ScanPlan{};
    SetPacing(resolution, mode);
    for (uint32_t i = 0; i < lines; ++i) p.pacedLines += PacesLine(1, 0, resolution, g_plan.pacingPeriod, i) ? 1 : 0;
    p.waitMs = g_plan.pacingWaitMs;
    return p;
}

const char* ModeName(TW_UINT16 pixelType) {
    return pixelType == TWPT_RGB ? "colour" : pixelType == TWPT_GRAY ? "grey" : "lineart";
}

Transfer NativeTransfer(twhost::Session& s, const TW_IMAGEINFO& info) {
    Transfer t;
    TW_UINT32 handle = 0;
    t.rc = s.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    if (t.rc == TWRC_XFERDONE && handle) {
        const auto h = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
        t.bytes = GlobalSize(h);
        GlobalFree(h);
    }
    const uint64_t stride = (static_cast<uint64_t>(info.ImageWidth) * info.BitsPerPixel + 31) / 32 * 4;
    const uint64_t palette = info.BitsPerPixel == 24 ? 0 : 4ull << info.BitsPerPixel;
    t.expected = 40 + palette + stride * static_cast<uint64_t>(info.ImageLength);
    return t;
}

// The file the source writes for a file transfer: in the temporary folder, deleted afterwards.
std::string TransferFileName(TW_UINT16 format) {
    char dir[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof dir, dir);
    std::string name(dir, n < sizeof dir ? n : 0);
    return name + (format == TWFF_BMP ? "orbalux-bench.bmp" : "orbalux-bench.tif");
}

bool SetUpFileTransfer(twhost::Session& s, TW_UINT16 format) {
    if (!twhost::SetOneValue(s, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, format)) return false;
    TW_SETUPFILEXFER setup{};
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", TransferFileName(format).c_str());
    setup.Format = format;
    if (s.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) == TWRC_SUCCESS) return true;
    std::fprintf(stderr, "file transfer not set up (condition %u)\n", s.Condition());
    return false;
}

// The delivered bytes of a file transfer are the file's; its expected size is the image's rows
// with the format's header (TIFF) or the bitmap's header and padded rows (BMP).
Transfer FileTransfer(twhost::Session& s, const TW_IMAGEINFO& info, TW_UINT16 format) {
    Transfer t;
    t.rc = s.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    const std::string name = TransferFileName(format);
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &a))
        t.bytes = (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    DeleteFileA(name.c_str());
    // The file's own header is not known here; the image rows must be in it.
    const uint64_t row = format == TWFF_BMP ? (static_cast<uint64_t>(info.ImageWidth) * info.BitsPerPixel + 31) / 32 * 4
                                            : (static_cast<uint64_t>(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
    t.expected = row * static_cast<uint64_t>(info.ImageLength);
    return t;
}

int Usage() {
    std::fwprintf(stderr, L"usage: orbalux-bench [--mech memory|native|file] [--format tiff|bmp] "
                          L"[--mode colour|grey|lineart] [--res DPI] [--frame L,T,R,B] [--filter 0..7]\n");
    return 2;
}

int Run(twhost::Session& s, const Simulator& sim, const Options& o) {
    std::string mechLabel = o.mech == TWSX_NATIVE ? "native" : o.mech == TWSX_FILE ? "file" : "memory";
    if (o.filter > 0) mechLabel += " (filter " + std::to_string(o.filter) + ")";
    const char* mechName = mechLabel.c_str();
    const char* modeName = ModeName(o.pixelType);
    TW_IDENTITY id{};
    const int64_t openFrom = Now();
    if (s.Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) != TWRC_SUCCESS) {
        std::fprintf(stderr, "open failed (condition %u)\n", s.Condition());
        return 1;
    }
    const double openMs = Ms(Now() - openFrom);
    const Recorder recorder = FindRecorder();

    bool ok = twhost::SetScanValues(s, o.mech, o.pixelType, o.resolution);
    if (ok && o.mech == TWSX_FILE) ok = SetUpFileTransfer(s, o.fileFormat);
    if (ok && !twhost::SetFrame(s, o.frame)) {
        std::fprintf(stderr, "layout not set (condition %u)\n", s.Condition());
        ok = false;
    }

    // The timed part: enable, wait for the image, transfer it, end the transfer.
    if (recorder.clear) recorder.clear();
    sim.logClear();
    g_insideSource = 0;
    for (Stage& st : g_stages) st.counts = 0, st.calls = 0;
    const MemoryUse before = MemoryNow();
    const int64_t from = Now();
    TW_USERINTERFACE ui{0, 0, nullptr};
    if (ok && s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        std::fprintf(stderr, "enable failed (condition %u)\n", s.Condition());
        ok = false;
    }
    // MSG_XFERREADY through the recording source manager; without it, the image information
    // answers once the image is ready.
    TW_IMAGEINFO info{};
    const int64_t waitFrom = Now();
    while (ok && (recorder.count ? !recorder.XferReady()
                                 : s.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS)) {
        twhost::PumpOnce();
        if (Ms(Now() - waitFrom) > 60000) {
            std::fprintf(stderr, "no image became ready\n");
            ok = false;
        }
        Sleep(1);
    }
    if (ok && s.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
        std::fprintf(stderr, "no image information (condition %u)\n", s.Condition());
        ok = false;
    }
    const int64_t ready = Now();
    Transfer t;
    if (ok) {
        t = o.mech == TWSX_NATIVE ? NativeTransfer(s, info)
            : o.mech == TWSX_FILE ? FileTransfer(s, info, o.fileFormat)
                                  : MemoryTransfer(s, info);
        if (t.rc != TWRC_XFERDONE) {
            std::fprintf(stderr, "transfer ended with return code %u (condition %u)\n", t.rc, s.Condition());
            ok = false;
        }
    }
    const int64_t transferred = Now();
    TW_PENDINGXFERS pending{};
    s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    const int64_t to = Now();
    const int64_t simCounts = static_cast<int64_t>(sim.busyCounts());
    const int64_t insideCounts = g_insideSource;
    const uint32_t commands = sim.logCount();
    const MemoryUse after = MemoryNow();
    Stage stages[kStageCount];
    std::copy(std::begin(g_stages), std::end(g_stages), stages);

    if (pending.Count != 0) s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    const int64_t closeFrom = Now();
    s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    s.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id);
    const double closeMs = Ms(Now() - closeFrom);
    if (!ok) return 1;
    if (commands == 0) {
        std::fprintf(stderr, "the source sent no command to the simulator this program loaded\n");
        return 1;
    }

    const double wall = Ms(to - from);
    const double simMs = Ms(simCounts);
    const double sourceMs = Ms(insideCounts - simCounts);
    const double hostMs = wall - Ms(insideCounts);
    const double rate = static_cast<double>(t.bytes) / 1048576.0 / (wall / 1000.0);
    const auto share = [wall](double ms) { return 100.0 * ms / wall; };
    std::printf("%s %s, %u dpi, frame %.2f,%.2f,%.2f,%.2f in: %ld x %ld, %d bits per pixel\n", mechName, modeName,
                o.resolution, o.frame[0], o.frame[1], o.frame[2], o.frame[3], static_cast<long>(info.ImageWidth),
                static_cast<long>(info.ImageLength), info.BitsPerPixel);
    std::printf("  not timed: open %.0f ms, disable and close %.0f ms\n", openMs, closeMs);
    const bool sizeRight = o.mech == TWSX_FILE ? t.bytes > t.expected : t.bytes == t.expected;
    std::printf("  image bytes        %llu (%s)%s\n", static_cast<unsigned long long>(t.bytes),
                o.mech == TWSX_NATIVE ? "the DIB, header included"
                : o.mech == TWSX_FILE ? "the file, header included"
                                      : "sum of the strips",
                sizeRight ? "" : "  DOES NOT MATCH THE IMAGE INFORMATION");
    if (!sizeRight)
        std::printf("  expected           %llu%s\n", static_cast<unsigned long long>(t.expected),
                    o.mech == TWSX_FILE ? " and a header" : "");
    std::printf("  enable to ready    %9.1f ms\n", Ms(ready - from));
    std::printf("  transfer           %9.1f ms\n", Ms(transferred - ready));
    std::printf("  end of transfer    %9.1f ms\n", Ms(to - transferred));
    std::printf("  wall time          %9.1f ms, %.1f MB/s (MB = 2^20 bytes)\n", wall, rate);
    std::printf("  simulator          %9.1f ms %5.1f %%  (inside SPI_CALL and BUF_ADDR, %u commands)\n", simMs,
                share(simMs), commands);
    std::printf("  data source        %9.1f ms %5.1f %%  (inside DS_Entry, simulator excluded)\n", sourceMs,
                share(sourceMs));
    std::printf("  this program       %9.1f ms %5.1f %%  (outside DS_Entry)\n", hostMs, share(hostMs));
    double inCalls = 0;
    std::printf("  the data source's time by what it does:\n");
    for (const Stage& st : stages) {
        const double ms = Ms(st.counts);
        inCalls += ms;
        std::printf("    %-26s %9.1f ms  (%u calls)\n", st.name, ms, st.calls);
    }
    std::printf("    %-26s %9.1f ms\n", "own processing (the rest)", sourceMs - inCalls);
    const double waitMs = Ms(stages[kWaits].counts);
    const double workMs = sourceMs - waitMs;
    const double copyMs = MemcpyMs(t.bytes);
    const double ratio = copyMs > 0 ? workMs / copyMs : 0;
    std::printf("  data source less its waits %9.1f ms; one memcpy of the %llu delivered bytes %.1f ms: %.2f x memcpy\n",
                workMs, static_cast<unsigned long long>(t.bytes), copyMs, ratio);
    // What is left when the system's own calls (files, window messages) go too: the source's
    // work on the image.
    const double ownMs = workMs - Ms(stages[kFiles].counts) - Ms(stages[kMessages].counts);
    std::printf("  its work on the image (less files and window messages too) %.1f ms: %.2f x memcpy\n", ownMs,
                copyMs > 0 ? ownMs / copyMs : 0.0);
    const double freshMs = MemcpyIntoNewBlockMs(t.bytes);
    std::printf("  (the same memcpy into a newly allocated block, as a native bitmap is: %.1f ms, %.2f x)\n", freshMs,
                freshMs > 0 ? workMs / freshMs : 0.0);
    std::printf("  peak working set   %9.1f MB  (before the enable %.1f MB; now %.1f MB)\n", Mb(after.peakWorkingSet),
                Mb(before.peakWorkingSet), Mb(after.workingSet));
    std::printf("  peak pagefile use  %9.1f MB  (before the enable %.1f MB)\n", Mb(after.peakPagefile),
                Mb(before.peakPagefile));
    const Pacing pacing = PlannedPacing(o.pixelType, o.resolution, static_cast<uint32_t>(info.ImageLength));
    if (pacing.pacedLines != 0) {
        const double transferMs = Ms(transferred - ready);
        std::printf("  pacing, expected   %9llu ms  (%u paced lines x %u ms)\n",
                    static_cast<unsigned long long>(pacing.ExpectedMs()), pacing.pacedLines, pacing.waitMs);
        std::printf("  pacing, measured   %9.1f ms  (the transfer; %.2f ms a paced line)\n", transferMs,
                    transferMs / pacing.pacedLines);
        std::printf("PACED|%s|%s|%u|%u|%u|%llu|%.1f\n", mechName, modeName, o.resolution, pacing.pacedLines,
                    pacing.waitMs, static_cast<unsigned long long>(pacing.ExpectedMs()), transferMs);
    }
    std::printf("RESULT|%s|%s|%u|%llu|%.1f|%.1f|%.1f|%.1f|%.1f\n", mechName, modeName, o.resolution,
                static_cast<unsigned long long>(t.bytes), wall, rate, share(sourceMs), share(simMs), share(hostMs));
    std::printf("RATIO|%s|%s|%u|%llu|%.1f|%.1f|%.1f|%.1f|%.2f|%.1f|%.2f|%.1f|%.2f\n", mechName, modeName,
                o.resolution, static_cast<unsigned long long>(t.bytes), sourceMs, waitMs, workMs, copyMs, ratio, ownMs,
                copyMs > 0 ? ownMs / copyMs : 0.0, freshMs, freshMs > 0 ? workMs / freshMs : 0.0);
    std::printf("MEMORY|%s|%s|%u|%.2f,%.2f,%.2f,%.2f|%.1f|%.1f|%.1f|%.1f\n", mechName, modeName, o.resolution,
                o.frame[0], o.frame[1], o.frame[2], o.frame[3], Mb(before.peakWorkingSet), Mb(after.peakWorkingSet),
                Mb(before.peakPagefile), Mb(after.peakPagefile));
    return sizeRight ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool more = i + 1 < argc;
        if (a == L"--mech" && more) {
            const std::wstring m = argv[++i];
            if (m != L"memory" && m != L"native" && m != L"file") return Usage();
            o.mech = m == L"native" ? TWSX_NATIVE : m == L"file" ? TWSX_FILE : TWSX_MEMORY;
        } else if (a == L"--format" && more) {
            const std::wstring f = argv[++i];
            if (f != L"tiff" && f != L"bmp") return Usage();
            o.fileFormat = f == L"bmp" ? TWFF_BMP : TWFF_TIFF;
        } else if (a == L"--mode" && more) {
            const std::wstring m = argv[++i];
            if (m != L"colour" && m != L"grey" && m != L"lineart") return Usage();
            o.pixelType = m == L"grey" ? TWPT_GRAY : m == L"lineart" ? TWPT_BW : TWPT_RGB;
        } else if (a == L"--filter" && more) {
            o.filter = static_cast<int>(std::wcstoul(argv[++i], nullptr, 10));
            if (o.filter > 7) return Usage();
        } else if (a == L"--res" && more) {
            o.resolution = static_cast<TW_UINT16>(std::wcstoul(argv[++i], nullptr, 10));
        } else if (a == L"--frame" && more) {
            if (std::swscanf(argv[++i], L"%lf,%lf,%lf,%lf", &o.frame[0], &o.frame[1], &o.frame[2], &o.frame[3]) != 4)
                return Usage();
        } else {
            return Usage();
        }
    }
    Simulator sim;
    if (!LoadSimulator(sim)) return 1;
    HMODULE module = nullptr;
    g_sourceEntry = twhost::LoadSource(twhost::DefaultSourcePath(), module);
    int result = 1;
    if (g_sourceEntry != nullptr) {
        TimeStages(module);
        const ProfileFilter filter(o.filter);
        TW_IDENTITY host = twhost::HostIdentity("orbalux-bench");
        twhost::Session session{TimedEntry, &host};
        result = Run(session, sim, o);
        FreeLibrary(module);
    }
    FreeLibrary(sim.module);
    return result;
}
