// The three transfer mechanisms through DS_Entry against the simulated scanner: every image is
// compared with the scanner's own rendering of the same window, mode and resolution.
#include "transfer/transfer_fixture.h"

namespace {

using namespace xfer;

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
// These four run against each entry of kImages, so the first test makes 4 x 4 = 16 acquisitions.
const Mech kMechs[] = {Mech::kMemory, Mech::kNative, Mech::kTiff, Mech::kBmp};

TEST_F(Transfers, EveryMechanismDeliversTheScannersImageInEveryMode) {
    for (const auto& c : kImages) {
        for (Mech m : kMechs) {
            SCOPED_TRACE(std::string(c.name) + " by " + MechName(m));
            // Acquire leaves its result code, the plan and any file or header it read in variables
            // shared with the checks below, so they must be read before the next call.
            const Bytes image = Acquire(m, c.r);
            EXPECT_EQ(rc, TWRC_XFERDONE);
            EXPECT_EQ(g_session.state, kState700);
            // The reference comes after the acquisition because g_plan.linesToScan then describes
            // the image just delivered.
            const Bytes expected = Reference(g_plan.linesToScan);
            // A wrong size ends the test here. The contents are compared inside EXPECT_TRUE, so a
            // mismatch doesn't print image bytes.
            ASSERT_EQ(image.size(), expected.size());
            EXPECT_TRUE(image == expected);
            EXPECT_EQ(g_memorySeam.held, 0u) << "nothing of the transfer left allocated";
            EXPECT_EQ(ImageTransferActive(), false);
            // A finished transfer leaves the session in kState700. The test sets it back by hand
            // so that the next pass starts from kState500.
            g_session.state = kState500;
        }
    }
}

// Buffer settings that the profile reader accepts and segment sizes that a driver may give:
// the transfer buffer is fitted to the driver's table, and every mechanism still delivers.
TEST_F(Transfers, SmallSegmentsAndLargeProfileBuffersStillDeliver) {
    const struct {
        const char* name;
        uint32_t segmentBytes;
        const wchar_t* allocSize;  // null: sized from the physical memory
    } settings[] = {
        {"4 KB segments", 4096, nullptr},   {"16 KB segments", 16384, nullptr}, {"32 KB segments", 32768, nullptr},
        {"AllocSize 16", 65536, L"16"},     {"AllocSize 1023", 65536, L"1023"},
    };
    const ScanRequest requests[] = {{kModeGrey, 300, {1200, 1200, 2400, 2400}},
                                    {kModeColour, 150, {1200, 1200, 2400, 2400}}};
    SetPhysicalMemoryOverride(64ull << 20);  // 8 MB halves when sized automatically
    for (const auto& s : settings) {
        // A row with an AllocSize turns AutoAlloc off with "0", as its own number is to count. A
        // row without one passes null for both keys, so no value of an earlier row is written
        // again.
        bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", s.allocSize ? L"0" : nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"AllocSize", s.allocSize);
        for (const ScanRequest& r : requests) {
            for (Mech m : kMechs) {
                SCOPED_TRACE(std::string(s.name) + (r.mode == kModeColour ? " colour" : " grey") + " by " + MechName(m));
                Configure("[Faults]\nSegmentBytes=" + std::to_string(s.segmentBytes) + "\n");
                // The count is taken before each acquisition, so the check is for new message
                // boxes only, whatever earlier passes have shown.
                const size_t shown = boxes.boxes().size();
                const Bytes image = Acquire(m, r);
                EXPECT_EQ(rc, TWRC_XFERDONE);
                EXPECT_EQ(boxes.boxes().size(), shown) << "no message";
                EXPECT_TRUE(image == Reference(g_plan.linesToScan));
                EXPECT_EQ(g_memorySeam.held, 0u);
                g_session.state = kState500;
            }
        }
    }
}

TEST_F(Transfers, FilesCarryHeadersOfTheImageTheyHold) {
    Acquire(Mech::kTiff, {kModeGrey, 150, {0, 0, 2400, 1600}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // In the TIFF file, 8 bytes of header and a 2-byte entry count put the first 12-byte directory
    // entry at offset 10. The value field is 8 bytes into an entry, so 10 + 60 + 8 = 78 is the
    // value of the sixth entry: the offset 174 at which the image begins.
    EXPECT_EQ(U32(file, 10 + 12 * 5 + 8), 174u);
    // Offset 158 holds the requested resolution, here 150.
    EXPECT_EQ(U32(file, 158), 150u);
    EXPECT_EQ(file.size(), 174u + size_t{g_plan.outputBytesPerLine} * g_plan.linesToScan);
    g_session.state = kState500;
    Acquire(Mech::kBmp, {kModeColour, 100, {1200, 1200, 3600, 3000}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // The pixels of a 24-bit BMP start right after the 14-byte file header and the 40-byte info
    // header, since there is no palette between them.
    EXPECT_EQ(U32(file, 10), 54u);
    EXPECT_EQ(U32(file, 2), file.size()) << "bfSize is the file's size";
}

TEST_F(Transfers, TheFileSetUpAloneChoosesTiffOrBmp) {
    setUpThroughEntry = true;
    // TIFF comes a second time after BMP, so a format that stuck from the previous set-up would
    // show in either direction.
    for (const Mech m : {Mech::kTiff, Mech::kBmp, Mech::kTiff}) {
        SCOPED_TRACE(MechName(m));
        const Bytes image = Acquire(m, {kModeColour, 100, {1200, 1200, 3600, 3000}});
        ASSERT_EQ(rc, TWRC_XFERDONE);
        // Without two bytes in the file, the iterator begin() + 2 below would run past the end,
        // hence the assertion.
        ASSERT_GE(file.size(), 2u);
        // "BM" opens a BMP file, and "II" opens a TIFF file in little-endian byte order.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 2), m == Mech::kBmp ? "BM" : "II");
        EXPECT_TRUE(image == Reference(g_plan.linesToScan));
        g_session.state = kState500;
    }
}

TEST_F(Transfers, ANativeGreyBitmapHasWidthFromTheLineAndTheGreyPalette) {
    Acquire(Mech::kNative, {kModeGrey, 150, {0, 0, 2400, 1600}});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // Offsets 4, 8 and 32 of a BITMAPINFOHEADER are biWidth, biHeight and biClrUsed. Grey takes
    // one byte per pixel, so the width must equal the bytes of a line, and the palette has one
    // entry for each of the 256 levels.
    EXPECT_EQ(U32(dibHeader, 4), g_plan.outputBytesPerLine);
    EXPECT_EQ(U32(dibHeader, 8), g_plan.linesToScan);
    EXPECT_EQ(U32(dibHeader, 32), 256u);
}

TEST_F(Transfers, InvertReachesHostsOfEveryMechanism) {
    const ScanRequest r{kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, filter::kInvert};
    for (Mech m : kMechs) {
        SCOPED_TRACE(MechName(m));
        const Bytes image = Acquire(m, r);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        Bytes expected = Reference(g_plan.linesToScan);
        // The scanner's rendering is not inverted, so the test inverts it. The whole image is
        // handed over as one line as long as the buffer.
        InvertLines(expected.data(), static_cast<uint32_t>(expected.size()), 1);
        EXPECT_TRUE(image == expected);
        EXPECT_EQ(g_memorySeam.held, 0u);
        g_session.state = kState500;
    }
}

TEST_F(Transfers, ASenseCodeDuringAReadFailsEveryMechanismAndLeavesNothingBehind) {
    ASSERT_TRUE(hooks::Install());
    // Every status word the scanner can answer a read with, and the text the user sees.
    const struct {
        uint16_t status;
        uint16_t text;
    } codes[] = {{0x00FF, str::kScannerNotReady}, {0x8217, str::kPaperJam},   {0x8321, str::kNoPaper},
                 {0x8414, str::kCoverOpen},       {0x8520, str::kScannerNotReady}, {0x8524, str::kScannerNotReady},
                 {0x8526, str::kScannerNotReady}, {0x8527, str::kScannerNotReady}, {0x852C, str::kScannerNotReady}};
    const struct {
        Mech m;
        uint16_t filterCode;
    } routes[] = {{Mech::kMemory, 0}, {Mech::kMemory, filter::kInvert}, {Mech::kNative, 0},
                  {Mech::kTiff, 0},   {Mech::kBmp, filter::kInvert}};
    // Several blocks, so that the fault hits a scan in progress.
    SmallBuffers();
    const ScanRequest r{kModeGrey, 300, {0, 0, 10200, 4800}};
    for (const auto& code : codes) {
        for (const auto& route : routes) {
            SCOPED_TRACE(std::to_string(code.status) + " by " + MechName(route.m) + (route.filterCode ? " filtered" : ""));
            // A file of an earlier scan must not be there when the absence of the output is
            // checked after the failure.
            DeleteFileA(kOutput);
            char faults[64];
            // The status is written with four hex digits, so 0x00FF stays "0x00FF". The longest
            // text is 32 characters plus the terminator and fits the 64 bytes.
            std::snprintf(faults, sizeof faults, "[Faults]\nFault1=8,2,0x%04X,from\n", code.status);
            Configure(faults);
            // Both baselines are taken anew for each run, after the scanner is configured, so only
            // what this failing acquisition leaves behind is counted.
            const size_t live = hooks::LiveGlobalHandles();
            const size_t shown = boxes.boxes().size();
            ScanRequest failing = r;
            failing.filter = route.filterCode;
            Acquire(route.m, failing, 64);
            EXPECT_EQ(rc, TWRC_FAILURE);
            EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
            EXPECT_EQ(g_session.state, kState700);
            // This has to be an assertion: back() below needs at least one box in the list.
            ASSERT_EQ(boxes.boxes().size(), shown + 1) << "one message";
            EXPECT_EQ(boxes.boxes().back().text, LoadText(code.text));
            EXPECT_EQ(g_memorySeam.held, 0u);
            EXPECT_EQ(hooks::LiveGlobalHandles(), live) << "no global memory left";
            EXPECT_FALSE(Exists(kOutput));
            EXPECT_FALSE(Exists("C:\\windows\\temp\\Xfer_G.Tmp"));
            EXPECT_FALSE(Exists("C:\\windows\\temp\\ORBALUX.TMP"));
            // The next scan succeeds.
            Configure("");
            // Only the state is reset between the failure and the good scan. Anything else the
            // failed transfer left standing would spoil the comparison that follows.
            g_session.state = kState500;
            const Bytes image = Acquire(route.m, {kModeGrey, 150, {0, 0, 2400, 1600}});
            EXPECT_EQ(rc, TWRC_XFERDONE);
            EXPECT_TRUE(image == Reference(g_plan.linesToScan));
            g_session.state = kState500;
        }
    }
}

TEST_F(Transfers, AnAbandonedMemoryTransferReleasesEverythingAndTheNextImageStartsAfresh) {
    ASSERT_EQ(Plan({kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, filter::kInvert}), 1);
    // Ten rows are only part of the image, so the call answers TWRC_SUCCESS instead of
    // TWRC_XFERDONE and the transfer is still open when it is abandoned.
    Bytes buffer(10 * g_plan.deliveredBytesPerRow);
    TW_IMAGEMEMXFER mx{};
    // The flags tell the source that the application owns the memory and passes it as a plain
    // pointer.
    mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    ASSERT_EQ(Call(DAT_IMAGEMEMXFER, &mx), TWRC_SUCCESS);
    EXPECT_TRUE(Exists("C:\\windows\\temp\\Xfer_G.Tmp")) << "the spool file lives while the image does";
    EXPECT_GT(g_memorySeam.held, 0u);
    AbortImageTransfer();
    EXPECT_EQ(g_memorySeam.held, 0u);
    EXPECT_FALSE(Exists("C:\\windows\\temp\\Xfer_G.Tmp"));
    g_session.state = kState500;
    // The second image is unfiltered while the abandoned one was inverted, so a leftover filter or
    // row position would change its bytes.
    const Bytes image = Acquire(Mech::kMemory, {kModeGrey, 150, {0, 0, 2400, 1600}});
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_TRUE(image == Reference(g_plan.linesToScan));
}

TEST_F(Transfers, AnInterpolatedFileHoldsTheInterpolatedImageItsHeaderDescribes) {
    Acquire(Mech::kTiff, {kModeGrey, 2400, {0, 0, 600, 300}, 1, 1});
    ASSERT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(U32(file, 158), 2400u);
    // The file has twice the scanned lines and twice the bytes in each, so four times the scanned
    // data. The header still names the requested 2400, and the file size must follow the doubled
    // figures.
    EXPECT_EQ(lines, 2u * g_plan.linesToScan);
    EXPECT_EQ(lineBytes, 2u * g_plan.outputBytesPerLine);
    EXPECT_EQ(file.size(), 174u + size_t{lines} * lineBytes);
}

}  // namespace
