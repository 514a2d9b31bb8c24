// The three acquisition loops against the simulated scanner: memory strips, the whole image
// into a file, and the native loop with a placement of the test's own; every delivered line is
// compared with the scanner's own rendering.
#include "acquire_bench.h"

#include <cstring>
#include <string>

#include "acquire/acquisition.h"
#include "imaging/colour_assembly.h"
#include "imaging/interpolation.h"
#include "imaging/line_filters.h"
#include "shared/clock.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

namespace {

using acqbench::AcquireBench;
using acqbench::ScanRequest;
using acqbench::Shown;

// Grey at 600 dpi across 2602 units: 1301-byte lines, 50 of them per 64 KB segment; with the
// buffer forced down to 128 KB per half a block holds 100 lines.
const ScanRequest kHundredLineBlocks{kModeGrey, 600, {0, 0, 2600, 300}};

// Must run before SetupTransferBuffers, which reads the profile and makes the requests. AllocSize
// 1 asks for 1 MB per half, and a refused request is repeated 128 KB smaller: 1024, 896, 768, 640,
// 512, 384 and 256 KB fail, so the eighth request, for 128 KB, is served. With so little memory
// even a short image spans several blocks.
void ForceSmallBuffers() {
    bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", L"0");
    bench::SetProfile(L"ORBALUXINFO", L"AllocSize", L"1");
    ResetMemorySeam();
    FailAllocations(1, 7);  // 1 MB down to 256 KB fail; 128 KB is had
}

// The frame is 300 units long at 1200 units to the inch, so 150 lines at 600 dpi, read as blocks
// of 100 and 50 lines. A host buffer of 30 lines gets 30, 30, 30 and then the 10 left in the first
// block; the second block gives 30 and 20. A strip is cut short at the end of a block and not
// topped up from the next read.
TEST_F(AcquireBench, StripsNeverSpanTwoBlocks) {
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ForceSmallBuffers();
    ASSERT_EQ(SetupTransferBuffers(), 1);
    ASSERT_EQ(g_buffers.transferBufferSize, 128u * 1024);
    ASSERT_EQ(g_buffers.bufferLines, 100);
    ASSERT_EQ(g_plan.linesToScan, 150);
    std::vector<uint8_t> image;
    const std::vector<uint32_t> strips = RunStrips(30, image);
    EXPECT_EQ(strips, (std::vector<uint32_t>{30, 30, 30, 10, 30, 20}));
    EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
    EXPECT_EQ(image, Reference(150)) << "every line as the scanner rendered it";
    // One read for the 100 lines and one for the 50; cutting strips out of a block causes no
    // further reads.
    EXPECT_EQ(sim.Count(sim::kCmdRead), 2u);
    EXPECT_EQ(sim.Count(sim::kCmdStop), 1u);
    // The byte count of each block is filled.
    for (const auto& r : sim.Log())
        if (r.command == sim::kCmdRead) EXPECT_EQ(r.field[2], r.field[1] * 1301) << "block of " << r.field[1];
}

TEST_F(AcquireBench, SegmentsThatDoNotEndOnLinesLoseNothing) {
    // 1301-byte lines leave 486 unused bytes at the end of every 64 KB segment.
    ASSERT_EQ(Plan({kModeGrey, 600, {0, 0, 2600, 1200}}), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    // A strip of 64 lines is longer than the 50 lines of a segment, so a single strip has to cross
    // from one segment into the next.
    RunStrips(64, image);
    EXPECT_EQ(image, Reference(g_plan.linesToScan));
}

// The buffer's size has to be judged before the scanner is asked for data: the transfer fails with
// the low-memory condition and its box, and no read is sent.
TEST_F(AcquireBench, AHostBufferOfFewerThanThreeLineArtRowsIsTooSmall) {
    ASSERT_EQ(Plan({kModeLineArt, 300, {0, 0, 2400, 600}}), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    // Two full rows and one spare byte: divided by the row length the size gives 2, one row short
    // of the three demanded.
    std::vector<uint8_t> buffer(2 * g_plan.deliveredBytesPerRow + 1);
    g_hostStrip = HostStrip{buffer.data(), static_cast<uint32_t>(buffer.size()), buffer.data(), 0, 0};
    EXPECT_EQ(TransferMemoryStrip(), 0);
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_LOWMEMORY);
    EXPECT_TRUE(Shown(boxes, str::kInsufficientMemory));
    EXPECT_EQ(g_acq.stripTooSmall, 1u);
    EXPECT_EQ(sim.Count(sim::kCmdRead), 0u);
}

// The first strip has to succeed, so that the key arrives in the middle of the image. Two strips
// of 30 lines cannot reach the end of 150 lines, so the one stop counted comes from the cancel and
// not from a finished scan.
TEST_F(AcquireBench, EscapeCancelsWithOneStop) {
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    // Forgets what planning and set-up sent, so that the stop counted below belongs to the
    // transfer.
    sim.logClear();
    std::vector<uint8_t> buffer(30 * g_plan.deliveredBytesPerRow);
    g_hostStrip = HostStrip{buffer.data(), static_cast<uint32_t>(buffer.size()), buffer.data(), 0, 0};
    ASSERT_EQ(TransferMemoryStrip(), 1);
    // Posted to the thread's queue without a window. This works because the test and the transfer
    // run on the same thread, and the transfer has to look into that queue between or during
    // strips to notice the key.
    PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(TransferMemoryStrip(), 0);
    EXPECT_EQ(g_session.returnCode, TWRC_CANCEL);
    EXPECT_EQ(sim.Count(sim::kCmdStop), 1u);
    EXPECT_EQ(g_window.commandsEnabled, 1u);
}

// The first read answers 0x8321, the empty feeder, and the second succeeds. The retry must leave
// no trace: no box, a normal end of transfer, and an image without a lost or doubled line.
TEST_F(AcquireBench, AnEmptyFeederOnAReadIsAskedOnceMore) {
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    // The values of Fault1 are the command (8 is the read), the occurrence that fails, and the
    // status it returns.
    Configure("[Faults]\nFault1=8,1,0x8321\n");
    // The reset of the simulator forgot the window: plan again on the configured scanner.
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    RunStrips(200, image);
    EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(image, Reference(g_plan.linesToScan));
}

TEST_F(AcquireBench, AnEmptyFeederTwiceIsReported) {
    // The added "from" keeps the fault in force from the first read onwards, so the retry meets
    // the same status as the first attempt.
    Configure("[Faults]\nFault1=8,1,0x8321,from\n");
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    RunStrips(200, image);
    EXPECT_EQ(sim.Count(sim::kCmdRead), 2u) << "one retry, then the status counts";
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
    EXPECT_TRUE(Shown(boxes, str::kNoPaper));
}

// Unlike the empty feeder, a jam is not asked about again: one read, no strip delivered, then the
// failure with its box and a stop. A retry here would show as a second read.
TEST_F(AcquireBench, APaperJamOnAReadEndsTheTransfer) {
    Configure("[Faults]\nFault1=8,1,0x8217\n");
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    EXPECT_TRUE(RunStrips(200, image).empty());
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR);
    EXPECT_TRUE(Shown(boxes, str::kPaperJam));
    EXPECT_EQ(sim.Count(sim::kCmdRead), 1u);
    EXPECT_GE(sim.Count(sim::kCmdStop), 1u);
}

// High resolution takes its own way through the transfer, since its lines are widened before
// delivery. A failed read has to end that way too with a failure and the box for its status, here
// the open cover.
TEST_F(AcquireBench, AFailedReadInHighResolutionIsReportedToo) {
    Configure("[Faults]\nFault1=8,1,0x8414\n");
    ASSERT_EQ(Plan({kModeGrey, 900, {0, 0, 1200, 600}}), 1);
    // Guards the test's purpose: without this mode the case would repeat the ordinary path and
    // prove nothing new.
    ASSERT_EQ(g_plan.highResolutionMode, 1u);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    EXPECT_TRUE(RunStrips(50, image).empty());
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
    EXPECT_TRUE(Shown(boxes, str::kCoverOpen));
}

// One simulated sensor geometry with the resolution to scan at. The scanner text holds keys that
// stand ahead of the sections and must end in a newline, because the test appends its "[Faults]"
// section directly to it.
struct ColourCase {
    const char* name;
    const char* scanner;  // simulator configuration
    uint16_t res;
};

// The rows vary how the scan resolution relates to the base line rate. 1200 / 300 = 4 divides the
// delays 0, 8 and 16 evenly, and 600 / 600 = 1 divides 0, 4 and 8, but 1200 / 150 = 8 leaves
// remainders for 2, 9 and 23. The last row has no delays at all.
const ColourCase kColour[] = {
    {"a below b", "BaseLineRate=1200\nDelays=0,8,16\n", 300},
    {"a equals b", "BaseLineRate=600\nDelays=0,4,8\n", 600},
    {"a below b uneven", "BaseLineRate=1200\nDelays=2,9,23\n", 150},
    {"no delays", "BaseLineRate=0xFFFF\nDelays=0,0,0\n", 300},
};

class ColourAssembly : public AcquireBench, public ::testing::WithParamInterface<ColourCase> {};

// Small segments and small blocks together give many borders inside the image. At 300 dpi the
// frame is 600 pixels wide, about 1800 bytes per line, so a 4096-byte segment holds 2 lines and
// wastes the rest. The colour planes of a line must still be joined correctly when its parts
// arrive in different segments or blocks.
TEST_P(ColourAssembly, RebuildsTheScannersLinesOverManyBlocks) {
    const ColourCase& c = GetParam();
    Configure(std::string(c.scanner) + "[Faults]\nSegmentBytes=4096\n");
    ASSERT_EQ(Plan({kModeColour, c.res, {600, 1200, 3000, 6000}}), 1);
    ForceSmallBuffers();
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    // 17 lines per strip do not divide the block evenly, so strip ends and block ends fall at
    // different places.
    RunStrips(17, image);
    EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE) << c.name;
    EXPECT_GT(sim.Count(sim::kCmdRead), 3u) << "the image spans several blocks";
    const std::vector<uint8_t> expected = Reference(g_plan.linesToScan);
    ASSERT_EQ(image.size(), expected.size());
    size_t firstDiff = 0;
    while (firstDiff < image.size() && image[firstDiff] == expected[firstDiff]) ++firstDiff;
    EXPECT_EQ(firstDiff, image.size()) << c.name << ": first difference in line "
                                       << firstDiff / g_plan.scannerBytesPerLine;
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourAssembly, ::testing::ValuesIn(kColour), acqbench::CaseName());

