// Filters, descreening, interpolation and Esc through DS_Entry against the simulated scanner:
// every expected image is the scanner's reference rendering put through the test's own kernels.
#include "transfer/reference_kernels.h"
#include "transfer/transfer_fixture.h"

namespace {

using namespace xfer;
using refk::Lines;

// One-bit modes give 0, which LineFilter reads as "no byte samples". Divide by the result only for
// grey and colour.
uint32_t ChannelsOf(uint16_t mode) { return mode == kModeColour ? 3 : mode == kModeGrey ? 1 : 0; }

// Adds Esc messages, the import hooks and log queries to the shared transfer fixture. The queue is
// emptied before and after each test, since an Esc left in it could cancel another test's scan.
class Processing : public Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        ASSERT_TRUE(hooks::Install());
        DrainQueue();
    }
    void TearDown() override {
        hooks::Disarm();
        DrainQueue();
        Transfers::TearDown();
    }
    static void DrainQueue() {
        MSG msg;
        // Messages are removed without being dispatched, so no window procedure acts on them.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Posted to the thread with no window, so the key takes effect only when the code under test
    // next reads its message queue.
    static void PressEscape() { PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0); }

    // Sized from g_plan, so it describes the scan planned last; call it after Acquire, never
    // before.
    Lines ReferenceLines(uint16_t mode) const {
        return {Reference(g_plan.linesToScan), g_plan.scannerBytesPerLine, ChannelsOf(mode)};
    }
    // Lines of every read block of the scan, from the scanner's log.
    std::vector<uint32_t> ReadBlocks() const {
        std::vector<uint32_t> blocks;
        for (const auto& r : sim.Log())
            if (r.command == sim::kCmdRead && r.status == 0) blocks.push_back(static_cast<uint32_t>(r.field[8]));
        return blocks;
    }
    size_t Stops() const { return sim.Count(sim::kCmdStop); }
};

struct FilterCase {
    const char* name;
    uint16_t code;
};
const FilterCase kFilters[] = {
    {"invert", filter::kInvert}, {"flip", filter::kFlip},       {"blur", filter::kBlur},
    {"blur more", filter::kBlurMore}, {"sharpen", filter::kSharpen}, {"sharpen more", filter::kSharpenMore},
    {"emboss", filter::kEmboss},
};

// The read-back filters on engine lines; `strips` are the blocks the read-back works on.
void LineFilter(uint16_t code, Lines& l, const std::vector<uint32_t>& strips) {
    // Smoothing, sharpening and embossing need byte samples. Line art and halftone pass through
    // them unchanged, while invert and flip apply to every mode.
    const bool bytes = l.channels != 0;
    switch (code) {
        case filter::kInvert: refk::Invert(l.data); break;
        case filter::kFlip: refk::FlipLines(l); break;
        case filter::kBlur: if (bytes) refk::SmoothLines(l, 1); break;
        case filter::kBlurMore: if (bytes) refk::SmoothLines(l, 2); break;
        case filter::kSharpen: if (bytes) refk::SharpenLines(l, 26, 1); break;
        case filter::kSharpenMore: if (bytes) refk::SharpenLines(l, 16, 2); break;
        case filter::kEmboss: if (bytes) refk::EmbossBlocks(l, strips); break;
        default: break;
    }
}

// The bitmap filters of the native transfer.
void DibFilter(uint16_t code, refk::Dib& d) {
    // Unlike LineFilter, this does not look at the depth: one-bit bitmaps go to the kernels as
    // well, and the test compares with whatever those leave.
    switch (code) {
        case filter::kInvert: refk::DibInvert(d); break;
        case filter::kFlip: refk::DibMirror(d); break;
        case filter::kBlur: refk::DibBlur(d, 1); break;
        case filter::kBlurMore: refk::DibBlur(d, 2); break;
        case filter::kSharpen: refk::DibSharpen(d, 1); break;
        case filter::kSharpenMore: refk::DibSharpen(d, 2); break;
        case filter::kEmboss: refk::DibEmboss(d); break;
        default: break;
    }
}

