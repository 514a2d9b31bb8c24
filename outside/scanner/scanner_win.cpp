// ORBALUX.IOB: the Windows module around the simulated scanner. It keeps one scanner,
// reads SCANSIM.INI beside itself on first use, resolves the caller's 32-bit addresses,
// writes the command log file, paces reads at the configured transfer rate and adds up the
// time spent inside SPI_CALL and BUF_ADDR.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scanner_sim.h"

namespace {

// Set in DllMain. While it is null, GetModuleFileNameW would name the host program, and
// ModuleDirectory would return that program's folder.
HMODULE g_module = nullptr;
// Set at the end of Configure, so a SIM_Configure call made before the first command keeps
// EnsureLoaded from reading the INI over it.
bool g_loaded = false;
sim::ScannerState g_scanner;
std::wstring g_logPath;
// Null selects GetTickCount. Configure leaves it alone, so an installed clock outlives a reset.
uint32_t(__stdcall* g_tickSource)() = nullptr;
uint64_t g_busyCounts = 0;  // QueryPerformanceCounter counts inside SPI_CALL and BUF_ADDR

// Adds the time from its construction to its end to g_busyCounts.
class BusyTimer {
public:
    BusyTimer() { QueryPerformanceCounter(&from_); }
    // Runs after the return value is computed, so the whole body counts, the Sleep in SPI_CALL
    // included. On a first call Configure zeroes the sum midway, then this adds the full call,
    // loading included.
    ~BusyTimer() {
        LARGE_INTEGER to;
        QueryPerformanceCounter(&to);
        g_busyCounts += static_cast<uint64_t>(to.QuadPart - from_.QuadPart);
    }
    // A copy would add the same interval a second time.
    BusyTimer(const BusyTimer&) = delete;
    BusyTimer& operator=(const BusyTimer&) = delete;

private:
    LARGE_INTEGER from_;
};

std::wstring ModuleDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A path too long for the buffer returns MAX_PATH and a failure returns 0; both end as an
    // empty string, and file names are then relative to the current directory.
    std::wstring p(path, n < MAX_PATH ? n : 0);
    const size_t slash = p.find_last_of(L"\\/");
    // Keeps the trailing slash so that callers can append a file name directly.
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

std::wstring Widen(const std::string& s) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (s.empty()) return {};
    // The first call only measures. The length is passed explicitly, so n counts no terminator.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

bool IsAbsolute(const std::wstring& p) {
    // A drive letter with colon, or a leading slash, which also covers \\server\share paths.
    return (p.size() > 1 && p[1] == L':') || (!p.empty() && (p[0] == L'\\' || p[0] == L'/'));
}

// Whole file, or empty when it cannot be read (files above 256 MB are not read).
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    std::vector<uint8_t> data;
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    const DWORD size = GetFileSize(f, nullptr);
    if (size != INVALID_FILE_SIZE && size <= 256u * 1024 * 1024) {
        data.resize(size);
        DWORD got = 0;
        // A short read counts as a failure, so callers never see part of a file.
        if (!ReadFile(f, data.data(), size, &got, nullptr) || got != size) data.clear();
    }
    CloseHandle(f);
    return data;
}

// Walks the range one VirtualQuery region at a time, and all of them must be writable. For 0x300
// bytes at 0x1F00 with a region ending at 0x2000, the second query starts at 0x2000 and must reach
// 0x2200. Zero bytes pass without a query.
bool WritableRange(const void* p, uint32_t bytes) {
    auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + bytes;
    // The sum wrapped past the top of the address space.
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &mbi, sizeof mbi) || mbi.State != MEM_COMMIT)
            return false;
        constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        // Touching a guard page raises an exception, so it counts as not writable even with write
        // access.
        if (!(mbi.Protect & kWritable) || (mbi.Protect & PAGE_GUARD)) return false;
        at = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    }
    return true;
}

// Turns an address from a command block into a pointer, or null when it is 0 or any part of the
// range is not writable. Callers must pass the full length they will touch.
uint8_t* ResolveAddress(void*, uint32_t address, uint32_t bytes) {
    auto* p = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    return address != 0 && WritableRange(p, bytes) ? p : nullptr;
}

uint32_t ReadClock(void*) { return g_tickSource ? g_tickSource() : GetTickCount(); }