// The widening is across only: the scanner already delivers the lines at the scan resolution, but
// 600 dots to the inch across. For grey at 900 dpi one inch arrives as 600 bytes and leaves as
// 900. The expected image is built with the same EnlargeLineDDA, so what is tested is the loop's
// handling of lines and blocks, not the stretching formula.
TEST_F(AcquireBench, HighResolutionLinesAreWidenedFromTheScannersLines) {
    const struct { const char* name; ScanRequest r; const char* scanner; } cases[] = {
        {"grey 900", {kModeGrey, 900, {0, 0, 1200, 1200}}, ""},
        {"colour 1200", {kModeColour, 1200, {600, 600, 1800, 1400}}, "BaseLineRate=1200\nDelays=0,8,16\n"},
    };
    for (const auto& c : cases) {
        Configure(c.scanner);
        ASSERT_EQ(Plan(c.r), 1) << c.name;
        ASSERT_EQ(g_plan.highResolutionMode, 1u);
        ForceSmallBuffers();
        ASSERT_EQ(SetupTransferBuffers(), 1);
        std::vector<uint8_t> image;
        RunStrips(40, image);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE) << c.name;
        EXPECT_GT(sim.Count(sim::kCmdRead), 2u) << c.name;
        // Each of the scanner's lines, stretched from 600 dpi across to the scan resolution.
        const bool colour = c.r.mode == kModeColour;
        const uint32_t rawBytes = g_plan.scannerBytesPerLine;
        // A colour line has three bytes to the pixel, so 1800 raw bytes are 600 pixels; a grey
        // line has as many pixels as bytes.
        const uint16_t pixels = static_cast<uint16_t>(colour ? rawBytes / 3 : rawBytes);
        const std::vector<uint8_t> scanned = Reference(g_plan.linesToScan);
        // The size_t operand makes the product in the wider type where size_t has more than 32
        // bits.
        std::vector<uint8_t> expected(size_t{g_plan.linesToScan} * g_plan.outputBytesPerLine);
        for (uint32_t i = 0; i < g_plan.linesToScan; ++i)
            ASSERT_EQ(EnlargeLineDDA(600, {scanned.data() + size_t{i} * rawBytes, rawBytes},
                                     {expected.data() + size_t{i} * g_plan.outputBytesPerLine, g_plan.outputBytesPerLine},
                                     colour ? 1 : 0, pixels, 1, g_plan.scanResolution, g_plan.outputBytesPerLine), 1);
        EXPECT_EQ(image, expected) << c.name;
        // The next pass plans another line length and sets up its own buffers, so this pass gives
        // its buffers back first.
        ReleaseTransferBuffers();
    }
}

