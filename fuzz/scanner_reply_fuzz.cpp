// Any bytes as the replies of a hostile I/O driver: the inquiry data of test unit ready, a
// status word, the image status that get parameters hands on (bytes per line, lines, base line
// rate, colour line delays), the segment table of BUF_ADDR and the raw colour lines of the read
// blocks. Each decoder keeps its promises: the identity and the profile get printable text, every
// status word has its message, a plan made from the reply holds together and its image
// information describes rows as long as those delivered, a sequence the planning lets through
// is assembled block by block within its holding area with every channel's lines in order, and
// a segment table is trimmed to whole lines that can be gathered in place.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_input.h"
#include "acquire/acquisition.h"
#include "acquire/image_info.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "device/identify_rules.h"
#include "device/segment_table.h"
#include "imaging/colour_assembly.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/string_ids.h"

namespace {

using fuzz::Require;

using Replies = fuzz::Input;  // the driver's bytes, in order

void Inquiry(Replies& in) {
    Block& tur = g_blocks.testUnitReady;
    tur.clear();
    in.fill(tur.data() + cmd::test_unit_ready::kDataArea, cmd::test_unit_ready::kDataBytes);
    const InquiryFacts facts = ReadInquiry(tur);
    const uint8_t options = tur.u8(cmd::test_unit_ready::kOptionByte);
    Require(facts.transparencyUnit == ((options & 0x40) != 0) && facts.feeder == ((options & 0x04) != 0) &&
            facts.feederPaper == ((options & 0x08) != 0));
    for (size_t i = 0; i < 4; ++i) Require(facts.modelWords[i] == tur.u16(cmd::test_unit_ready::kModelWords + 2 * i));
    // The revision goes to the host's identity, the profile and the information box: text that
    // ends at a zero and holds no control character (a line break would start a profile line).
    Require(facts.firmware[4] == '\0');
    for (size_t i = 0; i < 4 && facts.firmware[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(facts.firmware[i]);
        Require(c >= 0x20 && c != 0x7F);
        Require(c == tur.u8(cmd::test_unit_ready::kFirmware + i) || c == ' ');
    }

    TW_IDENTITY identity;
    std::memset(&identity, 0xAA, sizeof identity);
    MarkIdentityFound(identity, facts);
    const char* info = identity.Version.Info;
    const size_t length = strnlen(info, sizeof identity.Version.Info);
    Require(length < sizeof identity.Version.Info && info[0] == '1');
    constexpr char kSuffix[] = "ORBALUX.DS\nParallel Port\n";
    Require(length >= sizeof kSuffix - 1 && std::strcmp(info + length - (sizeof kSuffix - 1), kSuffix) == 0);
    Require(std::strcmp(identity.ProductFamily, "Flatbed Scanner") == 0);
    MarkIdentityNotFound(identity);
    Require(info[0] == '0');
}

void Sense(Replies& in) {
    const uint16_t status = in.u16();
    const uint16_t id = SenseMessageId(status);
    const uint16_t expected = status == kStatusPaperJam  ? str::kPaperJam
                              : status == kStatusNoPaper  ? str::kNoPaper
                              : status == kStatusCoverOpen ? str::kCoverOpen
                                                           : str::kScannerNotReady;
    Require(id == expected);
}

// The raw line of index k (from 1) as the driver sends it: the index in every pixel pair.
uint8_t RawByte(uint32_t k, size_t pixel) { return static_cast<uint8_t>(pixel % 2 == 0 ? k : k >> 8); }
uint32_t IndexAt(std::span<const uint8_t> line, size_t channel, size_t n) {
    const uint32_t k = line[channel] | line[3 + channel] << 8;
    for (size_t p = 0; p < n; ++p) Require(line[3 * p + channel] == RawByte(k, p));  // one raw line per channel
    return k;
}

// Blocks of raw colour lines through the counters and the assembly, as the block reader runs them.
void AssembleScan(Replies& in, uint16_t pixels, uint32_t scanLines) {
    const LineSequence seq = CurrentLineSequence();
    if (!ColourHoldingAreaFits(pixels, seq, kColourWorkAreaBytes)) return;  // refused before the scan
    const uint16_t n = 2;  // enough to carry a line's index; the sequence does not depend on it
    std::vector<uint8_t> holding(ColourHoldingBytesNeeded(n, seq));
    Require(!holding.empty());
    ColourAssemblyState state{};
    const uint32_t total = std::min<uint32_t>(scanLines, 400);
    uint32_t done = 0, rawSent = 0;
    uint32_t last[3] = {0, 0, 0};
    for (uint32_t first = 1; done < total; first = 0) {
        // A block as the reader sizes it: the raw lines it holds, the output lines, the loop.
        const uint32_t capacity = 1 + in.u8() * 4u;
        const uint8_t shape = in.u8();
        const uint32_t outputLines = 1 + (shape & 0x3F);
        const BlockInputs block{total - done, outputLines, (shape & 0x40) != 0, (shape & 0x80) != 0, outputLines};
        const ColourBlockSize size = SizeColourBlockLines(state, first, capacity, block, seq);
        const uint32_t lines = size.lines, raw = size.rawLines;
        if (lines == 0) return;
        Require(lines <= outputLines && lines <= total - done);
        Require(raw >= lines && raw <= capacity);
        std::vector<uint8_t> rawLines(size_t{raw} * n);
        for (uint32_t k = 0; k < raw; ++k)
            for (size_t p = 0; p < n; ++p) rawLines[size_t{k} * n + p] = RawByte(rawSent + k + 1, p);
        std::vector<uint8_t> out(size_t{lines} * 3 * n);
        // The planning let this sequence through: the assembly must not run out of room.
        Require(AssembleColourLines(state.assembly, first, n, static_cast<uint16_t>(lines), rawLines, out, holding, seq) == 1);
        for (uint32_t j = 0; j < lines; ++j) {
            const std::span<const uint8_t> line(out.data() + size_t{j} * 3 * n, 3 * n);
            uint32_t k[3];
            for (size_t c = 0; c < 3; ++c) {
                k[c] = IndexAt(line, c, n);
                Require(k[c] > last[c] && k[c] <= rawSent + raw);  // each channel's lines in order
                last[c] = k[c];
            }
            Require(k[2] > k[0] && k[2] > k[1]);  // blue comes last
        }
        rawSent += raw;
        done += lines;
    }
}

void Plan(Replies& in) {
    ApplySettingsStartValues();
    ResetCapabilityDefaults();
    g_plan = ScanPlan{};
    g_blocks.setWindow.clear();
    g_blocks.imageStatus.clear();
    constexpr uint16_t kModes[] = {kModeLineArt, kModeHalftone, kModeGrey, kModeColour};
    g_settings.scanMode = kModes[in.u8() % 4];
    const uint8_t flags = in.u8();
    g_settings.dpiScale = flags % 6;
    g_settings.deMoire = (flags >> 3) & 1;
    g_settings.filterMode = (flags >> 4) & 3;
    g_caps.xferMechIndex = (flags >> 6) % 3;
    const uint16_t scanRes = static_cast<uint16_t>(1 + in.u16() % 9600);
    SetScanRes(scanRes);
    ScanFrame frame{in.u16() % 10201u, in.u16() % 16801u, 0, 0};
    frame.right = std::min<uint32_t>(frame.left + 1 + in.u16(), 10200);
    frame.bottom = std::min<uint32_t>(frame.top + 1 + in.u16(), 16800);
    // The frame is the user's or the host's, not the driver's: the plain width test (the pixel-
    // counting one of one host searches the bed quadratically, which says nothing of the replies).
    if (!ChooseScanResolution(frame, false)) return;

    // The image status reply, kept as the planning keeps it.
    Block& status = g_blocks.imageStatus;
    in.fill(status.data() + cmd::get_image_status::kBytesPerLine, 9);
    const uint16_t baseRate = KeepLineSequence(status, g_blocks.setWindow);
    (void)DelayResolution(g_blocks.setWindow.u16(cmd::set_window::kResolution), baseRate);

    const ScannerReply reply{status.u16(cmd::get_image_status::kBytesPerLine), status.u16(cmd::get_image_status::kLines)};
    if (reply.lines == 0 || !DerivePlanSizes(reply)) return;
    const uint16_t mode = g_settings.scanMode;
    Require(g_plan.rawLineBytes == reply.bytesPerLine && g_plan.linesToScan == reply.lines);
    Require(g_plan.pixelsPerLine != 0 && g_plan.pixelsPerLine == PixelsOfLine(g_plan.outputBytesPerLine, mode));
    Require(g_plan.dibRowBytes % 4 == 0 && g_plan.dibRowBytes >= g_plan.outputBytesPerLine &&
            g_plan.dibRowBytes < g_plan.outputBytesPerLine + 4);
    Require(g_plan.deliveredBytesPerRow != 0 && g_plan.imageLength >= g_plan.linesToScan);

    // What the host is told: rows no longer than those it is handed.
    ScanPlan told = g_plan;
    const TW_IMAGEINFO info = ComputeImageInfo({scanRes, mode, g_settings.dpiScale, 1200, false, false}, told);
    Require(info.ImageWidth > 0 && info.ImageLength > 0);
    Require(uint64_t(info.ImageWidth) * info.BitsPerPixel <= uint64_t{8} * told.deliveredBytesPerRow);

    if (mode == kModeColour) AssembleScan(in, static_cast<uint16_t>(reply.bytesPerLine / 3), g_plan.linesToScan);
}

// BUF_ADDR's table as the driver fills it, trimmed to whole lines; a table that lies inside the
// raw area in order can be gathered to the area's start without overtaking a line not yet moved.
void Segments(Replies& in) {
    std::vector<uint8_t> table(kSegmentTableBytes);
    const uint16_t count = in.u8();
    const uint32_t lineBytes = in.u16();
    const uint32_t start = 0x10000, size = in.u32();
    for (size_t i = 0; i < std::min<size_t>(count, kSegmentEntries); ++i)
        SetSegment(table.data(), i, in.u32(), in.u16(), start + (in.u32() & 0xFFFFF));
    const std::vector<uint8_t> sent = table;

    const uint32_t capacity = TreatRawSegments(table.data(), count, lineBytes);
    if (count < kMinSegmentCount || count > kSegmentEntries || lineBytes == 0) {
        Require(capacity == 0 && table == sent);
        return;
    }
    uint64_t lines = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const uint32_t l = SegmentLines(table.data(), i);
        Require(l <= kMaxSegmentLines && l == std::min(SegmentLength(sent.data(), i) / lineBytes, kMaxSegmentLines));
        Require(SegmentLength(table.data(), i) == l * lineBytes && SegmentAddress(table.data(), i) == SegmentAddress(sent.data(), i));
        lines += l;
    }
    Require(capacity == lines);
    const size_t last = (size_t{count} - 1) * kSegmentEntryBytes;
    Require(std::equal(table.begin() + last, table.end(), sent.begin() + last));  // the last entry stays

    if (!SegmentsWithin(table.data(), count, start, size)) return;
    uint64_t gathered = start;
    for (size_t i = 0; i + 1 < count; ++i) {
        const uint64_t a = SegmentAddress(table.data(), i), length = SegmentLength(table.data(), i);
        Require(a >= gathered && a + length <= uint64_t{start} + size);
        gathered += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    Replies in{data, size};
    Inquiry(in);
    Sense(in);
    Segments(in);
    Plan(in);
    return 0;
}
