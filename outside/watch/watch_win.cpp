// watch.exe: one top-level window with the title given on the command line, which writes
// every private message it receives to a log file, one line per message as it arrives.
//
//   watch.exe --title TEXT [--log PATH] [--seconds N] [--ready EVENT]
//
// Log lines (GetTickCount first, decimal):
//   <ticks> ready                         the window exists and can be found
//   <ticks> <message> <wParam> <lParam>   WM_CLOSE and every message from WM_USER up to the
//                                         registered range (0xC000)
//   <ticks> end close|timeout             the last line
// --ready names an event (created if needed) that is set once the window exists, so that a
// starter can wait for it instead of guessing. The program ends on WM_CLOSE or after N
// seconds (default 120), whichever comes first.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"OrbaluxWatchStandIn";
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr uint32_t kDefaultSeconds = 120;
constexpr uint32_t kMaxSeconds = 3600;
constexpr UINT kRegisteredMessages = 0xC000;

struct Options {
    std::wstring title;
    std::wstring logPath;
    std::wstring readyEvent;
    uint32_t seconds = kDefaultSeconds;
};

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Written through the file handle itself, so that every line is in the file as soon as the
// message has been handled.
class Log {
public:
    explicit Log(const std::wstring& path) {
        if (path.empty()) return;
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) file_.reset(h);
    }
    void line(const char* text) const {
        if (!file_) return;
        char buffer[128];
        const int n = std::snprintf(buffer, sizeof buffer, "%lu %s\r\n", static_cast<unsigned long>(GetTickCount()), text);
        if (n <= 0) return;
        DWORD written = 0;
        WriteFile(file_.get(), buffer, static_cast<DWORD>(n), &written, nullptr);
    }
    void message(UINT message, WPARAM w, LPARAM l) const {
        char text[64];
        std::snprintf(text, sizeof text, "%u %lu %ld", message, static_cast<unsigned long>(w), static_cast<long>(l));
        line(text);
    }

private:
    UniqueHandle file_;
};

std::optional<Log> g_log;

bool Recorded(UINT message) { return message == WM_CLOSE || (message >= WM_USER && message < kRegisteredMessages); }

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (Recorded(message)) g_log->message(message, w, l);
    switch (message) {
    case WM_CLOSE:
        g_log->line("end close");
        DestroyWindow(window);
        return 0;
    case WM_TIMER:
        if (w != kLifetimeTimer) break;
        g_log->line("end timeout");
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kLifetimeTimer);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    // Private messages are answered with 0, whatever the system would make of them.
    return message >= WM_USER ? 0 : DefWindowProcW(window, message, w, l);
}

std::optional<uint32_t> Seconds(const wchar_t* text) {
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text, &end, 10);
    if (end == text || *end != L'\0' || value == 0 || value > kMaxSeconds) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<Options> ParseArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &count), LocalFree);
    if (!argv) return std::nullopt;
    Options options;
    bool titled = false;
    for (int i = 1; i + 1 < count; i += 2) {
        const std::wstring name = argv.get()[i];
        const wchar_t* value = argv.get()[i + 1];
        if (name == L"--title") {
            options.title = value;
            titled = true;
        } else if (name == L"--log") {
            options.logPath = value;
        } else if (name == L"--ready") {
            options.readyEvent = value;
        } else if (name == L"--seconds") {
            const auto seconds = Seconds(value);
            if (!seconds) return std::nullopt;
            options.seconds = *seconds;
        } else {
            return std::nullopt;
        }
    }
    if (count % 2 == 0 || !titled) return std::nullopt;  // a name without its value
    return options;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::optional<Options> options = ParseArguments();
    if (!options) return 2;
    g_log.emplace(options->logPath);

    WNDCLASSW wc{};
    wc.lpfnWndProc = WatchProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 3;
    // Never shown: a hidden top-level window is found by its title all the same.
    const HWND window = CreateWindowExW(0, kClassName, options->title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 160, 80, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 4;
    SetTimer(window, kLifetimeTimer, options->seconds * 1000, nullptr);

    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    g_log->line("ready");
    if (!options->readyEvent.empty()) {
        const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, options->readyEvent.c_str()));
        if (ready) SetEvent(ready.get());
    }
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