// Both cases come down to 1200 dpi, 2400 / 2 and 4800 / 4. The frame is a fifth of an inch long,
// about 240 scanned lines, which must become 480 and 960 rows. The last scanned line has no
// successor to interpolate towards and still has to yield its full factor of rows; otherwise the
// sum falls short.
TEST_F(AcquireBench, InterpolatedTransfersDeliverFactorTimesTheScannedLines) {
    const struct { uint16_t res, code; uint32_t f; } cases[] = {{2400, 1, 2}, {4800, 2, 4}};
    for (const auto& c : cases) {
        ASSERT_EQ(Plan({kModeGrey, c.res, {0, 0, 300, 240}, c.code}), 1) << c.res;
        ASSERT_EQ(g_plan.interpolating, 1u);
        ASSERT_EQ(SetupTransferBuffers(), 1);
        ASSERT_EQ(SetupInterpolationBuffers(), 1);
        std::vector<uint8_t> image;
        // The host's strip holds the rows of 8 scanned lines, 16 or 32 rows.
        const std::vector<uint32_t> strips = RunStrips(8 * c.f, image);
        uint32_t rows = 0;
        for (uint32_t s : strips) rows += s;
        EXPECT_EQ(rows, c.f * g_plan.linesToScan) << c.res;
        EXPECT_EQ(g_acq.rowsDelivered, rows);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
        ReleaseTransferBuffers();
        // The line carried over between blocks is released separately from the transfer buffers;
        // left alone it would reach into the next case.
        ReleaseCarriedLine();
    }
}

