#include "soak/resource_census.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/bench.h"
#include "transfer/import_hooks.h"

namespace soak {
namespace {

// Kernel handles are small multiples of four; Wine keeps them in one table per process and
// hands out the lowest free slot, so every handle this process holds lies below this bound
// unless it once held more than 16383 at a time.
constexpr uintptr_t kHandleProbeEnd = 4 * 16384;
// GDI handles carry their table index in the low word; an index alone names the live object.
constexpr uintptr_t kGdiIndexEnd = 0x10000;
// USER handles (windows, menus, cursors) are even values from 0x20 to 0xFFEF with a generation
// in the high word; the low word alone names the live object.
constexpr uintptr_t kUserFirst = 0x20, kUserLast = 0xFFEF;
// Blocks from here up are image-sized: buffers and caches that the last images sized.
constexpr DWORD kLargeBlock = 64 * 1024;

void ProbeHandles(Census& c) {
    for (uintptr_t v = 4; v < kHandleProbeEnd; v += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) c.handleValues.push_back(v);
    }
    c.handles = static_cast<uint32_t>(c.handleValues.size());
}

// The system's list of every handle of every process (information class 16).
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct HandleList {
    ULONG count;
    HandleEntry entry[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

uint32_t ListedHandles() {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return 0;
    static std::vector<uint8_t> buffer(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
            const DWORD pid = GetCurrentProcessId();
            uint32_t n = 0;
            for (ULONG i = 0; i < list->count; ++i) n += list->entry[i].ownerPid == pid;
            return n;
        }
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    return 0;
}

uint32_t CountGdiObjects() {
    uint32_t n = 0;
    for (uintptr_t i = 1; i < kGdiIndexEnd; ++i) n += GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0;
    return n;
}

uint32_t CountMenus() {
    uint32_t n = 0;
    for (uintptr_t v = kUserFirst; v <= kUserLast; v += 2) n += IsMenu(reinterpret_cast<HMENU>(v)) != 0;
    return n;
}

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
    ++*reinterpret_cast<uint32_t*>(counter);
    return TRUE;
}
// One window of this process and all its descendants (EnumChildWindows walks them all).
uint32_t WithDescendants(HWND window) {
    uint32_t n = 1;
    EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&n));
    return n;
}
// The system gives a thread its input method window ("IME") while the thread has a top-level
// window, and takes it away with the last one: it is not the program's.
bool Ours(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return false;
    wchar_t name[8] = {};
    return GetClassNameW(window, name, 8) == 0 || std::wstring(name) != L"IME";
}
BOOL CALLBACK CountTopLevel(HWND window, LPARAM counter) {
    if (Ours(window)) *reinterpret_cast<uint32_t*>(counter) += WithDescendants(window);
    return TRUE;
}
uint32_t CountWindows() {
    uint32_t n = 0;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&n));
    for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
        if (Ours(w)) n += WithDescendants(w);
    return n;
}

void CountCommitted(Census& c) {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    auto* at = static_cast<uint8_t*>(si.lpMinimumApplicationAddress);
    auto* const end = static_cast<uint8_t*>(si.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION m{};
    while (at < end && VirtualQuery(at, &m, sizeof m) == sizeof m) {
        if (m.State == MEM_COMMIT) (m.Type == MEM_PRIVATE ? c.committedPrivate : c.committedOther) += m.RegionSize;
        at = static_cast<uint8_t*>(m.BaseAddress) + m.RegionSize;
    }
}

void CountHeaps(Census& c) {
    static std::vector<HANDLE> heaps(256);
    DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n > heaps.size()) {
        heaps.resize(n + 16);
        n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    for (DWORD h = 0; h < n && h < heaps.size(); ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heaps[h], &e)) {
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                c.heapBytes += e.cbData;
                if (e.cbData < kLargeBlock) c.heapSmallBytes += e.cbData;
                ++c.heapBlocks;
            } else if ((e.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0) {
                c.heapFreeBytes += e.cbData;
            }
        }
        HeapUnlock(heaps[h]);
    }
}

void CountFiles(Census& c) {
    for (const std::wstring& dir : WatchedDirectories()) {
        WIN32_FIND_DATAW f{};
        const HANDLE find = FindFirstFileW((dir + L"*").c_str(), &f);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ++c.files;
            const uint64_t bytes = (uint64_t{f.nFileSizeHigh} << 32) | f.nFileSizeLow;
            c.fileBytes += bytes;
            c.fileNames.push_back(dir + f.cFileName + L" " + std::to_wstring(bytes));
        } while (FindNextFileW(find, &f));
        FindClose(find);
    }
}

}  // namespace

