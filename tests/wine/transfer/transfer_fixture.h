// The transfer mechanisms through DS_Entry against the simulated scanner: a fixture that plans
// a scan, fetches the image by the chosen mechanism and gives it back as engine lines (top line
// first, colour as R G B), with what the host saw on the way.
#pragma once
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "acquire/acquire_bench.h"
#include "acquire/native_transfer.h"
#include "acquire/transfer_state.h"
#include "files/bmp_layout.h"
#include "files/image_geometry.h"
#include "imaging/line_filters.h"
#include "protocol/entry.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "transfer/import_hooks.h"

namespace xfer {

using acqbench::AcquireBench;
using acqbench::ScanRequest;
using Bytes = std::vector<uint8_t>;

enum class Mech { kMemory, kNative, kTiff, kBmp };
inline const char* MechName(Mech m) {
    switch (m) {
        case Mech::kMemory: return "memory";
        case Mech::kNative: return "native";
        case Mech::kTiff: return "tiff";
        default: return "bmp";
    }
}
inline uint8_t MechIndex(Mech m) { return m == Mech::kNative ? 0 : m == Mech::kMemory ? 2 : 1; }

inline constexpr char kOutput[] = "C:\\windows\\temp\\orbalux_out.img";

inline bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

inline Bytes ReadAll(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Bitmap rows (bottom-up, padded, B G R) back to engine lines.
inline Bytes LinesOfBitmap(const uint8_t* rows, uint32_t rowBytes, uint32_t lines, uint32_t lineBytes, bool colour) {
    Bytes out;
    for (uint32_t i = 0; i < lines; ++i) {
        const uint8_t* r = rows + size_t{lines - 1 - i} * rowBytes;
        for (uint32_t b = 0; b < lineBytes; ++b) {
            const uint32_t at = colour ? b / 3 * 3 + (2 - b % 3) : b;
            out.push_back(r[at]);
        }
    }
    return out;
}

class Transfers : public AcquireBench {
protected:
    void SetUp() override {
        AcquireBench::SetUp();
        DeleteFileA(kOutput);
        ClearTransferRecord(g_transfer);
        g_session.callDepth = 0;
    }
    void TearDown() override {
        AbortImageTransfer();
        DeleteFileA(kOutput);
        AcquireBench::TearDown();
    }

    // Transfer buffers of 1 MB, so that a scan of a few megabytes takes several blocks.
    static void SmallBuffers() {
        bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", L"0");
        bench::SetProfile(L"ORBALUXINFO", L"AllocSize", L"1");
    }

    uint16_t Call(uint16_t dat, void* data) { return DsEntry(&host, DG_IMAGE, dat, MSG_GET, data); }

    // Plans the scan for the mechanism and fetches the image as engine lines.
    Bytes Acquire(Mech m, ScanRequest r, uint32_t stripRows = 37, const char* output = kOutput) {
        r.xferMech = MechIndex(m);
        EXPECT_EQ(Plan(r), 1);
        return Fetch(m, r.mode, stripRows, output);
    }
    // Fetches the planned image (scan mode `mode`) by the mechanism, as engine lines.
    Bytes Fetch(Mech m, uint16_t mode, uint32_t stripRows = 37, const char* output = kOutput) {
        const TW_UINT16 format = m == Mech::kBmp ? TWFF_BMP : TWFF_TIFF;
        g_caps.fileFormatIndex = TableIndexOf(captable::kFileFormat, format).value_or(0);
        lineBytes = g_plan.outputBytesPerLine;
        lines = g_plan.linesToScan;
        Bytes image;
        strips.clear();
        dibRows.clear();
        if (m == Mech::kMemory) {
            Bytes buffer(size_t{stripRows} * g_plan.deliveredBytesPerRow);
            HGLOBAL block = handleBlockBytes ? GlobalAlloc(GMEM_MOVEABLE, handleBlockBytes) : nullptr;
            for (int call = 0; call < 100000; ++call) {
                if (beforeCall) beforeCall(call);
                TW_IMAGEMEMXFER mx{};
                mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
                if (block) mx.Memory = {TWMF_APPOWNS | TWMF_HANDLE, mx.Memory.Length, block};
                rc = Call(DAT_IMAGEMEMXFER, &mx);
                if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
                if (block) {
                    std::memcpy(buffer.data(), GlobalLock(block), std::min<size_t>(buffer.size(), mx.BytesWritten));
                    GlobalUnlock(block);
                }
                EXPECT_EQ(mx.YOffset * mx.BytesPerRow, image.size());
                image.insert(image.end(), buffer.begin(), buffer.begin() + mx.BytesWritten);
                strips.push_back(mx.Rows);
                columns = mx.Columns;
                lineBytes = mx.BytesPerRow ? mx.BytesPerRow : lineBytes;
                if (rc == TWRC_XFERDONE) break;
            }
            if (block) GlobalFree(block);
        } else if (m == Mech::kNative) {
            if (beforeCall) beforeCall(0);
            TW_UINT32 handle = 0xDEAD;
            rc = Call(DAT_IMAGENATIVEXFER, &handle);
            dib = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
            if (rc == TWRC_XFERDONE && dib) {
                auto* p = static_cast<uint8_t*>(GlobalLock(dib));
                DibView v{};
                EXPECT_TRUE(DibViewOf({p, GlobalSize(dib)}, v));
                dibHeader.assign(p, p + 40);
                dibRows.assign(v.rows, v.rows + size_t{v.height} * v.rowBytes);
                dibRowBytes = v.rowBytes;
                image = LinesOfBitmap(v.rows, v.rowBytes, v.height, lineBytes, mode == kModeColour);
                GlobalUnlock(dib);
                GlobalFree(dib);
            } else {
                EXPECT_EQ(handle, 0u) << "no handle after a transfer that did not complete";
            }
        } else {
            TW_SETUPFILEXFER setup{};
            std::snprintf(setup.FileName, sizeof setup.FileName, "%s", output);
            setup.Format = format;
            if (setUpThroughEntry) {
                g_caps.fileFormatIndex = 0;  // the set-up alone chooses the format
                EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
            } else {
                g_currentFileSetup = setup;
            }
            rc = Call(DAT_IMAGEFILEXFER, nullptr);
            if (rc == TWRC_XFERDONE) {
                file = ReadAll(output);
                if (m == Mech::kTiff) {
                    const uint32_t at = U32(file, 10 + 12 * 5 + 8);  // StripOffsets
                    lineBytes = mode == kModeColour ? U32(file, 10 + 8) * 3
                                : (mode == kModeGrey ? U32(file, 10 + 8) : U32(file, 10 + 8) / 8);
                    lines = U32(file, 10 + 12 + 8);
                    image.assign(file.begin() + at, file.end());
                } else {
                    const uint32_t off = U32(file, 10), w = U32(file, 18), h = U32(file, 22);
                    lineBytes = mode == kModeColour ? 3 * w : (mode == kModeGrey ? w : w / 8);
                    lines = h;
                    image = LinesOfBitmap(file.data() + off, (lineBytes + 3) / 4 * 4, h, lineBytes,
                                          mode == kModeColour);
                }
            }
        }
        return image;
    }

    uint16_t rc = 0;
    uint32_t lineBytes = 0, lines = 0;
    HGLOBAL dib = nullptr;
    Bytes dibHeader, file;
    Bytes dibRows;                // the bitmap's rows as received, bottom row first
    uint32_t dibRowBytes = 0;
    std::vector<uint32_t> strips; // rows of every memory strip
    std::function<void(int call)> beforeCall;  // runs before each transfer call of Acquire
    bool setUpThroughEntry = false;  // file transfers are set up by DAT_SETUPFILEXFER/MSG_SET
    SIZE_T handleBlockBytes = 0;     // memory strips go into a handle of this size (0: a pointer)
    uint32_t columns = 0;         // Columns of the last strip
};

}  // namespace xfer
