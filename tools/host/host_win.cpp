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

#include "shared/twain.h"
#include "twain_host.h"

namespace {
using twhost::DefaultSourcePath;
using twhost::PumpOnce;
using twhost::Session;
using twhost::SetOneValue;

int Usage() {
    std::fwprintf(stderr,
                  L"usage: orbalux-host [--source PATH] [--scan [--mech native|memory|file] [--mode bw|grey|colour]\n"
                  L"                    [--res DPI] [--format tiff|bmp] [--frame L,T,R,B] [--ui] [--out NAME]]\n");
    return 2;
}

// ---- Scanning ----

struct ScanOptions {
    std::wstring mech = L"memory";  // native | memory | file
    TW_UINT16 pixelType = TWPT_RGB;
    TW_UINT16 resolution = 150;
    TW_UINT16 fileFormat = TWFF_TIFF;
    double frame[4] = {0, 0, 2, 2};  // left, top, right, bottom in inches
    bool showUi = false;
    std::string out = "scan";
};

void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP of the host's own from top-down rows in the source's strip format.
bool WriteBmp(const std::string& path, const std::vector<uint8_t>& rows, uint32_t bytesPerRow, uint32_t width,
              uint32_t height, int bits) {
    const uint32_t palette = bits == 24 ? 0 : (bits == 8 ? 256 : 2);
    const uint32_t rowBytes = (bytesPerRow + 3) / 4 * 4;
    const uint32_t off = 54 + 4 * palette;
    std::vector<uint8_t> f(off + size_t{rowBytes} * height, 0);
    f[0] = 'B';
    f[1] = 'M';
    PutLE(f, 2, static_cast<uint32_t>(f.size()), 4);
    PutLE(f, 10, off, 4);
    PutLE(f, 14, 40, 4);
    PutLE(f, 18, width, 4);
    PutLE(f, 22, height, 4);
    PutLE(f, 26, 1, 2);
    PutLE(f, 28, bits, 2);
    PutLE(f, 46, palette, 4);
    for (uint32_t i = 0; i < palette; ++i) {
        const uint8_t v = static_cast<uint8_t>(palette == 2 ? i * 255 : i);
        f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = v;
    }
    for (uint32_t y = 0; y < height && size_t{y + 1} * bytesPerRow <= rows.size(); ++y) {
        uint8_t* dst = f.data() + off + size_t{height - 1 - y} * rowBytes;
        const uint8_t* src = rows.data() + size_t{y} * bytesPerRow;
        for (uint32_t x = 0; x < bytesPerRow; ++x)
            dst[x] = bits == 24 ? src[x / 3 * 3 + 2 - x % 3] : src[x];
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    return std::fclose(out) == 0 && ok;
}

int Scan(Session& s, const ScanOptions& o) {
    TW_IDENTITY id{};
    if (s.Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &id) != TWRC_SUCCESS) {
        std::fprintf(stderr, "open failed (condition %u)\n", s.Condition());
        return 1;
    }
    const TW_UINT16 mech = o.mech == L"native" ? TWSX_NATIVE : o.mech == L"file" ? TWSX_FILE : TWSX_MEMORY;
    bool ok = twhost::SetScanValues(s, mech, o.pixelType, o.resolution);
    if (ok && mech == TWSX_FILE) ok = SetOneValue(s, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, o.fileFormat);
    if (ok && !twhost::SetFrame(s, o.frame))
        std::fprintf(stderr, "layout not set (condition %u); the source's frame is used\n", s.Condition());
    const std::string path = o.out + (mech == TWSX_FILE ? (o.fileFormat == TWFF_BMP ? ".bmp" : ".tif") : ".bmp");
    if (ok && mech == TWSX_FILE) {
        TW_SETUPFILEXFER setup{};
        std::snprintf(setup.FileName, sizeof setup.FileName, "%s", path.c_str());
        setup.Format = o.fileFormat;
        if (s.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) ok = false;
    }
    TW_USERINTERFACE ui{static_cast<TW_BOOL>(o.showUi), 0, nullptr};
    if (ok && s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        std::fprintf(stderr, "enable failed (condition %u)\n", s.Condition());
        ok = false;
    }
    // The source tells its manager when the image is ready; this host asks for the image
    // information until the source answers it.
    TW_IMAGEINFO info{};
    const DWORD waitFrom = GetTickCount();
    while (ok && s.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) {
        PumpOnce();
        if (GetTickCount() - waitFrom > 600000) {
            std::fprintf(stderr, "no image became ready\n");
            ok = false;
        }
        Sleep(10);
    }
    int result = ok ? 0 : 1;
    const DWORD started = GetTickCount();
    uint64_t bytes = 0;
    if (ok) {
        std::printf("Image: %ld x %ld, %d bits per pixel, %d dpi\n", static_cast<long>(info.ImageWidth),
                    static_cast<long>(info.ImageLength), info.BitsPerPixel, info.XResolution.Whole);
        TW_UINT16 rc = TWRC_FAILURE;
        if (mech == TWSX_NATIVE) {
            TW_UINT32 handle = 0;
            rc = s.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            if (rc == TWRC_XFERDONE && handle) {
                const HGLOBAL h = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
                auto* p = static_cast<uint8_t*>(GlobalLock(h));
                const SIZE_T size = GlobalSize(h);
                const uint32_t palette = *reinterpret_cast<uint32_t*>(p + 32);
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
            const uint32_t length = setup.Preferred ? setup.Preferred : 65536;
            std::vector<uint8_t> strip(std::max<uint32_t>(length, 65536)), image;
            uint32_t bytesPerRow = 0;
            rc = twhost::FetchStrips(s, strip, [&](const TW_IMAGEMEMXFER& mx) {
                bytesPerRow = mx.BytesPerRow ? mx.BytesPerRow : bytesPerRow;
                image.insert(image.end(), strip.begin(), strip.begin() + mx.BytesWritten);
                if (info.ImageLength > 0 && (mx.YOffset / 64) != ((mx.YOffset + mx.Rows) / 64))
                    std::fprintf(stderr, "\r%3ld %%", static_cast<long>(100.0 * (mx.YOffset + mx.Rows) / info.ImageLength));
            });
            std::fprintf(stderr, "\r");
            bytes = image.size();
            if (rc == TWRC_XFERDONE && bytesPerRow)
                WriteBmp(path, image, bytesPerRow, static_cast<uint32_t>(info.ImageWidth),
                         static_cast<uint32_t>(image.size() / bytesPerRow), info.BitsPerPixel);
        } else {
            rc = s.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        }
        const DWORD took = GetTickCount() - started;
        if (rc == TWRC_XFERDONE) {
            std::printf("Wrote %s in %lu ms", path.c_str(), static_cast<unsigned long>(took));
            if (bytes && took) std::printf(" (%.1f MB/s)", bytes / 1048576.0 / (took / 1000.0));
            std::printf("\n");
        } else if (rc == TWRC_CANCEL) {
            std::printf("Cancelled.\n");
            result = 3;
        } else {
            std::fprintf(stderr, "transfer failed (condition %u)\n", s.Condition());
            result = 1;
        }
        TW_PENDINGXFERS pending{};
        s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (pending.Count != 0) s.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    }
    s.Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    s.Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id);
    return result;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring source = DefaultSourcePath();
    ScanOptions scan;
    bool scanning = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool more = i + 1 < argc;
        if (a == L"--source" && more) {
            source = argv[++i];
        } else if (a == L"--scan") {
            scanning = true;
        } else if (a == L"--mech" && more) {
            scan.mech = argv[++i];
        } else if (a == L"--mode" && more) {
            const std::wstring m = argv[++i];
            scan.pixelType = m == L"bw" ? TWPT_BW : m == L"grey" ? TWPT_GRAY : TWPT_RGB;
        } else if (a == L"--res" && more) {
            scan.resolution = static_cast<TW_UINT16>(std::wcstoul(argv[++i], nullptr, 10));
        } else if (a == L"--format" && more) {
            scan.fileFormat = std::wcscmp(argv[++i], L"bmp") == 0 ? TWFF_BMP : TWFF_TIFF;
        } else if (a == L"--frame" && more) {
            std::swscanf(argv[++i], L"%lf,%lf,%lf,%lf", &scan.frame[0], &scan.frame[1], &scan.frame[2], &scan.frame[3]);
        } else if (a == L"--ui") {
            scan.showUi = true;
        } else if (a == L"--out" && more) {
            char name[MAX_PATH] = {};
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
        Session session{entry, &host};
        result = Scan(session, scan);
    }
    FreeLibrary(module);
    return result;
}
