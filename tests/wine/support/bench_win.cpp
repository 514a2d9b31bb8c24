#include "support/bench.h"

#include <cstring>
#include <cwchar>

#include "protocol/entry.h"
#include "shared/clock.h"
#include "shared/message_box.h"

namespace bench {
namespace {
uint32_t g_now = 1000;
uint32_t g_step = 1;
uint32_t g_counterStep = 1;
// Rounds down to a multiple of the counter step: with g_now 1010 and a step of 16 it returns 1008,
// while VirtualClock::Now still gives 1010.
uint32_t ClockNow() { return g_now - g_now % g_counterStep; }
void ClockStep() {
    g_now += g_step;
    ++VirtualClock::pauses;
}

std::vector<BoxRecord> g_boxes;
std::vector<int> g_answers;
int RecordBox(void* owner, const wchar_t* text, const wchar_t* title, uint32_t flags) {
    // Null text or title is stored as an empty string, since a std::wstring cannot be built from a
    // null pointer.
    g_boxes.push_back({static_cast<HWND>(owner), text ? text : L"", title ? title : L"", flags});
    if (g_answers.empty()) return IDOK;
    const int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

// The data source finds its source manager at run time, as a host's process would have it:
// the stand-in beside the test program is loaded as that manager.
// A box that no test answers would wait for a person and hang the run: it is reported and
// answered "No" instead.
int StrayBox(void*, const wchar_t* text, const wchar_t* title, uint32_t) {
    std::fwprintf(stderr, L"[bench] unanswered message box \"%ls\": %ls\n", title ? title : L"", text ? text : L"");
    return IDNO;
}
// The constructor of the one global instance binds StrayBox during static initialisation, before
// main runs.
struct StrayBoxGuard {
    StrayBoxGuard() { BindMessageBox(StrayBox); }
} g_strayBoxGuard;

// Looks for an already loaded module first, so repeated calls do not raise the loader's reference
// count.
HMODULE StandIn() {
    const HMODULE loaded = GetModuleHandleW(L"TWAIN_32.DLL");
    return loaded ? loaded : LoadLibraryW(L"TWAIN_32.DLL");
}
}  // namespace

uint32_t VirtualClock::pauses = 0;

void VirtualClock::Install(uint32_t start, uint32_t step, uint32_t counterStep) {
    g_now = start;
    g_step = step;
    // ClockNow takes the remainder by this value, so zero becomes 1.
    g_counterStep = counterStep == 0 ? 1 : counterStep;
    pauses = 0;
    BindClock({ClockNow, ClockStep});
}
uint32_t VirtualClock::Now() { return g_now; }
void VirtualClock::Set(uint32_t now) { g_now = now; }

// The record is shared, so constructing another recorder empties the boxes and pending answers of
// an earlier one.
MessageBoxRecorder::MessageBoxRecorder() {
    g_boxes.clear();
    g_answers.clear();
    BindMessageBox(RecordBox);
}
MessageBoxRecorder::~MessageBoxRecorder() { GuardAgainstStrayBoxes(); }

void GuardAgainstStrayBoxes() { BindMessageBox(StrayBox); }
const std::vector<BoxRecord>& MessageBoxRecorder::boxes() const { return g_boxes; }
void MessageBoxRecorder::answerWith(std::vector<int> answers) { g_answers = std::move(answers); }

bool StandInLoaded() {
    const HMODULE module = StandIn();
    return module != nullptr && GetProcAddress(module, "DsmStandIn_Count") != nullptr;
}

// Returns an empty list when the module or either export cannot be found, so an empty result alone
// does not prove that no call was made.
std::vector<DsmCall> DsmCalls() {
    std::vector<DsmCall> calls;
    const HMODULE module = StandIn();
    if (module == nullptr) return calls;
    const auto count = reinterpret_cast<DsmCountFn>(GetProcAddress(module, "DsmStandIn_Count"));
    const auto get = reinterpret_cast<DsmGetFn>(GetProcAddress(module, "DsmStandIn_Get"));
    if (count == nullptr || get == nullptr) return calls;
    for (uint32_t i = 0, n = count(); i < n; ++i) {
        DsmCall call{};
        if (get(i, &call)) calls.push_back(call);
    }
    return calls;
}

void ClearDsmCalls() {
    const HMODULE module = StandIn();
    if (module == nullptr) return;
    if (const auto clear = reinterpret_cast<DsmClearFn>(GetProcAddress(module, "DsmStandIn_Clear"))) clear();
}

TW_IDENTITY HostIdentity(uint32_t id, const char* productName, const char* family) {
    TW_IDENTITY identity{};
    identity.Id = id;
    identity.Version.MajorNum = 1;
    identity.ProtocolMajor = 1;
    identity.ProtocolMinor = 9;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    // The structure starts zeroed and each copy stops one byte short of its field, so long names
    // are cut and stay terminated.
    std::strncpy(identity.Manufacturer, "Test Bench", sizeof identity.Manufacturer - 1);
    std::strncpy(identity.ProductFamily, family, sizeof identity.ProductFamily - 1);
    std::strncpy(identity.ProductName, productName, sizeof identity.ProductName - 1);
    return identity;
}

void AttachFreshModule() { AttachModule(GetModuleHandleW(nullptr)); }

std::wstring WindowsDir() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return windows;
}

std::wstring InstallDir() { return WindowsDir() + L"\\TWAIN_32\\ORBALUX\\"; }

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty content skips WriteFile; written stays 0, equals the size, and the result is true with
    // CREATE_ALWAYS having left an empty file.
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

void SetProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    WriteProfileStringW(section, key, value);
}

std::wstring GetProfile(const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[1024] = {};
    // A missing key and an empty value both give an empty string; longer values are cut to 1023
    // characters.
    GetProfileStringW(section, key, L"", buffer, 1024);
    return buffer;
}

}  // namespace bench