// Half an inch at 300 dpi is 150 lines, so (150 + 5) / 6 = 25 of them are paced. The waits must
// come to at least 25 x 11 = 275 ms and stay below 26 x 13 = 338 ms, which leaves some room per
// wait but none for pacing every line.
TEST_F(AcquireBench, PacedGreyWaitsOnEverySixthLine) {
    ASSERT_EQ(Plan({kModeGrey, 300, {0, 0, 1200, 600}}), 1);
    ASSERT_EQ(g_plan.pacing, 1u);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    // Time is read from the virtual clock, so the bounds do not depend on the speed of the
    // machine.
    const uint32_t before = bench::VirtualClock::Now();
    std::vector<uint8_t> image;
    RunStrips(300, image);
    const uint32_t waited = bench::VirtualClock::Now() - before;
    const uint32_t paced = (g_plan.linesToScan + 5) / 6;  // lines 0, 6, 12, ...
    EXPECT_GE(waited, paced * 11u);
    EXPECT_LT(waited, (paced + 1) * 13u);
    EXPECT_EQ(image, Reference(g_plan.linesToScan));
}

// Paced scans on a tick counter that steps by 16 ms, as the system's does: the waits add up to
// the plan's, paced lines x pacingWaitMs, within one step of the counter in all.
TEST_F(AcquireBench, PacedScansTakeThePlannedWaitsOnACoarseCounter) {
    // The tolerance for the whole scan, not for one wait. If 11 ms waits were each rounded up to a
    // 16 ms step, the 50 paced lines of the 300 dpi grey scan would run 250 ms over and fail.
    constexpr uint32_t kCounterStep = 16;
    // Every line paced at 100 dpi, every sixth at 300 dpi grey, every second at 200 dpi line art.
    const ScanRequest requests[] = {
        {kModeGrey, 100, {0, 0, 1200, 1200}},
        {kModeLineArt, 100, {0, 0, 2400, 1200}},
        {kModeGrey, 300, {0, 0, 1200, 1200}},
        {kModeLineArt, 200, {0, 0, 2400, 1200}},
    };
    for (const ScanRequest& r : requests) {
        const std::string name = "mode " + std::to_string(r.mode) + " at " + std::to_string(r.res) + " dpi";
        // 1005 lies between the steps at 992 and 1008, so the first wait starts part of the way
        // through a step.
        bench::VirtualClock::Install(1005, 1, kCounterStep);  // starts between two counter steps
        ASSERT_EQ(Plan(r), 1) << name;
        ASSERT_EQ(g_plan.pacing, 1u) << name;
        ASSERT_EQ(SetupTransferBuffers(), 1) << name;
        const uint32_t lines = g_plan.linesToScan;
        const uint32_t pacedLines = r.res <= 150 ? lines : (lines + g_plan.pacingPeriod - 1) / g_plan.pacingPeriod;
        const uint32_t expected = pacedLines * g_plan.pacingWaitMs;
        const uint32_t before = bench::VirtualClock::Now();
        std::vector<uint8_t> image;
        RunStrips(37, image);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE) << name;
        // Signed, because the waits may end early as well as late; an unsigned difference would
        // turn a shortfall into a huge number.
        const int64_t off = int64_t{bench::VirtualClock::Now() - before} - expected;
        EXPECT_LE(off < 0 ? -off : off, kCounterStep)
            << name << ": " << pacedLines << " paced lines of " << g_plan.pacingWaitMs << " ms took " << expected + off;
        ReleaseTransferBuffers();
    }
}

