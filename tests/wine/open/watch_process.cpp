/*
 * Runs a helper program as a separate process and turns its log into a list of the private window
 * messages it received. The constructor launches the helper and waits on a named event; Finish
 * posts WM_CLOSE to its window, waits for the process to end and only then parses the log. The
 * destructor goes through Finish as well, so a helper that was launched is ended before its
 * handles are closed and its log is deleted.
 */
#include "open/watch_process.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace open_bench {
namespace {

// Finish finds the window by this class and the process id, so the title may be empty or shared
// with another window.
constexpr wchar_t kWatchClass[] = L"OrbaluxWatchStandIn";
// Bounds for the start and the end of the other program; reached only when it hangs.
constexpr DWORD kStartLimitMs = 30000;
constexpr DWORD kEndLimitMs = 30000;

// Keeps the trailing separator so a file name can be appended: "C:\bench\tests.exe" gives
// "C:\bench\".
std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    const size_t slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

// Names of the log and the ready event, unique within this bench run.
std::wstring UniqueName(const wchar_t* stem) {
    // The process id keeps concurrent runs apart and the counter keeps calls apart: the first call
    // with "watch" in process 1234 gives "watch-1234-1".
    static uint32_t counter = 0;
    return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

std::wstring TempDirectory() {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    return dir;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM searchArg) {
    auto* search = reinterpret_cast<WindowSearch*>(searchArg);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::array<wchar_t, 64> className{};
    GetClassNameW(window, className.data(), static_cast<int>(className.size()));
    // The process id alone would also accept other top-level windows of the helper. TRUE continues
    // the enumeration, FALSE ends it at the match.
    if (process != search->process || std::wstring(className.data()) != kWatchClass) return TRUE;
    search->found = window;
    return FALSE;
}

// A log line "<ticks> <message> <wParam> <lParam>"; the "ready" and "end" lines carry a word.
std::vector<Received> ParseLog(const std::wstring& path, bool& endedOnClose) {
    std::vector<Received> received;
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t ticks = 0;
        std::string what;
        if (!(fields >> ticks >> what)) continue;
        if (what == "end") {
            std::string why;
            fields >> why;
            endedOnClose = why == "close";
            continue;
        }
        // Skips words such as "ready"; std::stoul would throw on them.
        if (what.empty() || what.find_first_not_of("0123456789") != std::string::npos) continue;
        const uint32_t message = static_cast<uint32_t>(std::stoul(what));
        if (message >= WM_USER) received.push_back({ticks, message});
    }
    return received;
}

}  // namespace

WatchProcess::WatchProcess(const std::wstring& title)
    : title_(title), logPath_(TempDirectory() + UniqueName(L"watch") + L".log") {
    const std::wstring readyName = UniqueName(L"OrbaluxWatchReady");
    // Created before the launch, so the name already exists when the helper starts.
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    if (ready == nullptr) return;
    const std::wstring program = ProgramDirectory() + L"watch.exe";
    std::wstring command = L"\"" + program + L"\" --title \"" + title + L"\" --log \"" + logPath_ +
                           L"\" --seconds 300 --ready " + readyName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets a mutable buffer.
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process_)) {
        // Waiting on the process too ends the wait at once if the helper exits early. Only index
        // 0, the ready event, counts as started.
        const std::array<HANDLE, 2> either{ready, process_.hProcess};
        started_ = WaitForMultipleObjects(2, either.data(), FALSE, kStartLimitMs) == WAIT_OBJECT_0;
    }
    CloseHandle(ready);
}

WatchProcess::~WatchProcess() {
    if (process_.hProcess != nullptr) {
        Finish();
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    DeleteFileW(logPath_.c_str());
}

const std::vector<Received>& WatchProcess::Finish() {
    if (finished_ || process_.hProcess == nullptr) return received_;
    finished_ = true;
    WindowSearch search{process_.dwProcessId, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, kEndLimitMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);  // only this run's own stand-in
        // TerminateProcess returns before the process is gone; this wait keeps the log from being
        // read too early.
        WaitForSingleObject(process_.hProcess, kEndLimitMs);
    }
    received_ = ParseLog(logPath_, endedOnClose_);
    return received_;
}

std::vector<uint32_t> Messages(const std::vector<Received>& received) {
    std::vector<uint32_t> messages;
    for (const Received& r : received) messages.push_back(r.message);
    return messages;
}

}  // namespace open_bench
