// companion.exe: a stand-in for the companion program. One top-level window with the title
// given on the command line; it drives the data source's hidden window when told to and writes
// every private message it receives to a log file, one line per message as it arrives.
//
//   companion.exe --title TEXT --log PATH [--ready EVENT] [--seconds N]
//
// Orders (posted to its window by whoever started it):
//   WM_APP + 1          preview request (1091) to the hidden window
//   WM_APP + 2, wParam  scan request (1090) with wParam as the batch's number of images
//   WM_APP + 3          close request (1123)
// Log lines (decimal):
//   ready                         the window exists and can be found
//   <message> <wParam> <lParam>   every private message from WM_USER up to WM_APP
//   sent <message> <wParam>       an order carried out
//   lost <message>                an order while no hidden window exists
//   end close|timeout             the last line
// After each line the --ready event is set again, so that a starter can wait for news instead
// of guessing. Without arguments (as the data source itself starts UI.EXE) it ends at once.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"OrbaluxCompanionStandIn";
constexpr wchar_t kHiddenClass[] = L"HiddenWnd";
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr uint32_t kDefaultSeconds = 120;
constexpr uint32_t kMaxSeconds = 3600;
constexpr UINT kOrderPreview = WM_APP + 1;
constexpr UINT kOrderScan = WM_APP + 2;
constexpr UINT kOrderClose = WM_APP + 3;
constexpr UINT kPreviewRequest = 1091;
constexpr UINT kScanRequest = 1090;
constexpr UINT kCloseRequest = 1123;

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

class Log {
public:
    Log(const std::wstring& path, const std::wstring& event) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) file_.reset(h);
        if (!event.empty()) news_.reset(CreateEventW(nullptr, FALSE, FALSE, event.c_str()));
    }
    void line(const char* format, unsigned long a = 0, unsigned long b = 0, long c = 0) const {
        char buffer[128];
        const int n = std::snprintf(buffer, sizeof buffer - 2, format, a, b, c);
        if (n <= 0 || !file_) return;
        std::string text(buffer, static_cast<size_t>(n));
        text += "\r\n";
        DWORD written = 0;
        WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        if (news_) SetEvent(news_.get());
    }

private:
    UniqueHandle file_;
    UniqueHandle news_;
};

std::optional<Log> g_log;

// The data source's hidden window, in whichever process it lives.
void Order(UINT request, WPARAM w) {
    const HWND hidden = FindWindowW(kHiddenClass, kHiddenClass);
    if (hidden == nullptr) {
        g_log->line("lost %lu", request);
        return;
    }
    PostMessageW(hidden, request, w, 0);
    g_log->line("sent %lu %lu", request, static_cast<unsigned long>(w));
}

LRESULT CALLBACK CompanionProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case kOrderPreview: Order(kPreviewRequest, 0); return 0;
    case kOrderScan: Order(kScanRequest, w & 0xFFFF); return 0;
    case kOrderClose: Order(kCloseRequest, 0); return 0;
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
    if (message >= WM_USER && message < WM_APP) {
        g_log->line("%lu %lu %ld", message, static_cast<unsigned long>(w), static_cast<long>(l));
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

std::optional<uint32_t> Seconds(const wchar_t* text) {
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text, &end, 10);
    if (end == text || *end != L'\0' || value == 0 || value > kMaxSeconds) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<Options> ParseArguments(int count, wchar_t** argv) {
    Options options;
    for (int i = 1; i + 1 < count; i += 2) {
        const std::wstring name = argv[i];
        const wchar_t* value = argv[i + 1];
        if (name == L"--title") options.title = value;
        else if (name == L"--log") options.logPath = value;
        else if (name == L"--ready") options.readyEvent = value;
        else if (name == L"--seconds") {
            const auto seconds = Seconds(value);
            if (!seconds) return std::nullopt;
            options.seconds = *seconds;
        } else {
            return std::nullopt;
        }
    }
    if (count % 2 == 0 || options.title.empty() || options.logPath.empty()) return std::nullopt;
    return options;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &count), LocalFree);
    if (!argv) return 2;
    if (count == 1) return 0;  // started by the data source: the tests start their own
    const std::optional<Options> options = ParseArguments(count, argv.get());
    if (!options) return 2;
    g_log.emplace(options->logPath, options->readyEvent);

    WNDCLASSW wc{};
    wc.lpfnWndProc = CompanionProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 3;
    const HWND window = CreateWindowExW(0, kClassName, options->title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 160, 80, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 4;
    SetTimer(window, kLifetimeTimer, options->seconds * 1000, nullptr);

    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    g_log->line("ready");
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
