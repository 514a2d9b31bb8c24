// orbalux-host: a command-line TWAIN host. It loads the installed data source as a host
// does and talks to it through DS_Entry.
//   orbalux-host [--source PATH]     prints the source's identity
//   ... --scan [options]             negotiates, scans and writes the image (see --help)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "dsm_standin.h"
#include "shared/twain.h"
#include "twain_host.h"

namespace {
using twhost::DefaultSourcePath;
using twhost::PumpOnce;
using twhost::Session;
using twhost::SetOneValue;

// Returns 2, which wmain passes on as the exit status. It is reached before the source is loaded,
// so nothing has to be released.
int Usage() {
    std::fwprintf(stderr,
                  L"usage: orbalux-host [--source PATH] [--scan [--mech native|memory|file] [--mode bw|grey|colour]\n"
                  L"                    [--res DPI] [--format tiff|bmp] [--frame L,T,R,B] [--ui [--ui-timeout S]] [--out NAME]]\n");
    return 2;
}

// ---- Scanning ----

struct ScanOptions {
    // Scan compares this with "native" and "file"; other text, misspellings included, ends up as
    // memory transfer.
    std::wstring mech = L"memory";  // native | memory | file
    TW_UINT16 pixelType = TWPT_RGB;
    TW_UINT16 resolution = 150;
    TW_UINT16 fileFormat = TWFF_TIFF;
    // The same order as the --frame option. The default asks for 2 x 2 inches, which at 150 dpi
    // comes to 300 x 300 pixels.
    double frame[4] = {0, 0, 2, 2};  // left, top, right, bottom in inches
    bool showUi = false;
    uint32_t uiTimeoutSeconds = 0;  // with the window: close the source after this long (0: never)
    std::string out = "scan";
};

// Stores the low `width` bytes of `v`, lowest first, whatever the machine's own byte order; 1078
// (0x436) with width 4 becomes 36 04 00 00. The caller must have sized the vector to hold at +
// width bytes.
void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP of the host's own from top-down rows in the source's strip format.
bool WriteBmp(const std::string& path, const std::vector<uint8_t>& rows, uint32_t bytesPerRow, uint32_t width,
              uint32_t height, int bits) {
    // The palette size fixes where the pixels start: 54 for 24 bits, 54 + 4 * 256 = 1078 for 8
    // bits, and 54 + 4 * 2 = 62 for two-level images.
    const uint32_t palette = bits == 24 ? 0 : (bits == 8 ? 256 : 2);
    // BMP rows are padded to a multiple of four bytes, so a row of 903 bytes takes 904. The buffer
    // starts zeroed, which leaves the padding zero.
    const uint32_t rowBytes = (bytesPerRow + 3) / 4 * 4;
    const uint32_t off = 54 + 4 * palette;
    std::vector<uint8_t> f(off + size_t{rowBytes} * height, 0);
    f[0] = 'B';
    f[1] = 'M';
    PutLE(f, 2, static_cast<uint32_t>(f.size()), 4);
    PutLE(f, 10, off, 4);
    PutLE(f, 14, 40, 4);
    PutLE(f, 18, width, 4);
    // A positive height declares a bottom-up BMP, so the copy below has to reverse the row order.
    PutLE(f, 22, height, 4);
    PutLE(f, 26, 1, 2);
    PutLE(f, 28, bits, 2);
    PutLE(f, 46, palette, 4);
    // Equal blue, green and red make the entries greys: 0 and 255 for two levels, 0 to 255 for
    // 256. The fourth byte of an entry is reserved and stays 0.
    for (uint32_t i = 0; i < palette; ++i) {
        const uint8_t v = static_cast<uint8_t>(palette == 2 ? i * 255 : i);
        f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = v;
    }
    // The second condition stops at the last complete source row, so short data leaves the
    // remaining rows zero instead of reading past the end of `rows`.
    for (uint32_t y = 0; y < height && size_t{y + 1} * bytesPerRow <= rows.size(); ++y) {
        // Source row 0 lands in the last row of the file; with 300 rows, y = 0 goes to row 299.
        uint8_t* dst = f.data() + off + size_t{height - 1 - y} * rowBytes;
        const uint8_t* src = rows.data() + size_t{y} * bytesPerRow;
        // For 24 bits the index mirrors the bytes within a pixel, turning RGB into BMP's BGR: x =
        // 3, 4, 5 read source bytes 5, 4, 3. Other depths are copied unchanged.
        for (uint32_t x = 0; x < bytesPerRow; ++x)
            dst[x] = bits == 24 ? src[x / 3 * 3 + 2 - x % 3] : src[x];
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may only reach the disk at that point.
    return std::fclose(out) == 0 && ok;
}

// Fetches the ready image by the negotiated mechanism, writes `path` and ends the transfer with
// DAT_PENDINGXFERS. The exit status: 0 written, 3 cancelled, 1 failed.
int TransferImage(Session& s, TW_UINT16 mech, const std::string& path) {
    // Besides proving that an image is ready, this supplies the width and depth for the BMP header
    // and the length for the progress display.
    TW_IMAGEINFO info{};
    if (s.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
        std::fprintf(stderr, "no image information (condition %u)\n", s.Condition());
        return 1;
    }
    int result = 0;
    const DWORD started = GetTickCount();
    uint64_t bytes = 0;
    std::printf("Image: %ld x %ld, %d bits per pixel, %d dpi\n", static_cast<long>(info.ImageWidth),
                static_cast<long>(info.ImageLength), info.BitsPerPixel, info.XResolution.Whole);
    TW_UINT16 rc = TWRC_FAILURE;
    if (mech == TWSX_NATIVE) {
        // In a native transfer the source hands over a global memory block holding a DIB. The
        // block then belongs to the host, which has to unlock and free it once the contents are
        // copied.
        TW_UINT32 handle = 0;
        rc = s.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        if (rc == TWRC_XFERDONE && handle) {
            const HGLOBAL h = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
            auto* p = static_cast<uint8_t*>(GlobalLock(h));
            const SIZE_T size = GlobalSize(h);
            // Offset 32 of the DIB's header is its count of palette colours. It is needed to work
            // out the pixel offset in the file: 256 colours give 14 + 40 + 1024 = 1078.
            const uint32_t palette = *reinterpret_cast<uint32_t*>(p + 32);
            // A DIB in memory lacks the 14-byte file header, so room for it is left in front and
            // the block is copied in behind it unchanged.
            std::vector<uint8_t> file(14 + size, 0);
            file[0] = 'B';
            file[1] = 'M';
            PutLE(file, 2, static_cast<uint32_t>(file.size()), 4);
            PutLE(file, 10, 14 + 40 + 4 * palette, 4);
            std::memcpy(file.data() + 14, p, size);
            GlobalUnlock(h);
            GlobalFree(h);
            FILE* out = std::fopen(path.c_str(), "wb");
            if (out) {
                std::fwrite(file.data(), 1, file.size(), out);
                std::fclose(out);
            }
            bytes = size;
        }
    } else if (mech == TWSX_MEMORY) {
        TW_SETUPMEMXFER setup{};
        s.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        // A preferred size of zero, which also remains if the call fills nothing in, falls back to
        // 64 KB. The buffer below is never smaller than that, even when the source prefers less.
        const uint32_t length = setup.Preferred ? setup.Preferred : 65536;
        std::vector<uint8_t> strip(std::max<uint32_t>(length, 65536)), image;
        uint32_t bytesPerRow = 0;
        // The callback gathers the strips into `image` because `strip` is only a transfer buffer.
        // Both it and `strip` are used by reference, so they must stay alive until FetchStrips
        // returns.
        rc = twhost::FetchStrips(s, strip, [&](const TW_IMAGEMEMXFER& mx) {
            // A strip that reports no row size keeps the value of an earlier one; without this,
            // one zero at the end would prevent the file from being written.
            bytesPerRow = mx.BytesPerRow ? mx.BytesPerRow : bytesPerRow;
            // Strips are joined in the order of arrival, and only the bytes reported as written
            // are taken, not the whole buffer.
            image.insert(image.end(), strip.begin(), strip.begin() + mx.BytesWritten);
            // Progress is printed only when a strip crosses a multiple of 64 rows: offset 60 with
            // 10 rows does (0 to 1), offset 10 with 10 rows does not. A length of zero or less
            // gives no percentage and so no division by it.
            if (info.ImageLength > 0 && (mx.YOffset / 64) != ((mx.YOffset + mx.Rows) / 64))
                std::fprintf(stderr, "\r%3ld %%", static_cast<long>(100.0 * (mx.YOffset + mx.Rows) / info.ImageLength));
        });
        std::fprintf(stderr, "\r");
        bytes = image.size();
        // The height comes from the data received, not from the announced length, so the header
        // agrees with the rows present: 270000 bytes at 900 per row make 300 rows.
        if (rc == TWRC_XFERDONE && bytesPerRow)
            WriteBmp(path, image, bytesPerRow, static_cast<uint32_t>(info.ImageWidth),
                     static_cast<uint32_t>(image.size() / bytesPerRow), info.BitsPerPixel);
    } else {
        // Here the source writes the file itself, under the name and format that Scan gave it with
        // DAT_SETUPFILEXFER. `bytes` stays 0, so no rate is printed for this mechanism.
        rc = s.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    // Unsigned subtraction keeps the interval right even if the tick counter wraps around in
    // between.
    const DWORD took = GetTickCount() - started;
    if (rc == TWRC_XFERDONE) {
        std::printf("Wrote %s in %lu ms", path.c_str(), static_cast<unsigned long>(took));
        // The rate needs a nonzero time, and a quick transfer can measure 0 ms. As an example,
        // 5242880 bytes in 2000 ms print as 2.5 MB/s.
        if (bytes && took) std::printf(" (%.1f MB/s)", bytes / 1048576.0 / (took / 1000.0));
        std::printf("\n");
    } else if (rc == TWRC_CANCEL) {
        std::printf("Cancelled.\n");
        result = 3;
    } else {
        std::fprintf(stderr, "transfer failed (condition %u)\n", s.Condition());
        result = 1;
    }
    // Runs after cancelled and failed transfers as well, so that the source can leave its transfer
    // state before Scan disables it.
    TW_PENDINGXFERS pending{};
    s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    // This host takes one image per run; MSG_RESET discards whatever the source still holds.
    if (pending.Count != 0) s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    return result;
}

// Without its window the source plans the scan at once and tells its manager when the image is
// ready; this host asks for the image information until the source answers it.
bool WaitWithoutWindow(Session& s) {
    // The contents are not used here, only the success of the call; TransferImage asks for the
    // information again.
    TW_IMAGEINFO info{};
    const DWORD waitFrom = GetTickCount();
    while (s.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
        PumpOnce();
        // The limit is ten minutes and is tested only after a failed request, so the source is
        // asked at least once.
        if (GetTickCount() - waitFrom > 600000) {
            std::fprintf(stderr, "no image became ready\n");
            return false;
        }
        Sleep(10);
    }
    return true;
}

// ---- The host with the source's window ----

constexpr int kExitClosedWithoutImage = 4;
constexpr UINT_PTR kTimerWatch = 1;
// The timer's messages wake the blocking GetMessageW about ten times a second, so the manager's
// notices and the timeout are looked at even when the user does nothing.
constexpr UINT kWatchPeriodMs = 100;
constexpr wchar_t kHostClass[] = L"OrbaluxHostWindow";
constexpr wchar_t kHostTitle[] = L"orbalux-host";

// Closing the host window leads to WM_DESTROY, and the quit message makes GetMessageW return 0.
// RunWindowLoop then ends with MSG_NULL, which Scan treats as closed without an image.
LRESULT CALLBACK HostWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
}

// The host's own small top-level window: the parent the source is enabled with.
HWND CreateHostWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kHostClass;
    // The result is not tested here: without a registered class CreateWindowW returns null, and
    // Scan reports that.
    RegisterClassW(&wc);
    const HWND w = CreateWindowW(kHostClass, kHostTitle, WS_OVERLAPPEDWINDOW, 0, 0, 240, 120, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    // Shown without being activated, so the window does not take the focus from the one in use.
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

// What the source tells its manager (DSM_Entry with DAT_NULL): read back from the test source
// manager, which records every call; a real manager would call the host back instead.
class ManagerNotices {
public:
    ManagerNotices() {
        // Only finds a manager that is already loaded and takes no reference to it. If there is
        // none, or it lacks these exports, the pointers stay null and Next reports nothing.
        if (const HMODULE dsm = GetModuleHandleW(L"TWAIN_32.DLL")) {
            count_ = twhost::Export<DsmCountFn>(dsm, "DsmStandIn_Count");
            get_ = twhost::Export<DsmGetFn>(dsm, "DsmStandIn_Get");
        }
        // Starting at the present count skips calls recorded earlier, so an old notice cannot be
        // taken for one from this scan.
        if (count_) seen_ = count_();
    }
    // The newest MSG_XFERREADY or MSG_CLOSEDSREQ since the last look, or MSG_NULL.
    TW_UINT16 Next() {
        TW_UINT16 found = MSG_NULL;
        if (!count_ || !get_) return found;
        // `seen_` moves past every record read, matching or not, so none is reported twice. When
        // several match, the last wins: a ready notice followed by a close request returns the
        // close request.
        for (const uint32_t n = count_(); seen_ < n; ++seen_) {
            DsmCall call{};
            if (get_(seen_, &call) && call.dat == DAT_NULL && (call.msg == MSG_XFERREADY || call.msg == MSG_CLOSEDSREQ))
                found = call.msg;
        }
        return found;
    }

private:
    DsmCountFn count_ = nullptr;
    DsmGetFn get_ = nullptr;
    uint32_t seen_ = 0;
};

// Carries the host window into the enumeration callback and the window found back out, through its
// LPARAM.
struct WindowSearch {
    HWND host, found;
};

// Returning TRUE continues the enumeration and FALSE ends it, which is why the first match is the
// one kept.
BOOL CALLBACK TakeSourceWindow(HWND w, LPARAM lp) {
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    if (w == search->host || !IsWindowVisible(w)) return TRUE;
    search->found = w;
    return FALSE;
}

// The first visible top-level window of this thread other than the host's: the source's.
HWND SourceWindow(HWND host) {
    // `found` stays null when no window matches. Only windows of the calling thread are
    // enumerated, so this has to run on the thread on which the source creates its window.
    WindowSearch search{host, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), TakeSourceWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every message goes to the source first (MSG_PROCESSEVENT); only what it does not take is
// dispatched. Ends with the source's MSG_XFERREADY or MSG_CLOSEDSREQ, from the event or from the
// manager, or with MSG_CLOSEDSREQ when `timeoutSeconds` (0: none) have passed.
TW_UINT16 RunWindowLoop(Session& s, HWND host, ManagerNotices& notices, uint32_t timeoutSeconds) {
    SetTimer(host, kTimerWatch, kWatchPeriodMs, nullptr);
    const DWORD started = GetTickCount();
    bool windowSeen = false;
    TW_UINT16 notice = MSG_NULL;
    MSG msg;
    while (notice == MSG_NULL && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Preset to MSG_NULL so that a source which leaves the field alone does not appear to have
        // sent a notice.
        TW_EVENT event{&msg, MSG_NULL};
        // Dispatching a message that the source has already taken would have it handled twice.
        if (s.Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_NOTDSEVENT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        notice = event.TWMessage;
        // The event's own notice has priority, and the manager is asked only when there is none.
        // Any other value is replaced, so `notice` can only end the loop as one of the two
        // expected messages.
        if (notice != MSG_XFERREADY && notice != MSG_CLOSEDSREQ) notice = notices.Next();
        if (!windowSeen) {
            if (const HWND w = SourceWindow(host)) {
                wchar_t title[256] = {};
                GetWindowTextW(w, title, 256);
                std::printf("Source window shown: %ls\n", title);
                // Flushed at once so that a program reading the output through a pipe learns of
                // the window while the loop is still running.
                std::fflush(stdout);
                windowSeen = true;
            }
        }
        // Tested last and only without a notice, so an image that becomes ready in the same pass
        // is still fetched. The close request is made up here to end the loop; Scan does the
        // actual closing.
        if (notice == MSG_NULL && timeoutSeconds && GetTickCount() - started >= timeoutSeconds * 1000u) {
            std::printf("No image after %u s; closing the source.\n", timeoutSeconds);
            notice = MSG_CLOSEDSREQ;
        }
    }
    KillTimer(host, kTimerWatch);
    return notice;
}

// Follows the order TWAIN requires: open, negotiate, enable, transfer, disable, close. Once the
// source is open, errors clear `ok` instead of returning, so that later steps are skipped but the
// closing calls at the end still run.
int Scan(Session& s, const ScanOptions& o) {
    TW_IDENTITY id{};
    if (s.Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) != TWRC_SUCCESS) {
        std::fprintf(stderr, "open failed (condition %u)\n", s.Condition());
        return 1;
    }
    const TW_UINT16 mech = o.mech == L"native" ? TWSX_NATIVE : o.mech == L"file" ? TWSX_FILE : TWSX_MEMORY;
    bool ok = twhost::SetScanValues(s, mech, o.pixelType, o.resolution);
    if (ok && mech == TWSX_FILE) ok = SetOneValue(s, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, o.fileFormat);
    // A refused frame leaves `ok` set, because the scan can go on with the source's own frame.
    if (ok && !twhost::SetFrame(s, o.frame))
        std::fprintf(stderr, "layout not set (condition %u); the source's frame is used\n", s.Condition());
    // Native and memory images are written by this host as BMP whatever --format says; the option
    // matters only for file transfer. The default name becomes scan.bmp, or scan.tif for a TIFF
    // file transfer.
    const std::string path = o.out + (mech == TWSX_FILE ? (o.fileFormat == TWFF_BMP ? ".bmp" : ".tif") : ".bmp");
    if (ok && mech == TWSX_FILE) {
        TW_SETUPFILEXFER setup{};
        std::snprintf(setup.FileName, sizeof setup.FileName, "%s", path.c_str());
        setup.Format = o.fileFormat;
        if (s.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) ok = false;
    }
    // Without the source's window no parent is needed, and the source is enabled with a null one.
    const HWND host = o.showUi && ok ? CreateHostWindow() : nullptr;
    if (o.showUi && ok && host == nullptr) {
        std::fprintf(stderr, "cannot create the host window (error %lu)\n", GetLastError());
        ok = false;
    }
    ManagerNotices notices;  // from before the enable: the source may tell at once
    TW_USERINTERFACE ui{static_cast<TW_BOOL>(o.showUi), 0, host};
    if (ok && s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        const TW_UINT16 condition = s.Condition();
        if (o.showUi && condition == TWCC_LOWMEMORY)
            std::fprintf(stderr, "enable with the scanner window failed: the source could not create its window "
                                 "(condition %u, TWCC_LOWMEMORY)\n", condition);
        else
            std::fprintf(stderr, "enable failed (condition %u)\n", condition);
        ok = false;
    }
    // Stays 1 when negotiation or enabling failed, or when no image became ready in time.
    int result = 1;
    if (ok && o.showUi) {
        // Anything but MSG_XFERREADY counts as closed, including the MSG_NULL left when the host
        // window was closed.
        if (RunWindowLoop(s, host, notices, o.uiTimeoutSeconds) == MSG_XFERREADY) {
            result = TransferImage(s, mech, path);
        } else {
            std::printf("The source was closed without an image.\n");
            result = kExitClosedWithoutImage;
        }
    } else if (ok && WaitWithoutWindow(s)) {
        result = TransferImage(s, mech, path);
    }
    s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    s.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id);
    // Destroyed last because it is the parent the source was enabled with, and must exist until
    // the source has been disabled.
    if (host) DestroyWindow(host);
    return result;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring source = DefaultSourcePath();
    ScanOptions scan;
    bool scanning = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        // An option that needs a value but stands last matches no branch and falls through to
        // Usage, so argv[++i] never goes past the arguments.
        const bool more = i + 1 < argc;
        if (a == L"--source" && more) {
            source = argv[++i];
        } else if (a == L"--scan") {
            scanning = true;
        } else if (a == L"--mech" && more) {
            scan.mech = argv[++i];
        } else if (a == L"--mode" && more) {
            const std::wstring m = argv[++i];
            // Text other than "bw" and "grey" selects colour without an error.
            scan.pixelType = m == L"bw" ? TWPT_BW : m == L"grey" ? TWPT_GRAY : TWPT_RGB;
        } else if (a == L"--res" && more) {
            scan.resolution = static_cast<TW_UINT16>(std::wcstoul(argv[++i], nullptr, 10));
        } else if (a == L"--format" && more) {
            scan.fileFormat = std::wcscmp(argv[++i], L"bmp") == 0 ? TWFF_BMP : TWFF_TIFF;
        } else if (a == L"--frame" && more) {
            // Numbers are stored as far as the text matches, and the rest keep their defaults:
            // "1,1" gives the frame 1, 1, 2, 2.
            std::swscanf(argv[++i], L"%lf,%lf,%lf,%lf", &scan.frame[0], &scan.frame[1], &scan.frame[2], &scan.frame[3]);
        } else if (a == L"--ui") {
            scan.showUi = true;
        } else if (a == L"--ui-timeout" && more) {
            scan.uiTimeoutSeconds = static_cast<uint32_t>(std::wcstoul(argv[++i], nullptr, 10));
        } else if (a == L"--out" && more) {
            char name[MAX_PATH] = {};
            // Converted to the ANSI code page because the name is later used with fopen and the
            // char field of TW_SETUPFILEXFER. The length -1 includes the terminating zero.
            WideCharToMultiByte(CP_ACP, 0, argv[++i], -1, name, MAX_PATH, nullptr, nullptr);
            scan.out = name;
        } else {
            return Usage();
        }
    }
    const DWORD started = GetTickCount();
    HMODULE module = nullptr;
    const twhost::DsEntryFn entry = twhost::LoadSource(source, module);
    if (entry == nullptr) return 1;
    TW_IDENTITY host = twhost::HostIdentity("orbalux-host");

    TW_IDENTITY id{};
    // The identity is requested through the entry point directly, before any session exists, and
    // is printed even when no scan was asked for.
    const TW_UINT16 rc = entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id);
    if (rc != TWRC_SUCCESS) {
        std::fwprintf(stderr, L"DAT_IDENTITY/MSG_GET failed with return code %u\n", rc);
        FreeLibrary(module);
        return 1;
    }
    std::printf("Data source:   %ls\n", source.c_str());
    std::printf("Manufacturer:  %s\n", id.Manufacturer);
    std::printf("Family:        %s\n", id.ProductFamily);
    std::printf("Product:       %s\n", id.ProductName);
    std::printf("Version:       %u.%u \"%s\" (language %u, country %u)\n", id.Version.MajorNum, id.Version.MinorNum,
                id.Version.Info, id.Version.Language, id.Version.Country);
    std::printf("Protocol:      %u.%u, groups 0x%lx\n", id.ProtocolMajor, id.ProtocolMinor,
                static_cast<unsigned long>(id.SupportedGroups));
    std::printf("Took %lu ms\n", static_cast<unsigned long>(GetTickCount() - started));
    int result = 0;
    if (scanning) {
        // The session keeps using the module's entry point and the address of `host`, so both must
        // remain valid until Scan returns.
        Session session{entry, &host};
        result = Scan(session, scan);
    }
    // Unloading comes after Scan has closed the source, since its calls run code inside this
    // module.
    FreeLibrary(module);
    return result;
}
