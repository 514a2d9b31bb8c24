/*
 * Executes scanner commands against one ScannerState and writes results and a status into the
 * caller's block. ExecuteCommand counts the send, lets a scheduled fault pre-empt the command,
 * then dispatches. An accepted set-window command prepares geometry, line order and sampler in
 * s.scan; reads then pull lines from that scan, format them with the current tone tables and
 * scatter them over the caller's segments until a stop or a new window ends it. DescribeBuffer
 * builds segment tables in the layout that reads take. Finished commands and buffer descriptions
 * leave a log record, which is turned into text here too.
 */
#include "scanner_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim_bytes.h"

namespace sim {
namespace {

constexpr size_t kCountedCommands = 257;  // 0 ... 255 own counters, the rest share one
// A base line rate below this stands for the older mechanism: it steps at 75 lines per inch
// and doubles every resolution below this value.
constexpr uint32_t kSlowRateLimit = 50;
constexpr uint32_t kSlowRateStep = 75;

// Without a clock the time stays 0, so a busy period that has begun never runs out.
uint32_t Now(const ScannerState& s) { return s.env.now ? s.env.now(s.env.clockContext) : 0; }

// The busy flag is cleared lazily, by the first query after the period has passed. Only the two
// readiness commands ask; a new window or a read is accepted while the scanner is busy.
bool Busy(ScannerState& s) {
    if (!s.busyPending) return false;
    // The unsigned difference survives a wrap of the millisecond clock: busy since 0xFFFFFFF0 and
    // now 0x10 gives 32 ms.
    if (static_cast<uint32_t>(Now(s) - s.busySince) >= s.config.busyMs) s.busyPending = false;
    return s.busyPending;
}

// Numbers the record, stores it while there is room and passes its text to the sink. A full log
// keeps its oldest records and counts the rest as dropped, but the sink still receives them.
void Log(ScannerState& s, uint32_t command, uint32_t status, uint32_t handle,
         std::initializer_list<int64_t> fields) {
    LogRecord r{};
    r.sequence = ++s.logSequence;
    r.command = command;
    r.status = status;
    r.handle = handle;
    size_t i = 0;
    for (const int64_t f : fields) {
        if (i == kLogFields) break;
        // Fields are stored as signed 32-bit values, so a table hash of 2166136261 appears in the
        // log as -2128831035.
        r.field[i++] = static_cast<int32_t>(f);
    }
    if (s.log.size() < kLogCapacity) s.log.push_back(r);
    else ++s.logDropped;
    if (s.env.logSink) s.env.logSink(s.env.logContext, FormatLogRecord(r).c_str());
}

// Puts the status into the block and returns the same value, so that the two cannot differ.
uint16_t Finish(uint8_t* block, uint16_t status) {
    PutU16(block, off::kStatus, status);
    return status;
}

// FNV-1a of a table's entries, so that the log can tell which tables were sent.
uint32_t TableHash(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// The scan ends: a scan that delivered lines leaves the scanner busy for a while.
void EndScan(ScannerState& s) {
    // Tested before the flags are cleared below. A window that was set but never delivered a line
    // causes no busy period.
    if (s.scan.started && s.config.busyMs > 0) {
        s.busyPending = true;
        s.busySince = Now(s);
    }
    // Page counts and rawDelivered stay as they are: a feeder page stopped early is not used up,
    // and a repeated stop logs the same line count again.
    s.scan.windowSet = false;
    s.scan.started = false;
    s.scan.sampler.reset();
    s.scan.rowCache.clear();
    s.scan.rowCacheTag.clear();
}

uint8_t OptionBits(const ScannerState& s) {
    uint8_t bits = 0;
    if (s.config.transparencyUnit) bits |= kOptTransparency;
    if (s.config.feeder) bits |= kOptFeeder;
    if (s.config.feeder && s.pagesLeft > 0) bits |= kOptFeederPaper;
    return bits;
}

// Fills in the identification data even while the scanner is busy; only the status and the log
// then tell the difference.
uint16_t TestUnitReady(ScannerState& s, uint8_t* block, uint32_t handle) {
    uint8_t* d = block + off::kInquiry;
    std::memset(d, 0, off::kInquiryBytes);
    d[0] = 0x06;   // device type: scanner
    d[2] = 0x02;   // SCSI-2
    // The additional-length byte of SCSI inquiry data counts the bytes after itself, hence the
    // total less the first five.
    d[4] = static_cast<uint8_t>(off::kInquiryBytes - 5);
    // The vendor and product fields are fixed at 8 and 16 characters, padded with spaces and
    // without a terminating zero.
    std::memcpy(d + 8, "ORBALUX ", 8);
    std::memcpy(d + 16, "FLATBED SIM 1200", 16);
    // A firmware text shorter than four characters is filled up with spaces, and a longer one is
    // cut.
    for (size_t i = 0; i < 4; ++i)
        block[off::kFirmware + i] = i < s.config.firmware.size() ? static_cast<uint8_t>(s.config.firmware[i]) : ' ';
    std::memcpy(block + off::kBedType, "FB12", 4);
    const uint8_t options = OptionBits(s);
    PutU16(block, off::kModelWords, kMaxResolution);
    PutU8(block, off::kOptions - 1, 0x01);
    PutU8(block, off::kOptions, options);
    PutU16(block, off::kModelWords + 4, kMaxAcross);
    PutU16(block, off::kModelWords + 6, 10);
    PutU16(block, off::kDriverVersion, kDriverVersion);
    PutU16(block, off::kTargetId, kTargetId);
    // Asked once and kept, because the query can clear the flag; status and log record then agree.
    const bool busy = Busy(s);
    const uint16_t status = busy ? kStatusNotReady : kStatusGood;
    Log(s, kCmdTestUnitReady, status, handle, {options, busy ? 1 : 0});
    return Finish(block, status);
}

// Checks the whole request before touching the scan, so a refused window leaves the previous scan
// ready to be read further.
uint16_t SetWindow(ScannerState& s, uint8_t* block, uint32_t handle) {
    Window w{GetU16(block, off::kWinLeft), GetU16(block, off::kWinTop), GetU16(block, off::kWinRight),
             GetU16(block, off::kWinBottom)};
    const uint8_t source = GetU8(block, off::kWinSource), composition = GetU8(block, off::kWinComposition);
    const uint8_t speed = GetU8(block, off::kWinSpeed), depth = GetU8(block, off::kWinDepth);
    const uint16_t resolution = GetU16(block, off::kWinResolution);
    Geometry g;
    // Captures g by reference: the record shows the geometry as it stands at the moment of return,
    // zeros if it was not yet computed.
    auto done = [&](uint16_t status) {
        Log(s, kCmdSetWindow, status, handle,
            {w.left, w.top, w.right, w.bottom, source, composition, speed, resolution, depth,
             GetU8(block, off::kWinFixed), g.bytesPerLine, g.lines});
        return Finish(block, status);
    };
    if (source > 3 || composition > 3) return done(kStatusBadWindow);
    const auto mode = static_cast<Mode>(composition);
    // Pixel depth required for each composition. The 0 for halftone is a placeholder, since
    // halftone accepts any depth.
    constexpr uint8_t kDepths[4] = {1, 0, 8, 24};
    if (mode != Mode::Halftone && depth != kDepths[composition]) return done(kStatusBadWindow);
    const bool film = source == 1 || source == 2;
    if (film && !s.config.transparencyUnit) return done(kStatusBadWindow);
    if (source == 3 && !s.config.feeder) return done(kStatusBadWindow);
    const uint32_t areaWidth = film ? kFilmWidth : kBedWidth, areaLength = film ? kFilmLength : kBedLength;
    if (resolution == 0 || resolution > kMaxResolution || w.right <= w.left || w.bottom <= w.top ||
        w.right > areaWidth || w.bottom > areaLength)
        return done(kStatusBadWindow);
    const bool slowMechanism = s.config.baseLineRate < kSlowRateLimit;
    // With a base rate of 40, a request for 30 is scanned at 60, while 50 and above stay as
    // requested. Geometry, sampler and line order must all use this value, or line counts and
    // colour order would disagree.
    const uint32_t scanRes = slowMechanism && resolution < kSlowRateLimit ? 2u * resolution : resolution;
    if (!ComputeGeometry(w, scanRes, mode, g)) return done(kStatusBadWindow);
    // Paper is checked last, so a faulty window is reported as such even with an empty feeder. The
    // geometry is cleared to log no lines for a scan that will not happen.
    if (source == 3 && s.pagesLeft == 0) {
        g = Geometry{};
        return done(kStatusNoPaper);
    }
    // From here the request is accepted. This must come before the new state is filled in, since
    // it clears the window flag, the sampler and the row cache.
    EndScan(s);
    ScanState& sc = s.scan;
    sc.windowSet = true;
    sc.pageUsed = false;
    sc.window = w;
    sc.mode = mode;
    sc.source = static_cast<Source>(source);
    sc.resolution = scanRes;
    // The page number is only a preview of the count; the page is taken from the feeder when a
    // read completes the image.
    sc.page = source == 3 ? s.pagesUsed + 1 : 0;
    sc.geometry = g;
    sc.nextRow = 0;
    sc.rawDelivered = 0;
    StartSequence(sc.sequence, scanRes, slowMechanism ? kSlowRateStep : s.config.baseLineRate, s.config.delays);
    // The view points into s.bedImage, so that picture must stay in place as long as the sampler
    // exists.
    const BedView view{s.bedImage.width ? &s.bedImage : nullptr, sc.source, sc.page};
    sc.sampler = std::make_unique<RowSampler>(view, w, g.acrossDpi, scanRes, g.pixels);
    if (mode == Mode::Colour) {
        const uint8_t* d = s.config.delays;
        // A channel delivers at most one row per step, so the earliest channel leads the latest by
        // at most the spread of the delays. Delays of 0, 8 and 16 give a spread of 16 and 19
        // slots, enough to sample each row once for all three channels.
        const size_t spread = size_t{std::max({d[0], d[1], d[2]})} - std::min({d[0], d[1], d[2]});
        sc.rowCache.assign(spread + 3, {});
        sc.rowCacheTag.assign(spread + 3, -1);
    }
    // Compares the requested resolution, not the doubled one.
    PutU8(block, off::kWinReply, resolution > kMaxAcross ? 1 : 0);
    PutU8(block, off::kWinReply + 1, static_cast<uint8_t>(mode == Mode::Grey ? 8 : mode == Mode::Colour ? 24 : 1));
    PutU8(block, off::kWinReply + 2, source);
    return done(kStatusGood);
}

// Works in two passes: the first checks all four tables, the second copies them. A bad count in
// the last table therefore leaves the current tables untouched.
uint16_t SendToneTables(ScannerState& s, uint8_t* block, uint32_t handle) {
    uint16_t counts[4] = {};
    uint32_t hashes[4] = {};
    size_t at = off::kToneFirstCount;
    bool ok = true;
    for (size_t k = 0; k < 4 && ok; ++k) {
        counts[k] = GetU16(block, at);
        // A bad count ends the pass, because the position of the next table depends on it: a
        // 256-entry table puts the next count 258 bytes further on.
        ok = counts[k] == 256 || counts[k] == kToneEntries;
        if (ok) hashes[k] = TableHash(block + at + 2, counts[k]);
        at += 2 + counts[k];
    }
    uint16_t status = kStatusBadTables;
    if (ok) {
        at = off::kToneFirstCount;
        // A 256-entry table overwrites only the start of its array; the count stored with it tells
        // how to index it.
        for (size_t k = 0; k < 4; ++k) {
            s.tables.count[k] = counts[k];
            std::memcpy(s.tables.entry[k], block + at + 2, counts[k]);
            at += 2 + counts[k];
        }
        s.tables.threshold = GetU8(block, off::kToneThreshold);
        s.tables.kind = GetU8(block, off::kToneKind);
        status = kStatusGood;
    }
    Log(s, kCmdToneTables, status, handle,
        {GetU8(block, off::kToneThreshold), GetU8(block, off::kToneKind), counts[0], counts[1], counts[2], counts[3],
         hashes[0], hashes[1], hashes[2], hashes[3]});
    return Finish(block, status);
}

// A negative setting means the real line length. Reads compare the caller's value with this same
// result, so both sides follow a scripted length.
uint32_t ReportedBytesPerLine(const ScannerState& s) {
    return s.config.reportBytesPerLine >= 0 ? static_cast<uint32_t>(s.config.reportBytesPerLine)
                                            : s.scan.geometry.bytesPerLine;
}

// A scripted line count changes only this report. Reads do not consult it and deliver zero lines
// past the real end.
uint16_t ImageStatus(ScannerState& s, uint8_t* block, uint32_t handle) {
    const uint16_t status = s.scan.windowSet ? kStatusGood : kStatusSequence;
    uint32_t bpl = 0, lines = 0;
    if (status == kStatusGood) {
        bpl = ReportedBytesPerLine(s);
        lines = s.config.reportLines >= 0 ? static_cast<uint32_t>(s.config.reportLines) : s.scan.geometry.lines;
        PutU16(block, off::kStatusBytesPerLine, static_cast<uint16_t>(bpl));
        PutU16(block, off::kStatusLines, static_cast<uint16_t>(lines));
        // Sent as configured, even below 50, where the line sequence itself runs with 75.
        PutU16(block, off::kStatusBaseRate, static_cast<uint16_t>(s.config.baseLineRate));
        for (size_t c = 0; c < 3; ++c) PutU8(block, off::kStatusDelays + c, s.config.delays[c]);
    }
    Log(s, kCmdImageStatus, status, handle,
        {GetU16(block, 6), bpl, lines, s.config.baseLineRate, s.config.delays[0], s.config.delays[1], s.config.delays[2]});
    return Finish(block, status);
}

// Returns the sensor values of a row, sampling it only if its slot holds another row: with 19
// slots, row 20 replaces row 1 in slot 1. Only for colour scans, as the cache is empty otherwise.
// It holds values before toning, so new tone tables apply from the next line on.
const uint16_t* CachedRow(ScanState& sc, uint32_t row) {
    const size_t slot = row % sc.rowCache.size();
    if (sc.rowCacheTag[slot] != row) {
        const uint16_t* r = sc.sampler->Row(row);
        // Copied because the sampler's pointer is valid only until its next call.
        sc.rowCache[slot].assign(r, r + size_t{sc.geometry.pixels} * 3);
        sc.rowCacheTag[slot] = row;
    }
    return sc.rowCache[slot].data();
}

// Writes the next line of the scan's stream into `out` (lineBytes bytes); returns the
// channel it carried (3 for a line of a non-colour mode).
unsigned NextStreamLine(ScannerState& s, uint8_t* out, uint32_t lineBytes, std::vector<uint8_t>& scratch) {
    ScanState& sc = s.scan;
    const Geometry& g = sc.geometry;
    uint32_t row = 0;
    unsigned channel = 3;
    if (sc.mode == Mode::Colour) {
        const SequenceLine l = NextLine(sc.sequence);
        row = l.row;
        channel = l.channel;
    } else {
        row = sc.nextRow++;
    }
    // In colour the leading channel passes the end while the others are still catching up. Its
    // surplus lines are zeros, yet they count as delivered and take their place in the stream.
    if (row >= g.lines) {
        std::memset(out, 0, lineBytes);   // padding beyond the last line
        return channel;
    }
    // Lines are formatted in place unless a scripted line length is shorter than the real one.
    uint8_t* target = lineBytes >= g.channelBytes ? out : scratch.data();
    if (channel < 3) FormatChannel(CachedRow(sc, row), g.pixels, channel, s.tables, target);
    else FormatRow(sc.mode, sc.sampler->Row(row), g.pixels, row, s.tables, target);
    // A short line gets the first lineBytes of the real one; a long one has its tail zeroed, so no
    // old memory contents remain in the caller's buffer.
    if (target != out) std::memcpy(out, scratch.data(), lineBytes);
    else std::memset(out + g.channelBytes, 0, lineBytes - g.channelBytes);
    return channel;
}

// Colour is complete when the slowest channel is: with 100 lines, counts of 105, 100 and 97 still
// leave three to come.
bool ImageComplete(const ScanState& sc) {
    if (sc.mode != Mode::Colour) return sc.nextRow >= sc.geometry.lines;
    const uint32_t* d = sc.sequence.delivered;
    return std::min({d[0], d[1], d[2]}) >= sc.geometry.lines;
}

// One checked piece of the caller's memory and the number of lines to put there.
struct Target {
    uint8_t* memory;
    uint32_t lines;
};

// Delivers the next lines of the scan into the segments named by the caller's table. The position
// lives in the scan state, so consecutive reads continue the stream; a read refused by the checks
// does not advance it.
uint16_t Read(ScannerState& s, uint8_t* block, uint32_t handle) {
    ScanState& sc = s.scan;
    const uint16_t lineField = GetU16(block, off::kReadLineBytes);
    const uint16_t blockLines = GetU16(block, off::kReadBlockLines);
    const uint16_t rawLines = GetU16(block, off::kReadRawLines);
    const uint16_t segments = GetU16(block, off::kReadSegments);
    const uint32_t tableAddress = GetU32(block, off::kReadTable);
    uint32_t delivered = 0, perChannel[4] = {0, 0, 0, 0};
    // Byte count, lines read, lines used and the colour field are taken from the block for the log
    // only and do not influence the transfer.
    auto done = [&](uint16_t status) {
        Log(s, kCmdRead, status, handle,
            {lineField, blockLines, GetU32(block, off::kReadByteCount), GetU16(block, off::kReadLinesRead),
             GetU16(block, off::kReadLinesUsed), segments, GetU32(block, off::kReadColour), rawLines, delivered,
             perChannel[0], perChannel[1], perChannel[2]});
        return Finish(block, status);
    };
    // Reset first, so that a refused read does not keep the delay of the one before.
    s.transferDelayMs = 0;
    if (!sc.windowSet) return done(kStatusSequence);
    const bool colour = sc.mode == Mode::Colour;
    const uint32_t reported = ReportedBytesPerLine(s);
    // A colour read moves single-channel lines: 900 reported bytes make lines of 300. The caller
    // must still pass the full 900 in its line field.
    const uint32_t lineBytes = colour ? reported / 3 : reported;
    if (lineBytes == 0 || lineField != reported) return done(kStatusBadBlock);
    const uint32_t wanted = colour ? rawLines : blockLines;
    if (segments == 0 || segments > kMaxSegmentEntries || tableAddress == 0) return done(kStatusBadBlock);
    uint8_t* table = s.env.memory.resolve
                         ? s.env.memory.resolve(s.env.memory.context, tableAddress,
                                                static_cast<uint32_t>(segments * off::kSegEntryBytes))
                         : nullptr;
    if (!table) return done(kStatusBadBlock);
    // Check the whole scatter before writing a byte.
    std::vector<Target> targets;
    uint64_t capacity = 0;
    // Stops as soon as the lines fit, so later entries are neither checked nor used. A read of 0
    // lines passes with no targets.
    for (uint32_t i = 0; i < segments && capacity < wanted; ++i) {
        const uint8_t* e = table + i * off::kSegEntryBytes;
        const uint32_t lines = GetU16(e, off::kSegLines);
        const uint32_t length = GetU32(e, off::kSegLength);
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(lines, wanted - capacity));
        // Tests all lines the entry claims, not just those taken. As the length is a 32-bit value,
        // this also keeps the product passed to resolve below from overflowing.
        if (uint64_t{lines} * lineBytes > length) return done(kStatusBadBlock);
        // Entries without a whole line, such as an empty closing entry from DescribeBuffer, are
        // passed over.
        if (take == 0) continue;
        uint8_t* mem = s.env.memory.resolve(s.env.memory.context, GetU32(e, off::kSegAddress), take * lineBytes);
        if (!mem) return done(kStatusBadBlock);
        targets.push_back({mem, take});
        capacity += take;
    }
    if (capacity < wanted) return done(kStatusBadBlock);
    // A scripted stop: the read delivers what remains before the stop point and fails.
    uint32_t allowed = wanted;
    uint16_t status = kStatusGood;
    // The stop point counts lines over the whole scan. With a stop after 100 and 80 delivered, a
    // read of 50 gets 20 lines and the stop status, while a read of exactly 20 still succeeds.
    if (s.config.readStopAfter >= 0) {
        const uint64_t limit = static_cast<uint64_t>(s.config.readStopAfter);
        const uint64_t left = limit > sc.rawDelivered ? limit - sc.rawDelivered : 0;
        if (left < wanted) {
            allowed = static_cast<uint32_t>(left);
            status = s.config.readStopStatus;
        }
    }
    // Only a scripted line length shorter than the real one needs a line of its own.
    std::vector<uint8_t> scratch(lineBytes < sc.geometry.channelBytes ? sc.geometry.bytesPerLine : 0);
    for (const Target& t : targets) {
        for (uint32_t l = 0; l < t.lines && delivered < allowed; ++l) {
            // Non-colour lines are counted in the fourth element, which is not logged.
            ++perChannel[NextStreamLine(s, t.memory + size_t{l} * lineBytes, lineBytes, scratch)];
            ++delivered;
        }
    }
    sc.rawDelivered += delivered;
    // Makes EndScan start the busy period later.
    if (delivered) sc.started = true;
    // The page is used up once, by the read that completes the image, even if that read ends with
    // a stop status. The flag keeps further reads of padding from taking another page.
    if (!sc.pageUsed && sc.source == Source::Feeder && ImageComplete(sc)) {
        sc.pageUsed = true;
        if (s.pagesLeft) --s.pagesLeft;
        ++s.pagesUsed;
    }
    // Computed in 64 bits: 100 lines of 3000 bytes at a rate of 600000 give 500 ms. Nothing waits
    // here; the value is left in the state.
    if (s.config.transferRate)
        s.transferDelayMs = static_cast<uint32_t>(uint64_t{delivered} * lineBytes * 1000 / s.config.transferRate);
    return done(status);
}

// Handles the commands that write nothing but a status into the block. A number without a case
// ends as a bad command.
uint16_t SimpleCommand(ScannerState& s, uint8_t* block, uint32_t handle, uint32_t command) {
    uint16_t status = kStatusGood;
    switch (command) {
        case kCmdGetParameters:
            status = s.scan.windowSet ? kStatusGood : kStatusSequence;
            Log(s, command, status, handle, {GetU16(block, 6)});
            break;
        case kCmdStop:
        case kCmdEndPreview: {
            const auto raw = static_cast<int64_t>(s.scan.rawDelivered);
            // Must be read before EndScan clears it. Stopping without a scan is accepted and
            // logged as inactive.
            const int64_t wasActive = s.scan.windowSet ? 1 : 0;
            EndScan(s);
            Log(s, command, status, handle, {GetU16(block, off::kStopLines), raw, wasActive});
            break;
        }
        case kCmdReadyTest: {
            const bool busy = Busy(s);
            status = busy ? kStatusNotReady : kStatusGood;
            Log(s, command, status, handle, {busy ? 1 : 0});
            break;
        }
        case kCmdLamp:
            Log(s, command, status, handle, {GetU8(block, off::kLampByte)});
            break;
        default:
            status = kStatusBadCommand;
            Log(s, command, status, handle, {});
            break;
    }
    return Finish(block, status);
}

// The first matching rule wins, so the order of the rules matters. Sends count from 1: a rule for
// send 3 hits the third only, or the third and all later ones with fromThenOn.
const FaultRule* ScheduledFault(const ScannerState& s, uint32_t command, uint32_t send) {
    for (const FaultRule& f : s.config.faults)
        if (f.command == command && (send == f.send || (f.fromThenOn && send > f.send))) return &f;
    return nullptr;
}

}  // namespace

// Builds the new state aside and moves it in at the end, so config may even refer to s.config.
// Only the environment, with its clock, memory and log callbacks, is carried over.
void ResetScanner(ScannerState& s, const SimConfig& config, BedImage image) {
    ScannerState fresh;
    fresh.env = s.env;
    fresh.config = config;
    fresh.bedImage = std::move(image);
    fresh.pagesLeft = config.feeder ? config.feederPages : 0;
    fresh.sends.assign(kCountedCommands, 0);
    s = std::move(fresh);
}

uint16_t ExecuteCommand(ScannerState& s, uint8_t* block, uint32_t handle, uint32_t command) {
    // Covers a state that was never passed through ResetScanner.
    if (s.sends.size() != kCountedCommands) s.sends.assign(kCountedCommands, 0);
    // Counted before any check, so a send with a null block or a scheduled fault also moves later
    // faults closer. Commands from 256 up share one counter.
    const uint32_t send = ++s.sends[std::min<size_t>(command, kCountedCommands - 1)];
    if (!block) {
        Log(s, command, kStatusBadBlock, handle, {});
        return kStatusBadBlock;
    }
    if (const FaultRule* f = ScheduledFault(s, command, send)) {
        // The -1 in the first field marks the record as a fault for FormatLogRecord. The command
        // itself is not executed, so the scan stays as it was.
        Log(s, command, f->status, handle, {-1, static_cast<int64_t>(send)});
        return Finish(block, f->status);
    }
    switch (command) {
        case kCmdTestUnitReady: return TestUnitReady(s, block, handle);
        case kCmdSetWindow: return SetWindow(s, block, handle);
        case kCmdToneTables: return SendToneTables(s, block, handle);
        case kCmdImageStatus: return ImageStatus(s, block, handle);
        case kCmdRead: return Read(s, block, handle);
        default: return SimpleCommand(s, block, handle, command);
    }
}

uint16_t DescribeBuffer(ScannerState& s, uint32_t address, uint32_t size, uint8_t* table, uint32_t lineBytes) {
    const uint32_t granule = s.config.segmentBytes ? s.config.segmentBytes : 65536;
    uint32_t entries = 0, written = 0;
    auto done = [&](uint32_t result) {
        Log(s, kLogBufAddr, result, 0, {size, lineBytes, result, written, granule});
        return static_cast<uint16_t>(result);
    };
    // The sum is taken in 64 bits; a buffer may end exactly at the 4 GB limit but not beyond it.
    if (!table || address == 0 || size == 0 || lineBytes == 0 || uint64_t{address} + size > 0x100000000ull)
        return done(0);
    // Keeps counting after the table is full, so the result tells the caller how many entries the
    // buffer would need.
    auto put = [&](uint32_t offset, uint32_t length) {
        if (entries < kMaxSegmentEntries) {
            uint8_t* e = table + entries * off::kSegEntryBytes;
            std::memset(e, 0, off::kSegEntryBytes);
            PutU32(e, off::kSegLength, length);
            PutU16(e, off::kSegLines, static_cast<uint16_t>(std::min<uint32_t>(length / lineBytes, 0xFFFF)));
            PutU16(e, off::kSegIndex, static_cast<uint16_t>(entries));
            PutU32(e, off::kSegAddress, address + offset);
            ++written;
        }
        ++entries;
    };
    uint32_t offset = 0;
    // With 65536-byte segments, 150000 bytes give two whole entries and a closing one of 18928;
    // 131072 bytes give two and a closing one of 0.
    for (;;) {
        // Uneven mode halves every second segment. The lower limit of 1 keeps a granule of 1 from
        // yielding an empty one.
        const uint32_t want = (s.config.unevenSegments && entries % 2 == 1) ? std::max<uint32_t>(granule / 2, 1) : granule;
        // Compared with what is left rather than by adding to the offset, which could wrap near
        // the 32-bit limit.
        if (want > size - offset) break;
        put(offset, want);
        offset += want;
    }
    put(offset, size - offset);   // the closing entry: the remainder
    return done(std::min<uint32_t>(entries, 0xFFFF));
}

std::string FormatLogRecord(const LogRecord& r) {
    // Rows are selected by the kind values set below, so the order of both must match. Unfilled
    // names in a row are null and end its list.
    static constexpr const char* kNames[][kLogFields] = {
        {"options", "busy"},                                                             // 0
        {"left", "top", "right", "bottom", "source", "composition", "speed", "resolution", "depth", "fixed",
         "bytesPerLine", "lines"},                                                       // 1
        {"threshold", "kind", "count0", "count1", "count2", "count3", "hash0", "hash1", "hash2", "hash3"},  // 4
        {"field6"},                                                                      // 5
        {"lines", "rawDelivered", "wasActive"},                                          // 6, 11
        {"field6", "bytesPerLine", "lines", "baseRate", "delayRed", "delayGreen", "delayBlue"},  // 7
        {"lineBytes", "blockLines", "byteCount", "linesRead", "linesUsed", "segments", "colour", "rawLines",
         "delivered", "red", "green", "blue"},                                           // 8
        {"busy"},                                                                        // 9
        {"lamp"},                                                                        // 14
        {"size", "lineBytes", "entries", "written", "granule"},                          // BUF_ADDR
        {"fault", "send"},                                                               // scheduled fault
    };
    size_t kind = 11;
    // The buffer record is exempt because its first field is a size, and 0xFFFFFFFF would be
    // stored as -1 too.
    if (r.field[0] == -1 && r.command != kLogBufAddr) kind = 10;
    else switch (r.command) {
        case kCmdTestUnitReady: kind = 0; break;
        case kCmdSetWindow: kind = 1; break;
        case kCmdToneTables: kind = 2; break;
        case kCmdGetParameters: kind = 3; break;
        case kCmdStop:
        case kCmdEndPreview: kind = 4; break;
        case kCmdImageStatus: kind = 5; break;
        case kCmdRead: kind = 6; break;
        case kCmdReadyTest: kind = 7; break;
        case kCmdLamp: kind = 8; break;
        case kLogBufAddr: kind = 9; break;
        default: break;
    }
    char text[512];
    int n = std::snprintf(text, sizeof text, "seq=%u cmd=%u status=0x%04X handle=%u", r.sequence, r.command, r.status,
                          r.handle);
    // snprintf returns the length it would have needed, so a cut line makes n reach the buffer
    // size and ends the loop before the remaining size could underflow.
    if (kind < 11)
        for (size_t i = 0; i < kLogFields && kNames[kind][i] && n > 0 && static_cast<size_t>(n) < sizeof text; ++i)
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %s=%d", kNames[kind][i], r.field[i]);
    return text;
}

}  // namespace sim