// Owns one file in the temporary directory for the length of a scope: created empty, deleted at
// the end. The share mode is 0, so the file cannot be opened a second time while the handle lives,
// and its contents are read back through the same handle.
class TempFile {
public:
    // GetTempPathW returns the directory with its trailing backslash, so the name is simply
    // appended. With readOnly the handle lacks write access, and writing through it fails; that is
    // how a disk write error is produced.
    explicit TempFile(const wchar_t* name, bool readOnly = false) {
        wchar_t dir[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        path_ = std::wstring(dir) + name;
        DeleteFileW(path_.c_str());
        handle_ = CreateFileW(path_.c_str(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // The handle is closed before the deletion, since a file opened without sharing cannot be
    // deleted while it is open.
    ~TempFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        DeleteFileW(path_.c_str());
    }
    HANDLE handle() const { return handle_; }
    // Leaves the file pointer at the end of what it read, so it belongs after the scan and not
    // between writes.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(GetFileSize(handle_, nullptr));
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        DWORD read = 0;
        if (!out.empty()) ReadFile(handle_, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
        return out;
    }

private:
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Grey lines go straight out through a write buffer, while colour needs the read-back buffer. The
// same handle fills two places of LoopFiles, so either way the image ends in the one file that is
// compared.
TEST_F(AcquireBench, WholeImageGoesToTheFileLineForLine) {
    const struct { ScanRequest r; } cases[] = {
        {{kModeGrey, 600, {0, 0, 2600, 300}, 0, 1}},
        {{kModeColour, 300, {0, 0, 1200, 900}, 0, 1}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so that each case begins with a fresh, empty file.
        TempFile file(L"orbalux_whole.bin");
        ASSERT_EQ(Plan(c.r), 1);
        ForceSmallBuffers();
        ASSERT_EQ(SetupTransferBuffers(), 1);
        g_loopFiles = LoopFiles{file.handle(), nullptr, file.handle()};
        ASSERT_EQ(c.r.mode == kModeColour ? SetupReadBackBuffer() : SetupWriteBuffer(), 1);
        EXPECT_EQ(ScanWholeImage(), 1);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
        EXPECT_EQ(g_acq.newImage, 1u) << "the driver's next call starts a new image";
        EXPECT_EQ(file.Bytes(), Reference(g_plan.linesToScan)) << c.r.mode;
        EXPECT_EQ(sim.Count(sim::kCmdStop), 1u);
        ReleaseTransferBuffers();
        // The file's handle is closed when this pass ends; the global must not keep it.
        g_loopFiles = LoopFiles{};
    }
}

// Descreening with a filter set goes through the whole-image loop, with the file in the second
// place of LoopFiles. The check on deMoire makes sure the scan leaves the user's setting as it
// was.
TEST_F(AcquireBench, DescreenSmoothsEveryBlockAndKeepsTheSetting) {
    TempFile file(L"orbalux_descreen.bin");
    ScanRequest r{kModeGrey, 600, {0, 0, 2600, 300}, 0, 1, 1, 3};
    ASSERT_EQ(Plan(r), 1);
    ForceSmallBuffers();
    ASSERT_EQ(SetupTransferBuffers(), 1);
    g_loopFiles = LoopFiles{nullptr, file.handle(), nullptr};
    ASSERT_EQ(SetupWriteBuffer(), 1);
    ASSERT_EQ(ScanWholeImage(), 1);
    EXPECT_EQ(g_settings.deMoire, 1u);
    // Each block smoothed on its own: the expected image is the reference, block by block.
    std::vector<uint8_t> expected = Reference(g_plan.linesToScan);
    const uint32_t lineBytes = g_plan.outputBytesPerLine;
    for (uint32_t first = 0; first < g_plan.linesToScan; first += g_buffers.bufferLines) {
        const uint32_t lines = std::min<uint32_t>(g_buffers.bufferLines, g_plan.linesToScan - first);
        uint8_t* block = expected.data() + size_t{first} * lineBytes;
        Convolve3x3(block, lineBytes, lines, kDescreenSmoothKernel, kModeGrey);
        Convolve3x3(block, lineBytes, lines, kDescreenBoxKernel, kModeGrey);
    }
    EXPECT_EQ(file.Bytes(), expected);
    ReleaseTransferBuffers();
    g_loopFiles = LoopFiles{};
}

// Asked for 200 dpi, the plan scans at 300 and reduces. Strips of 7 rows are much shorter than a
// block, so many strips are cut from one block, and a block smoothed again for a later strip would
// differ from the expected image.
TEST_F(AcquireBench, ReducedStripsAreDescreenedOncePerBlock) {
    ASSERT_EQ(Plan({kModeGrey, 200, {0, 0, 4800, 2400}, 0, 2, 1}), 1);
    ASSERT_EQ(g_plan.deMoireReduction, 1u);
    ForceSmallBuffers();
    ASSERT_EQ(SetupTransferBuffers(), 1);
    std::vector<uint8_t> image;
    const std::vector<uint32_t> strips = RunStrips(7, image);
    EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
    EXPECT_GT(sim.Count(sim::kCmdRead), 1u);
    // The scanner's lines, smoothed and reduced block by block.
    std::vector<uint8_t> scanned = Reference(g_plan.linesToScan);
    std::vector<uint8_t> expected;
    const uint32_t lineBytes = g_plan.outputBytesPerLine;
    for (uint32_t first = 0; first < g_plan.linesToScan; first += g_buffers.bufferLines) {
        const uint32_t lines = std::min<uint32_t>(g_buffers.bufferLines, g_plan.linesToScan - first);
        std::vector<uint8_t> block(scanned.begin() + size_t{first} * lineBytes,
                                   scanned.begin() + size_t{first + lines} * lineBytes);
        Convolve3x3(block.data(), lineBytes, lines, kDescreenSmoothKernel, kModeGrey);
        // The line numbers are those of the whole image, so the pattern of kept lines carries on
        // from block to block. The reduction works in place: the kept rows, now reducedLineBytes
        // long, stand at the front of the block.
        const uint32_t kept = ReduceAndBox(g_descreenMaps, block.data(), first, first + lines);
        expected.insert(expected.end(), block.begin(), block.begin() + size_t{kept} * g_plan.reducedLineBytes);
    }
    // Checks the expected image against the plan first, so that a wrong reference is not mistaken
    // for a wrong transfer.
    EXPECT_EQ(expected.size(), size_t{g_plan.reducedLines} * g_plan.reducedLineBytes);
    EXPECT_EQ(image, expected);
}

// A driver whose segments are small, or a profile buffer larger than 255 segments, needs more
// entries than the table holds: the buffer becomes what the table can describe, and the scan
// goes on in it.
TEST_F(AcquireBench, BuffersShrinkToWhatTheSegmentTableDescribes) {
    struct Case {
        const char* name;
        uint32_t segmentBytes;
        const wchar_t* allocSize;  // null: sized from 64 MB of physical memory (8 MB)
        uint32_t half;             // each half of the transfer block
    };
    // Two rows miss by a single segment: 8 MB / 32 KB and 16 MB / 64 KB both need 256 entries, one
    // more than the 255 that fit. The others are far over, such as 8 MB / 4 KB = 2048. Each half
    // then shrinks to 255 segments, for 4 KB segments 1044480 bytes.
    const Case cases[] = {
        {"4 KB segments", 4096, nullptr, 255 * 4096},
        {"16 KB segments", 16384, nullptr, 255 * 16384},
        {"32 KB segments", 32768, nullptr, 255 * 32768},
        {"AllocSize 16", 65536, L"16", 255 * 65536},
        {"AllocSize 1023", 65536, L"1023", 255 * 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("[Faults]\nSegmentBytes=" + std::to_string(c.segmentBytes) + "\n");
        ASSERT_EQ(Plan({}), 1);  // grey, 300 dpi, one inch square
        bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", c.allocSize ? L"0" : nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"AllocSize", c.allocSize);
        ResetMemorySeam();
        // Follows the reset of the seam and precedes the set-up that reads it.
        SetPhysicalMemoryOverride(64ull << 20);
        ASSERT_EQ(SetupTransferBuffers(), 1);
        EXPECT_EQ(g_buffers.transferBufferSize, c.half);
        EXPECT_EQ(g_buffers.segmentCount, kSegmentEntries);
        std::vector<uint8_t> image;
        RunStrips(64, image);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
        EXPECT_EQ(image, Reference(g_plan.linesToScan));
        ReleaseTransferBuffers();
        EXPECT_EQ(g_memorySeam.held, 0u);
    }
}

// A line has to lie whole within one segment, so no choice of buffer size can help and the set-up
// itself must fail. The release afterwards must cope with a set-up that stopped part of the way.
TEST_F(AcquireBench, LinesLongerThanEverySegmentAreRefused) {
    // 4 KB segments cannot hold one 5100-byte line of a bed-wide 600 dpi grey scan.
    Configure("[Faults]\nSegmentBytes=4096\n");
    ASSERT_EQ(Plan({kModeGrey, 600, {0, 0, 10200, 600}}), 1);
    ASSERT_GT(g_plan.rawLineBytes, 4096);
    EXPECT_EQ(SetupTransferBuffers(), 0);
    ReleaseTransferBuffers();
    EXPECT_EQ(g_memorySeam.held, 0u);
}

// The image takes two blocks of 100 and 50 lines. The write of the first one fails, so a second
// read or a second message would mean that the loop went on after the error.
TEST_F(AcquireBench, TheFirstWriteErrorEndsTheWholeImage) {
    TempFile file(L"orbalux_readonly.bin", true);
    ASSERT_EQ(Plan({kModeGrey, 600, {0, 0, 2600, 300}, 0, 1}), 1);
    ForceSmallBuffers();
    ASSERT_EQ(SetupTransferBuffers(), 1);
    g_loopFiles = LoopFiles{file.handle(), nullptr, nullptr};
    ASSERT_EQ(SetupWriteBuffer(), 1);
    EXPECT_EQ(ScanWholeImage(), 0);
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE);
    size_t shown = 0;
    // Adds 1 for each box that carries the write-error text, so a message repeated per block would
    // be counted.
    for (const auto& b : boxes.boxes()) shown += b.text.find(LoadText(str::kWriteDiskError)) != std::wstring::npos;
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(sim.Count(sim::kCmdRead), 1u) << "no block is read after the failed write";
    g_loopFiles = LoopFiles{};
}

// Global because the placement is handed over as a plain function and has nowhere else to keep its
// results; the test clears both vectors before each scan.
std::vector<uint8_t> g_placed;
std::vector<std::pair<uint16_t, uint16_t>> g_placedRanges;
// Both line numbers are inclusive: 0 and 99 mean 100 lines. The block starts at the front of
// outputBuffer whatever its first line is, so it is copied out during the call and appended.
void PlaceForTest(uint16_t first, uint16_t last, uint32_t lineBytes) {
    g_placedRanges.push_back({first, last});
    // The unsigned 1u turns the int difference into an unsigned value; the braces would reject an
    // int as a narrowing conversion.
    const size_t bytes = size_t{last - first + 1u} * lineBytes;
    g_placed.insert(g_placed.end(), g_buffers.outputBuffer, g_buffers.outputBuffer + bytes);
}

TEST_F(AcquireBench, NativeLoopHandsEveryBlockToThePlacement) {
    const struct { ScanRequest r; } cases[] = {
        {{kModeGrey, 600, {0, 0, 2600, 300}, 0, 0}},
        {{kModeColour, 300, {0, 0, 1200, 900}, 0, 0}},
        {{kModeLineArt, 300, {0, 0, 2400, 1200}, 0, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Plan(c.r), 1);
        ForceSmallBuffers();
        ASSERT_EQ(SetupTransferBuffers(), 1);
        g_placed.clear();
        g_placedRanges.clear();
        EXPECT_EQ(ScanIntoDib(PlaceForTest), 1);
        EXPECT_EQ(g_session.returnCode, TWRC_XFERDONE);
        EXPECT_EQ(g_placed, Reference(g_plan.linesToScan)) << c.r.mode;
        ASSERT_FALSE(g_placedRanges.empty());
        EXPECT_EQ(g_placedRanges.front().first, 0);
        EXPECT_EQ(g_placedRanges.back().second, g_plan.linesToScan - 1);
        for (const auto& r : sim.Log())
            if (r.command == sim::kCmdRead)
                EXPECT_EQ(static_cast<uint32_t>(r.field[2]), static_cast<uint32_t>(r.field[1]) * g_plan.rawLineBytes);
        ReleaseTransferBuffers();
    }
}

// The step is 1048576 - 917504 = 131072 bytes per half, and a request covers both halves, which is
// why each size is doubled. Three requests fail and the fourth, 2 x 655360, is served.
TEST_F(AcquireBench, BufferRetriesStepDownByTheGranularity) {
    ASSERT_EQ(Plan({}), 1);
    bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", L"0");
    bench::SetProfile(L"ORBALUXINFO", L"AllocSize", L"1");
    ResetMemorySeam();
    RecordAllocationRequests();
    FailAllocations(1, 3);
    ASSERT_EQ(SetupTransferBuffers(), 1);
    // Only the first four requests are compared, since those for the other buffers follow them.
    const std::vector<uint32_t> asked(g_memorySeam.requested.begin(), g_memorySeam.requested.begin() + 4);
    EXPECT_EQ(asked, (std::vector<uint32_t>{2 * 1048576, 2 * 917504, 2 * 786432, 2 * 655360}));
    EXPECT_EQ(g_buffers.transferBufferSize, 655360u);
    ReleaseTransferBuffers();
    EXPECT_EQ(g_memorySeam.held, 0u);
    // Every request failing: nothing is left allocated.
    ResetMemorySeam();
    FailAllocations(1, 1000);
    EXPECT_EQ(SetupTransferBuffers(), 0);
    EXPECT_EQ(g_memorySeam.held, 0u);
    // The work area failing after the transfer block: the release frees the block.
    ResetMemorySeam();
    FailAllocations(2, 1);
    EXPECT_EQ(SetupTransferBuffers(), 0);
    ReleaseTransferBuffers();
    EXPECT_EQ(g_memorySeam.held, 0u);
}

// 32 MB of physical memory gives 4 MB per half and 40 MB gives 8 MB. The first request must
// already have the right size, so the result is not reached by retries.
TEST_F(AcquireBench, PhysicalMemorySetsTheBuffer) {
    ASSERT_EQ(Plan({}), 1);
    const struct { uint64_t phys; uint32_t size; } cases[] = {{32ull << 20, 4u << 20}, {40ull << 20, 8u << 20}};
    for (const auto& c : cases) {
        ResetMemorySeam();
        RecordAllocationRequests();
        SetPhysicalMemoryOverride(c.phys);
        ASSERT_EQ(SetupTransferBuffers(), 1);
        EXPECT_EQ(g_buffers.transferBufferSize, c.size);
        EXPECT_EQ(g_memorySeam.requested.front(), 2 * c.size);
        ReleaseTransferBuffers();
    }
}

}  // namespace

namespace {
// The buffer size a user sets in the profile: digits only, 1 ... 1023 MB; anything else
// takes the default of 2 MB.
TEST_F(AcquireBench, ProfileBufferSizeIsReadWithinItsLimits) {
    // Looking at the first request shows the size that was read, before any step down could hide
    // it. "3" asks for 2 x 3 = 6 MB; reading "12x" by its leading digits would ask for 24 MB
    // instead of the default's 4.
    struct Case {
        const wchar_t* allocSize;
        uint32_t firstRequest;  // both halves of the transfer block
    };
    constexpr uint32_t kMiB = 1024 * 1024;
    const Case cases[] = {
        {L"1", 2 * kMiB}, {L"3", 6 * kMiB}, {L"-5", 4 * kMiB}, {L"4000", 4 * kMiB}, {L"12x", 4 * kMiB},
    };
    ASSERT_EQ(Plan(kHundredLineBlocks), 1);
    for (const Case& c : cases) {
        bench::SetProfile(L"ORBALUXINFO", L"AutoAlloc", L"0");
        bench::SetProfile(L"ORBALUXINFO", L"AllocSize", c.allocSize);
        ResetMemorySeam();
        RecordAllocationRequests();
        ASSERT_EQ(SetupTransferBuffers(), 1);
        ASSERT_FALSE(g_memorySeam.requested.empty());
        EXPECT_EQ(g_memorySeam.requested.front(), c.firstRequest) << "AllocSize " << std::string(c.allocSize, c.allocSize + wcslen(c.allocSize));
        ReleaseTransferBuffers();
    }
}
}  // namespace