std::vector<std::wstring> WatchedDirectories() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> dirs{temp, bench::WindowsDir() + L"\\temp\\", bench::InstallDir()};
    for (std::wstring& d : dirs) CharLowerW(d.data());
    if (dirs[0] == dirs[1]) dirs.erase(dirs.begin());
    return dirs;
}

const std::vector<Figure>& Figures() {
    // Objects are counted exactly; a few may come once, late (the system opens its debug-output
    // mutex and directory at the first failure a test reports). Memory is judged by its floor:
    // between rounds the process holds image-sized blocks that the last images sized (caches of
    // the system and of the simulated scanner, up to a few MB), which come and go, so a census
    // can sit above the floor by up to their sum; a leak raises the floor itself. The blocks
    // below 64 KB and the count of blocks do not carry that noise and get tight allowances: a
    // block kept per scan, whatever its size, fails the count.
    static const std::vector<Figure> figures{
        {"handles", nullptr, &Census::handles, 4, false},
        {"listed handles", nullptr, &Census::listedHandles, 4, false},
        {"GDI objects", nullptr, &Census::gdiObjects, 0, false},
        {"windows", nullptr, &Census::windows, 0, false},
        {"menus", nullptr, &Census::menus, 0, false},
        {"committed private bytes", &Census::committedPrivate, nullptr, 8 << 20, true},
        {"committed private in use", &Census::committedInUse, nullptr, 4 << 20, true},
        {"committed mapped/image bytes", &Census::committedOther, nullptr, 0, false},
        {"heap bytes in use", &Census::heapBytes, nullptr, 4 << 20, true},
        {"heap bytes in small blocks", &Census::heapSmallBytes, nullptr, 64 * 1024, true},
        {"heap blocks in use", nullptr, &Census::heapBlocks, 16, true},
        {"global memory blocks", nullptr, &Census::globalBlocks, 0, false},
        {"files", nullptr, &Census::files, 0, false},
        {"file bytes", &Census::fileBytes, nullptr, 0, false},
    };
    return figures;
}

namespace {
Census CountAll() {
    Census c;
    CountHeaps(c);  // first, before anything below allocates
    c.handleValues.reserve(4096);
    ProbeHandles(c);
    c.listedHandles = ListedHandles();
    c.gdiObjects = CountGdiObjects();
    c.windows = CountWindows();
    c.menus = CountMenus();
    CountCommitted(c);
    c.committedInUse = c.committedPrivate - std::min(c.heapFreeBytes, c.committedPrivate);
    CountFiles(c);
    c.globalBlocks = static_cast<uint32_t>(hooks::LiveGlobalHandles());
    return c;
}

}  // namespace

Census TakeCensus() {
    // A first count makes what counting itself makes once (the counters' buffers, the system's
    // tables they read), so that no census sees it appear.
    static const bool primed = (CountAll(), true);
    (void)primed;
    return CountAll();
}

std::wstring DescribeHandle(uintptr_t value) {
    using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    struct Text {
        USHORT length, maximum;
        PWSTR buffer;
    };
    alignas(8) uint8_t buffer[2048] = {};
    std::wstring out;
    for (ULONG infoClass : {2u, 1u}) {  // the type's name, then the object's name
        ULONG needed = 0;
        if (query && query(reinterpret_cast<HANDLE>(value), infoClass, buffer, sizeof buffer - 2, &needed) == 0) {
            const auto* t = reinterpret_cast<const Text*>(buffer);
            if (t->buffer) out += std::wstring(t->buffer, t->length / 2) + L" ";
        }
    }
    if (out.rfind(L"Thread", 0) == 0) {
        DWORD code = 0;
        GetExitCodeThread(reinterpret_cast<HANDLE>(value), &code);
        using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
        static const auto queryThread = reinterpret_cast<QueryThread>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
        void* start = nullptr;
        if (queryThread) queryThread(reinterpret_cast<HANDLE>(value), 9, &start, sizeof start, nullptr);
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = L"?";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(start), &module))
            GetModuleFileNameW(module, name, MAX_PATH);
        out += (code == STILL_ACTIVE ? L"running, " : L"ended, ") + std::wstring(L"starting in ") + name;
    }
    return out;
}

std::string Describe(const Census& c) {
    std::string out;
    for (const Figure& f : Figures()) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %llu; ", f.name, static_cast<unsigned long long>(f.Of(c)));
        out += line;
    }
    return out;
}

}  // namespace soak