void AppendLogLine(void*, const char* line) {
    if (g_logPath.empty()) return;
    // Append access without general write access puts each write at the end of the file, so
    // earlier text stays. The file is opened and closed for each line, and sharing lets others
    // read it meanwhile.
    const HANDLE f = CreateFileW(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    const std::string text = std::string(line) + "\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

// Applies a configuration text: 1 when it parsed cleanly and its bed picture (if any) loaded.
int Configure(const std::string& text) {
    sim::SimConfig config;
    int ok = sim::ParseConfig(text, config);
    sim::BedImage image;
    if (!config.bedImage.empty()) {
        std::wstring path = Widen(config.bedImage);
        if (!IsAbsolute(path)) path = ModuleDirectory() + path;
        const auto file = ReadWholeFile(path);
        // A picture that fails to load only turns the result to 0; the rest of the configuration
        // still takes effect.
        if (!sim::ParseBmp24(file.data(), file.size(), image)) ok = 0;
    }
    // Rebuilt on each configuration; without a LogFile it becomes empty, which turns AppendLogLine
    // off.
    g_logPath = Widen(config.logFile);
    if (!g_logPath.empty() && !IsAbsolute(g_logPath)) g_logPath = ModuleDirectory() + g_logPath;
    g_scanner.env.memory = {ResolveAddress, nullptr};
    g_scanner.env.now = ReadClock;
    g_scanner.env.logSink = AppendLogLine;
    sim::ResetScanner(g_scanner, config, std::move(image));
    g_busyCounts = 0;
    // Set even when ok is 0, so a faulty INI is not read again on every call.
    g_loaded = true;
    return ok;
}

int ConfigureFromFile() {
    // A missing file reads as empty text, which gives the defaults and a result of 1.
    const auto data = ReadWholeFile(ModuleDirectory() + L"SCANSIM.INI");
    return Configure(std::string(data.begin(), data.end()));
}

void EnsureLoaded() {
    if (!g_loaded) ConfigureFromFile();
}

}  // namespace

extern "C" {

// Runs under the loader lock, so it only stores the handle; the file work waits for EnsureLoaded.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

uint32_t __stdcall ADDR_CHK() {
    EnsureLoaded();
    return 1;
}

uint32_t __stdcall SPI_CALL(void* block, uint32_t handle, uint32_t command) {
    const BusyTimer timer;
    EnsureLoaded();
    const uint16_t status = sim::ExecuteCommand(g_scanner, static_cast<uint8_t*>(block), handle, command);
    // Only a read is paced. The delay is cleared after the wait so that it is paid once.
    if (command == sim::kCmdRead && g_scanner.transferDelayMs) {
        Sleep(g_scanner.transferDelayMs);
        g_scanner.transferDelayMs = 0;
    }
    return status;
}

uint16_t __stdcall BUF_ADDR(void* buffer, uint32_t size, void* table, uint32_t lineBytes) {
    const BusyTimer timer;
    EnsureLoaded();
    // The table is checked at its full 256 * 20 = 5120 bytes, however many entries the call fills.
    // One that fails is passed on as null.
    if (table && !WritableRange(table, sim::kMaxSegmentEntries * sim::off::kSegEntryBytes)) table = nullptr;
    return sim::DescribeBuffer(g_scanner, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)), size,
                               static_cast<uint8_t*>(table), lineBytes);
}

int __stdcall SIM_Reset() { return ConfigureFromFile(); }

// Replaces the whole configuration rather than merging into it; null means all defaults.
int __stdcall SIM_Configure(const char* iniText) {
    return Configure(iniText ? std::string(iniText) : std::string());
}

uint32_t __stdcall SIM_LogCount() {
    EnsureLoaded();
    return static_cast<uint32_t>(g_scanner.log.size());
}

int __stdcall SIM_LogRecord(uint32_t index, sim::LogRecord* out) {
    EnsureLoaded();
    if (!out || index >= g_scanner.log.size()) return 0;
    *out = g_scanner.log[index];
    return 1;
}

// Copies the text of record `index` (terminated, cut to size - 1); returns its full length.
uint32_t __stdcall SIM_LogLine(uint32_t index, char* text, uint32_t size) {
    EnsureLoaded();
    if (index >= g_scanner.log.size()) return 0;
    const std::string line = sim::FormatLogRecord(g_scanner.log[index]);
    // A null text just asks for the length, and the size test keeps size - 1 from wrapping. A
    // 50-character line with size 20 copies 19 characters, ends at text[19] and returns 50.
    if (text && size) {
        const size_t n = line.size() < size - 1 ? line.size() : size - 1;
        std::memcpy(text, line.data(), n);
        text[n] = '\0';
    }
    return static_cast<uint32_t>(line.size());
}

// Clears the observations only; configuration and pages left stay as they are.
void __stdcall SIM_LogClear() {
    EnsureLoaded();
    g_scanner.log.clear();
    g_scanner.logDropped = 0;
    g_busyCounts = 0;
}

// QueryPerformanceCounter counts spent inside SPI_CALL and BUF_ADDR since the last reset or
// SIM_LogClear, pacing at the transfer rate included.
uint64_t __stdcall SIM_BusyCounts() { return g_busyCounts; }

// Null goes back to GetTickCount.
void __stdcall SIM_SetTickSource(uint32_t(__stdcall* now)()) { g_tickSource = now; }

uint32_t __stdcall SIM_PagesLeft() {
    EnsureLoaded();
    return g_scanner.pagesLeft;
}

}  // extern "C"