struct ModeCase {
    const char* name;
    ScanRequest r;
};
// Windows over the patches and ramps, where every kernel changes something.
const ModeCase kModes[] = {
    {"grey", {kModeGrey, 150, {600, 1800, 3000, 4800}}},
    {"colour", {kModeColour, 100, {600, 1800, 3000, 4200}}},
    {"line art", {kModeLineArt, 200, {0, 1800, 2400, 4200}}},
    {"halftone", {kModeHalftone, 200, {0, 1800, 2400, 4200}}},
};

TEST_F(Processing, EveryFilterGivesItsKernelOfTheScannersImageByMemoryAndNativeTransfer) {
    for (const auto& mode : kModes) {
        for (const auto& f : kFilters) {
            for (Mech m : {Mech::kMemory, Mech::kNative}) {
                SCOPED_TRACE(std::string(f.name) + " on " + mode.name + " by " + MechName(m));
                ScanRequest r = mode.r;
                r.filter = f.code;
                const Bytes image = Acquire(m, r);
                ASSERT_EQ(rc, TWRC_XFERDONE);
                // Rendered afresh on each pass, because the kernels change the lines in place.
                Lines expected = ReferenceLines(r.mode);
                if (m == Mech::kMemory) {
                    // The strip sizes are those of the transfer just made; emboss is the one
                    // filter here that is given them.
                    LineFilter(f.code, expected, strips);
                    EXPECT_TRUE(image == expected.data);
                } else {
                    // Offset 4 of the bitmap header is biWidth. The pixel width is taken from
                    // there because the bytes of a one-bit line only give it to the nearest eight
                    // pixels.
                    refk::Dib d = refk::DibOf(expected, U32(dibHeader, 4));
                    DibFilter(f.code, d);
                    ASSERT_EQ(dibRows.size(), d.rows.size());
                    EXPECT_TRUE(dibRows == d.rows) << "rows and padding as the kernel leaves them";
                }
                // Blur on line art must deliver the untouched scan, while invert must alter it.
                // The test leans on the numeric order of the codes: a filter that needs byte
                // samples must have a code above kFlip.
                const bool changes = ChannelsOf(r.mode) != 0 || f.code <= filter::kFlip;
                EXPECT_EQ(image != ReferenceLines(r.mode).data, changes) << "the filter changes the image exactly when it applies";
                EXPECT_EQ(g_memorySeam.held, 0u);
                g_session.state = kState500;
            }
        }
    }
}

TEST_F(Processing, DescreeningGivesItsKernels) {
    struct Case {
        const char* name;
        Mech m;
        ScanRequest r;
    };
    // After the frame come the interpolation code, the transfer mechanism and the descreening
    // flag. The first frame is 10200 by 2400 units of 1/1200 inch, which at 300 dpi is 2550 pixels
    // by 600 lines.
    const Case cases[] = {
        {"grey by memory", Mech::kMemory, {kModeGrey, 300, {0, 10800, 10200, 13200}, 0, 2, 1}},
        {"grey by native", Mech::kNative, {kModeGrey, 300, {2400, 10800, 4800, 12000}, 0, 0, 1}},
        {"colour by native", Mech::kNative, {kModeColour, 150, {2400, 10800, 4800, 12000}, 0, 0, 1}},
    };
    // Small buffers split the scan into several read blocks, so the memory case also covers the
    // kernel at block edges; the check on blocks.size() keeps that true.
    SmallBuffers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = Acquire(c.m, c.r, 64);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        Lines expected = ReferenceLines(c.r.mode);
        if (c.m == Mech::kMemory) {
            const std::vector<uint32_t> blocks = ReadBlocks();
            ASSERT_GT(blocks.size(), 1u) << "the image spans several blocks";
            // Two passes over the same blocks, the second working on the result of the first.
            refk::Convolve(expected, blocks, 0, 1, 3);
            refk::Convolve(expected, blocks, 1, 1, 1);
            EXPECT_TRUE(image == expected.data);
        } else {
            // Native descreening is expected to equal one pass of the blur filter's bitmap kernel
            // over the whole image, so read blocks play no part.
            refk::Dib d = refk::DibOf(expected, U32(dibHeader, 4));
            refk::DibBlur(d, 1);
            EXPECT_TRUE(dibRows == d.rows);
        }
        // Guards against a window where the kernel has no effect, which would pass even if
        // descreening never ran.
        EXPECT_NE(image, ReferenceLines(c.r.mode).data);
        g_session.state = kState500;
    }
}

