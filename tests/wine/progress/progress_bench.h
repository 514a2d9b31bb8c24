// What the progress tests share: pumping the thread's messages until something holds, a
// recorder of the progress messages the progress dialog receives, and the companion stand-in
// (companion.exe beside the test program) run as a program of its own.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/unix_shell.h"

namespace progress_bench {

inline std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Dispatches the thread's messages until `done` holds, waking on messages and on `news`, at
// most `boundMs` of real time (reached only when something hangs).
inline bool PumpUntil(const std::function<bool()>& done, HANDLE news = nullptr, DWORD boundMs = 30000) {
    return unixshell::PumpUntil(done, boundMs, nullptr, news);
}

struct ProgressMessage {
    uint32_t message;
    uintptr_t w;
    intptr_t l;
    bool operator==(const ProgressMessage&) const = default;
};

// Every 1127 to 1130 that a window of this thread receives, in order, while it lives.
class ProgressRecorder {
public:
    ProgressRecorder() {
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Record, nullptr, GetCurrentThreadId());
        current_ = this;
    }
    ~ProgressRecorder() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;
    const std::vector<ProgressMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }
    size_t count(uint32_t message, uintptr_t w) const {
        size_t n = 0;
        for (const auto& m : messages_) n += m.message == message && m.w == w;
        return n;
    }

private:
    static LRESULT CALLBACK Record(int code, WPARAM w, LPARAM l) {
        if (code == HC_ACTION && current_ != nullptr) {
            const auto* sent = reinterpret_cast<const CWPSTRUCT*>(l);
            if (sent->message >= 1127 && sent->message <= 1130)
                current_->messages_.push_back({sent->message, sent->wParam, sent->lParam});
        }
        return CallNextHookEx(nullptr, code, w, l);
    }
    static inline ProgressRecorder* current_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<ProgressMessage> messages_;
};

// The companion stand-in with a window titled `title`; orders go to it by message and its
// log is read back at any time.
class CompanionProcess {
public:
    static constexpr UINT kOrderPreview = WM_APP + 1;
    static constexpr UINT kOrderScan = WM_APP + 2;
    static constexpr UINT kOrderClose = WM_APP + 3;

    explicit CompanionProcess(const std::wstring& title) : title_(title) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter_);
        log_ = std::wstring(temp) + L"companion-" + unique + L".log";
        const std::wstring eventName = L"OrbaluxCompanionNews-" + unique;
        news_ = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
        const std::wstring program = ProgramDirectory() + L"companion.exe";
        std::wstring command = L"\"" + program + L"\" --title \"" + title + L"\" --log \"" + log_ +
                               L"\" --seconds 300 --ready " + eventName;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (news_ && CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &process_))
            started_ = PumpUntil([&] { return Has("ready"); }, news_);
    }
    ~CompanionProcess() {
        if (process_.hProcess) {
            if (const HWND w = Window()) PostMessageW(w, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (news_) CloseHandle(news_);
        DeleteFileW(log_.c_str());
    }
    CompanionProcess(const CompanionProcess&) = delete;
    CompanionProcess& operator=(const CompanionProcess&) = delete;

    bool started() const { return started_; }
    HWND Window() const { return FindWindowW(L"OrbaluxCompanionStandIn", title_.c_str()); }
    bool Order(UINT order, WPARAM w = 0) const { return PostMessageW(Window(), order, w, 0) != 0; }
    HANDLE news() const { return news_; }

    // The log's lines as written.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(std::filesystem::path(log_), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    bool Has(const std::string& line) const {
        for (const auto& l : Lines())
            if (l == line) return true;
        return false;
    }
    // The numbers of the messages received (the log's numeric lines), in order.
    std::vector<uint32_t> Received() const {
        std::vector<uint32_t> out;
        for (const auto& l : Lines()) {
            std::istringstream fields(l);
            uint32_t message = 0;
            if (fields >> message) out.push_back(message);
        }
        return out;
    }
    // Pumps until the log holds `line`.
    bool WaitFor(const std::string& line) const { return PumpUntil([&] { return Has(line); }, news_); }

private:
    static inline uint32_t counter_ = 0;
    std::wstring title_;
    std::wstring log_;
    HANDLE news_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

using unixshell::UnixPath;
inline bool Shell(const std::string& line) { return unixshell::RunShell(line); }

}  // namespace progress_bench
