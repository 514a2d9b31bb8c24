// The three transfer mechanisms through DS_Entry against the simulated scanner: every image is
// compared with the scanner's own rendering of the same window, mode and resolution.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "acquire/acquire_bench.h"
#include "acquire/native_transfer.h"
#include "acquire/transfer_state.h"
#include "files/file_layout.h"
#include "imaging/line_filters.h"
#include "protocol/entry.h"
#include "ui/string_ids.h"
#include "ui/strings.h"

namespace {

using acqbench::AcquireBench;
using acqbench::ScanRequest;
using Bytes = std::vector<uint8_t>;

enum class Mech { kMemory, kNative, kTiff, kBmp };
const char* MechName(Mech m) {
    switch (m) {
        case Mech::kMemory: return "memory";
        case Mech::kNative: return "native";
        case Mech::kTiff: return "tiff";
        default: return "bmp";
    }
}
uint8_t MechIndex(Mech m) { return m == Mech::kNative ? 0 : m == Mech::kMemory ? 2 : 1; }

const char kOutput[] = "C:\\windows\\temp\\orbalux_out.img";

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

Bytes ReadAll(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Bitmap rows (bottom-up, padded, B G R) back to engine lines.
Bytes LinesOfBitmap(const uint8_t* rows, uint32_t rowBytes, uint32_t lines, uint32_t lineBytes, bool colour) {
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

    uint16_t Call(uint16_t dat, void* data) { return DsEntry(&host, DG_IMAGE, dat, MSG_GET, data); }

    // Plans the scan for the mechanism and fetches the image as engine lines.
    Bytes Acquire(Mech m, ScanRequest r, uint32_t stripRows = 37) {
        r.xferMech = MechIndex(m);
        EXPECT_EQ(Plan(r), 1);
        g_caps.fileFormatIndex = m == Mech::kBmp ? 2 : 0;
        lineBytes = g_plan.outputBytesPerLine;
        lines = g_plan.linesToScan;
        Bytes image;
        if (m == Mech::kMemory) {
            Bytes buffer(size_t{stripRows} * g_plan.deliveredBytesPerRow);
            for (int call = 0; call < 100000; ++call) {
                TW_IMAGEMEMXFER mx{};
                mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
                rc = Call(DAT_IMAGEMEMXFER, &mx);
                if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
                EXPECT_EQ(mx.YOffset * mx.BytesPerRow, image.size());
                image.insert(image.end(), buffer.begin(), buffer.begin() + mx.BytesWritten);
                lineBytes = mx.BytesPerRow ? mx.BytesPerRow : lineBytes;
                if (rc == TWRC_XFERDONE) break;
            }
        } else if (m == Mech::kNative) {
            TW_UINT32 handle = 0xDEAD;
            rc = Call(DAT_IMAGENATIVEXFER, &handle);
            dib = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
            if (rc == TWRC_XFERDONE && dib) {
                auto* p = static_cast<uint8_t*>(GlobalLock(dib));
                DibView v{};
                EXPECT_TRUE(DibViewOf({p, GlobalSize(dib)}, v));
                dibHeader.assign(p, p + 40);
                image = LinesOfBitmap(v.rows, v.rowBytes, v.height, lineBytes, r.mode == kModeColour);
                GlobalUnlock(dib);
                GlobalFree(dib);
            } else {
                EXPECT_EQ(handle, 0u) << "no handle after a transfer that did not complete";
            }
        } else {
            std::snprintf(g_currentFileSetup.FileName, sizeof g_currentFileSetup.FileName, "%s", kOutput);
            g_currentFileSetup.Format = m == Mech::kBmp ? TWFF_BMP : TWFF_TIFF;
            rc = Call(DAT_IMAGEFILEXFER, nullptr);
            if (rc == TWRC_XFERDONE) {
                file = ReadAll(kOutput);
                if (m == Mech::kTiff) {
                    const uint32_t at = U32(file, 10 + 12 * 5 + 8);  // StripOffsets
                    lineBytes = r.mode == kModeColour ? U32(file, 10 + 8) * 3
                                : (r.mode == kModeGrey ? U32(file, 10 + 8) : U32(file, 10 + 8) / 8);
                    lines = U32(file, 10 + 12 + 8);
                    image.assign(file.begin() + at, file.end());
                } else {
                    const uint32_t off = U32(file, 10), w = U32(file, 18), h = U32(file, 22);
                    lineBytes = r.mode == kModeColour ? 3 * w : (r.mode == kModeGrey ? w : w / 8);
                    lines = h;
                    image = LinesOfBitmap(file.data() + off, (lineBytes + 3) / 4 * 4, h, lineBytes,
                                          r.mode == kModeColour);
                }
            }
        }
        return image;
    }

    uint16_t rc = 0;
    uint32_t lineBytes = 0, lines = 0;
    HGLOBAL dib = nullptr;
    Bytes dibHeader, file;
};

struct ImageCase {
    const char* name;
    ScanRequest r;
};
const ImageCase kImages[] = {
    {"grey", {kModeGrey, 150, {0, 0, 2400, 1600}}},
    {"colour", {kModeColour, 100, {1200, 1200, 3600, 3000}}},
    {"line art", {kModeLineArt, 200, {0, 0, 2400, 1200}}},
    {"halftone", {kModeHalftone, 200, {0, 0, 2400, 1200}}},
};
const Mech kMechs[] = {Mech::kMemory, Mech::kNative, Mech::kTiff, Mech::kBmp};

TEST_F(Transfers, EveryMechanismDeliversTheScannersImageInEveryMode) {
    for (const auto& c : kImages) {
        for (Mech m : kMechs) {
            SCOPED_TRACE(std::string(c.name) + " by " + MechName(m));
            const Bytes image = Acquire(m, c.r);
            EXPECT_EQ(rc, TWRC_XFERDONE);
            EXPECT_EQ(g_session.state, kState700);
            const Bytes expected = Reference(g_plan.linesToScan);
            ASSERT_EQ(image.size(), expected.size());
            EXPECT_TRUE(image == expected);
            EXPECT_EQ(g_memorySeam.held, 0u) << "nothing of the transfer left allocated";
            EXPECT_EQ(ImageTransferActive(), false);
            g_session.state = kState500;
        }
    }
}

TEST_F(Transfers, FilesCarryHeadersOfTheImageTheyHold) {
    Acquire(Mech::kTiff, {kModeGrey, 150, {0, 0, 2400, 1600}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(U32(file, 10 + 12 * 5 + 8), 174u);
    EXPECT_EQ(U32(file, 158), 150u);
    EXPECT_EQ(file.size(), 174u + size_t{g_plan.outputBytesPerLine} * g_plan.linesToScan);
    g_session.state = kState500;
    Acquire(Mech::kBmp, {kModeColour, 100, {1200, 1200, 3600, 3000}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 2), file.size()) << "bfSize is the file's size";
}

TEST_F(Transfers, ANativeGreyBitmapHasWidthFromTheLineAndTheGreyPalette) {
    Acquire(Mech::kNative, {kModeGrey, 150, {0, 0, 2400, 1600}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(U32(dibHeader, 4), g_plan.outputBytesPerLine);
    EXPECT_EQ(U32(dibHeader, 8), g_plan.linesToScan);
    EXPECT_EQ(U32(dibHeader, 32), 256u);
}

struct FilterCase {
    const char* name;
    uint16_t code;
};

TEST_F(Transfers, InvertReachesHostsOfEveryMechanism) {
    const ScanRequest r{kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, filter::kInvert};
    for (Mech m : kMechs) {
        SCOPED_TRACE(MechName(m));
        const Bytes image = Acquire(m, r);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        Bytes expected = Reference(g_plan.linesToScan);
        InvertLines(expected.data(), static_cast<uint32_t>(expected.size()), 1);
        EXPECT_TRUE(image == expected);
        EXPECT_EQ(g_memorySeam.held, 0u);
        g_session.state = kState500;
    }
}

TEST_F(Transfers, ASenseCodeDuringAReadFailsEveryMechanismAndLeavesNothingBehind) {
    const uint16_t codes[] = {0x8217, 0x8414, 0x8520, 0x8524};
    for (uint16_t code : codes) {
        for (Mech m : kMechs) {
            SCOPED_TRACE(std::to_string(code) + " by " + MechName(m));
            DeleteFileA(kOutput);
            char faults[64];
            std::snprintf(faults, sizeof faults, "[Faults]\nFault1=8,1,0x%04X\n", code);
            Configure(faults);
            Acquire(m, {kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, m == Mech::kBmp ? filter::kInvert : 0u});
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
            EXPECT_EQ(g_session.state, kState700);
            EXPECT_EQ(g_memorySeam.held, 0u);
            EXPECT_FALSE(Exists(kOutput));
            EXPECT_FALSE(Exists("C:\\windows\\temp\\Xfer_G.Tmp"));
            EXPECT_FALSE(Exists("C:\\windows\\temp\\ORBALUX.TMP"));
            // The next scan succeeds.
            Configure("");
            g_session.state = kState500;
            const Bytes image = Acquire(m, {kModeGrey, 150, {0, 0, 2400, 1600}});
            EXPECT_EQ(rc, TWRC_XFERDONE);
            EXPECT_TRUE(image == Reference(g_plan.linesToScan));
            g_session.state = kState500;
        }
    }
}

TEST_F(Transfers, AnAbandonedMemoryTransferReleasesEverythingAndTheNextImageStartsAfresh) {
    ASSERT_EQ(Plan({kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, filter::kInvert}), 1);
    Bytes buffer(10 * g_plan.deliveredBytesPerRow);
    TW_IMAGEMEMXFER mx{};
    mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    ASSERT_EQ(Call(DAT_IMAGEMEMXFER, &mx), TWRC_SUCCESS);
    EXPECT_TRUE(Exists("C:\\windows\\temp\\Xfer_G.Tmp")) << "the spool file lives while the image does";
    EXPECT_GT(g_memorySeam.held, 0u);
    AbortImageTransfer();
    EXPECT_EQ(g_memorySeam.held, 0u);
    EXPECT_FALSE(Exists("C:\\windows\\temp\\Xfer_G.Tmp"));
    g_session.state = kState500;
    const Bytes image = Acquire(Mech::kMemory, {kModeGrey, 150, {0, 0, 2400, 1600}});
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_TRUE(image == Reference(g_plan.linesToScan));
}

TEST_F(Transfers, AnInterpolatedFileHoldsTheInterpolatedImageItsHeaderDescribes) {
    Acquire(Mech::kTiff, {kModeGrey, 2400, {0, 0, 600, 300}, 1, 1});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(U32(file, 158), 2400u);
    EXPECT_EQ(lines, 2u * g_plan.linesToScan);
    EXPECT_EQ(lineBytes, 2u * g_plan.outputBytesPerLine);
    EXPECT_EQ(file.size(), 174u + size_t{lines} * lineBytes);
}

}  // namespace