TEST_F(Processing, InterpolatedMemoryStripsHoldTheCellsOfTheWidenedImage) {
    for (uint16_t code = 1; code <= 4; ++code) {
        // Code 2 gives f = 4: the request asks for 4800 dpi and each scanned line becomes 4
        // delivered rows. Codes 1 to 4 cover 2400, 4800, 7200 and 9600 dpi.
        const uint32_t f = 2u * code;
        for (uint16_t mode : {kModeGrey, kModeColour}) {
            // The first strip size holds exactly the rows of one scanned line. The second is never
            // a multiple of f (17 rows for f = 2, 31 for f = 4), so strips end partway through a
            // line's rows.
            for (uint32_t stripRows : {f, 7 * f + 3}) {
                SCOPED_TRACE("code " + std::to_string(code) + (mode == kModeGrey ? " grey" : " colour") +
                             ", strips of " + std::to_string(stripRows) + " rows");
                const Bytes image = Acquire(Mech::kMemory, {mode, static_cast<uint16_t>(1200 * f), {1200, 3600, 1500, 3750}, code}, stripRows);
                ASSERT_EQ(rc, TWRC_XFERDONE);
                // Widening comes first: the delivered row is f times the widened line, not f times
                // the line the scanner sent.
                const Lines widened = refk::Widen(ReferenceLines(mode));
                const Lines expected = refk::Interpolate(widened, f);
                EXPECT_EQ(lineBytes, f * widened.lineBytes) << "f x width";
                EXPECT_EQ(columns, f * widened.lineBytes / ChannelsOf(mode));
                ASSERT_EQ(image.size() / lineBytes, f * g_plan.linesToScan) << "f x lines";
                EXPECT_TRUE(image == expected.data);
                EXPECT_EQ(g_memorySeam.held, 0u);
                g_session.state = kState500;
            }
        }
    }
}

TEST_F(Processing, TheBmpWriterLeavesTheFileAtBfSize) {
    // None of the line lengths is a multiple of four, so each row needs padding: 303 colour bytes
    // are 101 pixels and take 304 bytes in the file.
    const FileImage images[] = {{ImageKind::kGrey, 101, 7, 300}, {ImageKind::kColour, 303, 5, 300},
                                {ImageKind::kBilevel, 13, 9, 300}};
    for (const auto& image : images) {
        FileHandle h = CreateTransferFile(kOutput, TWFF_BMP, image);
        ASSERT_NE(h, kNoFile);
        // Moving by zero from the current position only reports it. No row has been written yet,
        // so this is where CreateTransferFile itself left the handle; it must be read before the
        // file is closed.
        const DWORD position = SetFilePointer(h, 0, nullptr, FILE_CURRENT);
        CloseFile(h);
        const Bytes file = ReadAll(kOutput);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(position, U32(file, 2));
        const uint32_t rowBytes = (BitsPerPixel(image.kind) * WidthPixels(image.kind, image.lineBytes) + 31) / 32 * 4;
        // Offset 2 is bfSize and offset 10 is bfOffBits, so the announced size must be the headers
        // and palette plus all padded rows.
        EXPECT_EQ(U32(file, 2), U32(file, 10) + rowBytes * image.lines);
    }
}

TEST_F(Processing, EscStopsTheScanOnceAndLeavesNothing) {
    struct Case {
        const char* name;
        Mech m;
        uint16_t filterCode;
        int escBeforeCall;  // -1: Esc when the bitmap filter starts
        uint16_t outcome;
    };
    // The filtered memory transfer appears twice: Esc before call 0 meets the scan, before call 1
    // the read-back. Esc during the native filter gives up the filter alone, so that transfer
    // still ends as done.
    const Case cases[] = {
        {"memory strips, during the scan", Mech::kMemory, 0, 1, TWRC_CANCEL},
        {"filtered memory, during the scan", Mech::kMemory, filter::kBlur, 0, TWRC_CANCEL},
        {"filtered memory, during the filtered read-back", Mech::kMemory, filter::kBlur, 1, TWRC_CANCEL},
        {"native, during the scan", Mech::kNative, filter::kBlur, 0, TWRC_CANCEL},
        {"native, during the filter", Mech::kNative, filter::kBlur, -1, TWRC_XFERDONE},
    };
    // At 150 dpi this is 300 bytes by 600 lines, or 38 strips of 16 rows, so Esc before call 1
    // comes long before the last strip.
    const ScanRequest base{kModeGrey, 150, {0, 0, 2400, 4800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so handles that were already live do not count as left behind.
        const size_t live = hooks::LiveGlobalHandles();
        ScanRequest r = base;
        r.filter = c.filterCode;
        if (c.escBeforeCall >= 0) {
            beforeCall = [&](int call) { if (call == c.escBeforeCall) PressEscape(); };
        } else {
            // Waiting for a stop command in the log ties the key to the filter: a busy cursor set
            // while the scanner still runs would otherwise cancel the scan instead.
            hooks::OnNextBusyCursor([this] { return Stops() > 0; }, PressEscape);
        }
        const Bytes image = Acquire(c.m, r, 16);
        // The callback refers to this pass's variables and must not outlive it.
        beforeCall = nullptr;
        EXPECT_EQ(rc, c.outcome);
        EXPECT_EQ(Stops(), 1u) << "the scanner is stopped exactly once";
        if (c.outcome == TWRC_XFERDONE) {
            EXPECT_TRUE(image == Reference(g_plan.linesToScan)) << "Esc at the filter's start leaves it unfiltered";
        }
        EXPECT_EQ(g_memorySeam.held, 0u);
        EXPECT_EQ(hooks::LiveGlobalHandles(), live) << "no global memory left";
        EXPECT_FALSE(Exists("C:\\windows\\temp\\Xfer_G.Tmp"));
        g_session.state = kState500;
        // An Esc that nothing consumed would otherwise cancel the next case.
        DrainQueue();
    }
}

// Files that independent readers check after this program (check_files.sh).
TEST_F(Processing, FilesForIndependentReaders) {
    const std::string folder = "C:\\windows\\temp\\orbalux_files";
    // The result is ignored because the folder may exist from an earlier run.
    CreateDirectoryA(folder.c_str(), nullptr);
    struct Case {
        const char* file;
        Mech m;
        ScanRequest r;
    };
    const Case cases[] = {
        {"grey.tif", Mech::kTiff, {kModeGrey, 150, {0, 1800, 2400, 4200}}},
        {"colour.tif", Mech::kTiff, {kModeColour, 100, {0, 1800, 2400, 4200}}},
        {"lineart.tif", Mech::kTiff, {kModeLineArt, 200, {0, 1800, 2400, 4200}}},
        {"halftone.tif", Mech::kTiff, {kModeHalftone, 200, {0, 1800, 2400, 4200}}},
        {"grey_interpolated.tif", Mech::kTiff, {kModeGrey, 2400, {1200, 3600, 1500, 3750}, 1}},
        {"colour_blur.tif", Mech::kTiff, {kModeColour, 100, {0, 1800, 2400, 4200}, 0, 1, 0, filter::kBlur}},
        {"grey.bmp", Mech::kBmp, {kModeGrey, 150, {0, 1800, 2400, 4200}}},
        {"colour.bmp", Mech::kBmp, {kModeColour, 100, {0, 1800, 2400, 4200}}},
        {"lineart.bmp", Mech::kBmp, {kModeLineArt, 200, {0, 1800, 2400, 4200}}},
        {"colour_interpolated.bmp", Mech::kBmp, {kModeColour, 4800, {1200, 3600, 1500, 3750}, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "\\" + c.file;
        // With any old copy gone, the existence check below proves that this run made the file.
        // The files stay on disk afterwards for the outside readers.
        DeleteFileA(path.c_str());
        Acquire(c.m, c.r, 37, path.c_str());
        EXPECT_EQ(rc, TWRC_XFERDONE);
        EXPECT_TRUE(Exists(path.c_str()));
        g_session.state = kState500;
    }
}

}  // namespace
