/*
 * Drives the simulated scanner through command blocks and checks the replies, the delivered bytes,
 * the log and the state left behind. In a scan SetWindow comes first, ImageStatus reports bytes
 * per line and lines, Describe splits the buffer into a segment table, Read fills those segments,
 * and a stop command ends it. Read and image status give a sequence error when no window is open.
 * Fault counters, tone tables and feeder pages belong to the Rig's state and carry over between
 * its commands. Expected pixels come from calling RenderRows directly with the same window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sim_test_support.h"

using simtest::Block;
using simtest::NewBlock;
using simtest::Rig;
using simtest::WindowSpec;

namespace {

// Bit 0x40 stands for the transparency unit, 0x04 for the feeder and 0x08 for paper in it, so a
// feeder with pages answers 0x0C and everything together 0x4C.
TEST(Inquiry, ReportsFirmwareModelAndOptionBits) {
    struct Case {
        const char* name;
        const char* ini;
        uint8_t options;
    } cases[] = {
        {"bare flatbed", "", 0x00},
        {"transparency unit", "[Scanner]\nTransparency=1\n", 0x40},
        {"feeder, empty", "[Scanner]\nFeeder=1\n", 0x04},
        {"feeder with pages", "[Scanner]\nFeeder=1\nFeederPages=2\n", 0x0C},
        {"pages without a feeder are no paper", "[Scanner]\nFeederPages=2\n", 0x00},
        {"everything", "[Scanner]\nFeeder=1\nFeederPages=1\nTransparency=1\nFirmware=3.07\n", 0x4C},
    };
    for (const auto& c : cases) {
        Rig rig(c.ini);
        Block b = NewBlock();
        // The reply starts at offset 10. Filling 96 bytes of it with 0xEE first proves that the
        // checked fields are written by the command, including an option byte expected to be zero.
        std::fill(b.begin() + 10, b.begin() + 106, 0xEE);
        EXPECT_EQ(rig.Send(b, sim::kCmdTestUnitReady, 0), sim::kStatusGood) << c.name;
        EXPECT_EQ(sim::GetU16(b.data(), 2), sim::kStatusGood) << c.name;
        EXPECT_EQ(b[10 + 63], c.options) << c.name;
        const std::string firmware(reinterpret_cast<const char*>(&b[10 + 32]), 4);
        EXPECT_EQ(firmware, std::string(c.ini).find("3.07") != std::string::npos ? "3.07" : "2.10") << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[10 + 44]), 4), "FB12") << c.name;
        EXPECT_EQ(sim::GetU16(b.data(), 10 + 60), 1200) << c.name;
        EXPECT_EQ(sim::GetU16(b.data(), 10 + 62) >> 8, c.options) << c.name;
        EXPECT_EQ(sim::GetU16(b.data(), 130), sim::kDriverVersion) << c.name;
        EXPECT_EQ(sim::GetU16(b.data(), 132), sim::kTargetId) << c.name;
        // Nothing beyond offset 134 is touched.
        EXPECT_TRUE(std::all_of(b.begin() + 134, b.end(), [](uint8_t v) { return v == 0; })) << c.name;
    }
}

// A rule reads command, send, status and an optional mode. Sends are counted per command from 1:
// Fault=0,2,255 answers 255 on the second command 0 alone, and with from on the later ones too.
// Where two rules match, the first in the text answers, so 0x2222 does not appear.
TEST(FaultSchedule, AnswersTheScriptedStatusOnTheNthSend) {
    struct Case {
        const char* name;
        const char* ini;
        uint32_t command;
        std::vector<uint16_t> statuses;   // of sends 1, 2, ...
    } cases[] = {
        {"not ready once", "[Faults]\nFault=0,2,255\n", sim::kCmdTestUnitReady, {0, 255, 0, 0}},
        {"not ready from then on", "[Faults]\nFault=0,2,255,from\n", sim::kCmdTestUnitReady, {0, 255, 255, 255}},
        {"cover open on the first send", "[Faults]\nFault=14,1,0x8414\n", sim::kCmdLamp, {0x8414, 0, 0}},
        {"any value", "[Faults]\nFault=9,3,0x4711,once\n", sim::kCmdReadyTest, {0, 0, 0x4711, 0}},
        {"rules of other commands do not count", "[Faults]\nFault=5,1,0x8217,from\n", sim::kCmdReadyTest, {0, 0}},
        {"first rule wins", "[Faults]\nFault1=9,1,0x1111,from\nFault2=9,2,0x2222\n", sim::kCmdReadyTest,
         {0x1111, 0x1111, 0x1111}},
    };
    for (const auto& c : cases) {
        Rig rig(c.ini);
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            Block b = NewBlock();
            EXPECT_EQ(rig.Send(b, c.command), c.statuses[i]) << c.name << " send " << i + 1;
            EXPECT_EQ(sim::GetU16(b.data(), 2), c.statuses[i]) << c.name << " send " << i + 1;
        }
    }
}

TEST(FaultSchedule, ScriptedSetWindowFaultLeavesNoWindow) {
    const struct {
        uint16_t status;
    } cases[] = {{0x8217}, {0x8321}, {0x8414}};
    for (const auto& c : cases) {
        Rig rig("[Faults]\nFault=1,1," + std::to_string(c.status) + "\n");
        // The scripted status takes the place of the command's work: no scan is open afterwards,
        // as the image status shows. The rule covers send 1 alone, so the same window is accepted
        // on the next try.
        EXPECT_EQ(rig.SetWindow({}), c.status);
        Block b = NewBlock();
        EXPECT_EQ(rig.Send(b, sim::kCmdImageStatus), sim::kStatusSequence) << c.status;
        EXPECT_EQ(rig.SetWindow({}), sim::kStatusGood) << c.status;
    }
}

// Sends command 4 with four tables of `count` entries built by `entry`.
template <typename F>
uint16_t SendTables(Rig& rig, uint16_t count, uint8_t kind, uint8_t threshold, F entry) {
    // Each table is a 16-bit count followed directly by its entries, so a table's position depends
    // on the counts before it: with 1024 entries the second one starts at 1034, with 256 at 266.
    // The block has room for four tables of 1024, and the inner loop's bound keeps the entries
    // inside it.
    Block b = NewBlock(8 + 4 * (2 + 1024));
    b[6] = threshold;
    b[7] = kind;
    size_t at = 8;
    for (unsigned k = 0; k < 4; ++k) {
        sim::PutU16(b.data(), at, count);
        for (unsigned i = 0; i < count && at + 2 + i < b.size(); ++i) b[at + 2 + i] = entry(k, i);
        at += 2 + count;
    }
    return rig.Send(b, sim::kCmdToneTables);
}

// Runs one grey scan from its window to the landed bytes. SetWindow starts over at the first row,
// so calls with the same window return the same rows and differ only by the tone tables in force.
std::vector<uint8_t> ReadGrey(Rig& rig, const WindowSpec& w, uint32_t lines) {
    EXPECT_EQ(rig.SetWindow(w), sim::kStatusGood);
    const auto [bpl, total] = rig.ImageStatus();
    const uint16_t n = rig.Describe(bpl);
    // Describe counts the closing entry as well; n - 1 leaves the segments that take data.
    EXPECT_EQ(rig.Read(bpl, lines, false, static_cast<uint16_t>(n - 1)), sim::kStatusGood);
    return rig.Landed(bpl, lines);
}

TEST(ToneTables, SensorValuesGoThroughTheDownloadedTables) {
    const WindowSpec grey{600, 3600, 9600, 4800, 0, 2, 50};   // grey ramp and steps
    Rig rig;
    const auto identity = ReadGrey(rig, grey, 10);
    // Sensor values have 10 bits. An entry of i / 4 would be the identity, so 255 - i / 4 makes
    // each byte the complement of the first scan.
    ASSERT_EQ(SendTables(rig, 1024, 0x10, 152, [](unsigned, unsigned i) { return uint8_t(255 - i / 4); }), 0);
    const auto inverted = ReadGrey(rig, grey, 10);
    ASSERT_EQ(identity.size(), inverted.size());
    for (size_t i = 0; i < identity.size(); ++i) ASSERT_EQ(identity[i] + inverted[i], 255) << i;
    // A 256-entry table indexes by the top 8 bits.
    ASSERT_EQ(SendTables(rig, 256, 0x10, 152, [](unsigned, unsigned i) { return uint8_t(i ^ 0x80); }), 0);
    const auto flipped = ReadGrey(rig, grey, 10);
    for (size_t i = 0; i < identity.size(); ++i) ASSERT_EQ(flipped[i], identity[i] ^ 0x80) << i;
    // The log tells which tables were sent.
    std::vector<sim::LogRecord> downloads;
    for (const auto& r : rig.state.log)
        if (r.command == sim::kCmdToneTables) downloads.push_back(r);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].field[1], 0x10);
    EXPECT_EQ(downloads[0].field[2], 1024);
    EXPECT_EQ(downloads[1].field[2], 256);
    // Field 6 differs between downloads of different content, while fields 6 and 9 agree within
    // the second one, whose four tables were filled alike.
    EXPECT_NE(downloads[0].field[6], downloads[1].field[6]);
    EXPECT_EQ(downloads[1].field[6], downloads[1].field[9]);
}

TEST(ToneTables, ColourUsesTablesOneToThreeAndGreyTableZero) {
    const WindowSpec colour{1200, 1800, 8400, 2400, 0, 3, 25};   // the primary patches
    Rig rig;
    // Table k divides by k: red passes unchanged, green is halved and blue cut to a third, so full
    // white becomes 255, 127 and 85.
    ASSERT_EQ(SendTables(rig, 1024, 8, 0, [](unsigned k, unsigned i) { return uint8_t(k == 0 ? 0 : (i / 4) / k); }), 0);
    // Reference with tables in force, rows of RGB pixels.
    sim::ToneTables t = rig.state.tables;
    sim::RenderRequest r;
    r.window = {1200, 1800, 8400, 2400};
    r.resolution = 25;
    r.mode = sim::Mode::Colour;
    r.tables = &t;
    std::vector<uint8_t> ref(150 * 3 * 12);
    ASSERT_EQ(sim::RenderRows(r, 0, 12, ref.data(), ref.size()), 1);
    // Blue of every pixel is at most a third of its 8-bit value, green at most half.
    for (size_t i = 0; i < ref.size(); i += 3) {
        EXPECT_LE(ref[i + 2], 255 / 3);
        EXPECT_LE(ref[i + 1], 255 / 2);
    }
    // Tables of 1024 and 256 entries are accepted in these tests, 512 is not.
    EXPECT_EQ(SendTables(rig, 512, 8, 0, [](unsigned, unsigned) { return uint8_t(0); }), sim::kStatusBadTables);
    EXPECT_EQ(rig.state.tables.count[0], 1024);   // the refused download changed nothing
}

// Raw colour lines per channel for a series of reads.
struct ReadCounts {
    uint32_t red, green, blue;
};

// Opens one scan and reads it in pieces. The channel order carries on from one read to the next,
// so a later count depends on the reads before it.
std::vector<ReadCounts> ColourReads(Rig& rig, const WindowSpec& w, std::initializer_list<uint32_t> reads) {
    EXPECT_EQ(rig.SetWindow(w), sim::kStatusGood);
    const auto [bpl, lines] = rig.ImageStatus();
    // In colour a delivered line holds one channel, so the segments are described with a third of
    // the bytes per line, while the read command still names the full three-channel length.
    const uint16_t n = rig.Describe(bpl / 3);
    std::vector<ReadCounts> out;
    for (uint32_t count : reads) {
        EXPECT_EQ(rig.Read(bpl, count, true, static_cast<uint16_t>(n - 1)), sim::kStatusGood);
        const auto& f = rig.LastLog().field;
        // Field 8 is the number of lines delivered; fields 9 to 11 split it into red, green and
        // blue.
        EXPECT_EQ(static_cast<uint32_t>(f[8]), count);
        out.push_back({static_cast<uint32_t>(f[9]), static_cast<uint32_t>(f[10]), static_cast<uint32_t>(f[11])});
    }
    return out;
}

// Without delays the order is RGBRGBRGB, so reads of 4 and 5 lines take RGBR and GBRGB: counts of
// 2, 1, 1 and then 1, 2, 2. A read may therefore end in the middle of a colour triple.
TEST(ColourOrder, CountsOfChannelLinesPerRead) {
    struct Case {
        const char* name;
        const char* ini;
        uint16_t resolution;
        std::initializer_list<uint32_t> reads;
        std::vector<ReadCounts> expected;
    } cases[] = {
        // a = b: 8 steps of red only, 8 of red and green, then all three.
        {"a = b with delays", "[Scanner]\nBaseLineRate=300\nDelays=0,8,16\n", 300, {8, 16, 30, 3},
         {{8, 0, 0}, {8, 8, 0}, {10, 10, 10}, {1, 1, 1}}},
        // a = b / 4: red on steps 1, 5, 9 ...; green from step 9; blue from step 17.
        {"a < b with delays", "[Scanner]\nBaseLineRate=1200\nDelays=0,8,16\n", 300, {2, 4, 6}, {{2, 0, 0}, {2, 2, 0}, {2, 2, 2}}},
        {"no delays", "[Scanner]\nBaseLineRate=0xFFFF\nDelays=0,0,0\n", 100, {4, 5}, {{2, 1, 1}, {1, 2, 2}}},
    };
    for (const auto& c : cases) {
        Rig rig(c.ini, 16 * 65536);
        const WindowSpec w{0, 0, 2400, 4800, 0, 3, c.resolution};
        const auto got = ColourReads(rig, w, c.reads);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].red, c.expected[i].red) << c.name << " read " << i;
            EXPECT_EQ(got[i].green, c.expected[i].green) << c.name << " read " << i;
            EXPECT_EQ(got[i].blue, c.expected[i].blue) << c.name << " read " << i;
        }
    }
}

TEST(ColourOrder, KthLineOfAChannelCarriesRowKOfTheReference) {
    Rig rig("[Scanner]\nBaseLineRate=1200\nDelays=0,8,16\n", 16 * 65536);
    const WindowSpec w{300, 0, 4500, 2400, 0, 3, 150};   // header with the orientation mark
    ASSERT_EQ(rig.SetWindow(w), 0);
    const auto [bpl, lines] = rig.ImageStatus();
    ASSERT_EQ(lines, 300u);
    const uint32_t px = bpl / 3;
    std::vector<uint8_t> ref(size_t{bpl} * lines);
    sim::RenderRequest r;
    r.window = {300, 0, 4500, 2400};
    r.resolution = 150;
    ASSERT_EQ(sim::RenderRows(r, 0, lines, ref.data(), ref.size()), 1);
    // Replay the order independently of the scanner and check every line of two reads.
    const uint8_t delays[3] = {0, 8, 16};
    sim::LineSequence seq;
    sim::StartSequence(seq, 150, 1200, delays);
    const uint16_t n = rig.Describe(px);
    // Together the reads ask for 950 lines where three channels of 300 rows make 900, so the
    // second one runs past the image, and those lines must be zero.
    for (uint32_t count : {250u, 700u}) {
        ASSERT_EQ(rig.Read(bpl, count, true, static_cast<uint16_t>(n - 1)), 0);
        const auto landed = rig.Landed(px, count);
        for (uint32_t l = 0; l < count; ++l) {
            // Advances once per landed line and runs on through both reads. Restarting it for the
            // second read would compare its lines with the wrong rows.
            const auto line = sim::NextLine(seq);
            for (uint32_t i = 0; i < px; i += 5) {
                const uint8_t want = line.row < lines ? ref[size_t{line.row} * bpl + 3 * i + line.channel] : 0;
                ASSERT_EQ(landed[size_t{l} * px + i], want) << "line " << l << " pixel " << i;
            }
        }
    }
}

TEST(Reading, LinesContinueAcrossReadsAndPadBeyondTheLast) {
    Rig rig;
    const WindowSpec w{0, 0, 1200, 120, 0, 2, 100};   // 100 pixels, 10 lines
    ASSERT_EQ(rig.SetWindow(w), 0);
    const auto [bpl, lines] = rig.ImageStatus();
    ASSERT_EQ(lines, 10u);
    std::vector<uint8_t> ref(size_t{bpl} * lines);
    sim::RenderRequest r;
    r.window = {0, 0, 1200, 120};
    r.resolution = 100;
    r.mode = sim::Mode::Grey;
    ASSERT_EQ(sim::RenderRows(r, 0, lines, ref.data(), ref.size()), 1);
    const uint16_t n = rig.Describe(bpl);
    std::vector<uint8_t> got;
    // The lines are copied out before the next read, which fills the same buffer. Three reads of 4
    // ask for 12 lines of a 10-line image, and the last read still succeeds.
    for (uint32_t count : {4u, 4u, 4u}) {
        ASSERT_EQ(rig.Read(bpl, count, false, static_cast<uint16_t>(n - 1)), 0);
        const auto part = rig.Landed(bpl, count);
        got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), size_t{bpl} * 12);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + ref.size(), got.end(), [](uint8_t v) { return v == 0; }));
}

TEST(Reading, StopEndsTheScan) {
    Rig rig;
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 100}), 0);
    const auto [bpl, lines] = rig.ImageStatus();
    const uint16_t n = rig.Describe(bpl);
    ASSERT_EQ(rig.Read(bpl, 5, false, static_cast<uint16_t>(n - 1)), 0);
    Block stop = NewBlock();
    sim::PutU16(stop.data(), 6, static_cast<uint16_t>(lines));
    EXPECT_EQ(rig.Send(stop, sim::kCmdStop), 0);
    // Field 0 repeats the word sent at offset 6; field 1 is the number of lines read before the
    // stop.
    EXPECT_EQ(rig.LastLog().field[0], static_cast<int32_t>(lines));
    EXPECT_EQ(rig.LastLog().field[1], 5);
    EXPECT_EQ(rig.Read(bpl, 5, false, static_cast<uint16_t>(n - 1)), sim::kStatusSequence);
    Block b = NewBlock();
    EXPECT_EQ(rig.Send(b, sim::kCmdImageStatus), sim::kStatusSequence);
}

TEST(HighResolution, LinesCarry600PixelsPerInchAcross) {
    Rig rig;
    // Above 600 dpi the line count grows with the resolution, but the pixels across stay at 600
    // per inch: one inch is 1800 bytes in colour, 600 in grey or 75 in line art. Byte 20 of the
    // window block is 1 from 601 dpi up and 0 at 600. One rig serves all cases because a new
    // window replaces the open one.
    struct Case {
        uint16_t res;
        uint8_t composition;
        uint32_t bpl, lines;
        uint8_t wideFlag;
    } cases[] = {{600, 3, 1800, 600, 0}, {601, 3, 1800, 601, 1}, {900, 3, 1800, 900, 1}, {1200, 3, 1800, 1200, 1},
                 {1200, 2, 600, 1200, 1}, {1200, 0, 75, 1200, 1}, {300, 2, 300, 300, 0}};
    for (const auto& c : cases) {
        Block win;
        ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, c.composition, c.res}, &win), 0) << c.res;
        const auto [bpl, lines] = rig.ImageStatus();
        EXPECT_EQ(bpl, c.bpl) << c.res;
        EXPECT_EQ(lines, c.lines) << c.res;
        EXPECT_EQ(win[20], c.wideFlag) << c.res;
    }
    // Above 600 dpi a line equals the 600 dpi line of the same place.
    std::vector<uint8_t> at600(600), at1200(600);
    sim::RenderRequest r;
    r.window = {600, 1200, 1800, 2400};
    r.mode = sim::Mode::Grey;
    r.resolution = 600;
    ASSERT_EQ(sim::RenderRows(r, 300, 1, at600.data(), at600.size()), 1);
    r.resolution = 1200;
    ASSERT_EQ(sim::RenderRows(r, 600, 1, at1200.data(), at1200.size()), 1);
    EXPECT_EQ(at600, at1200);
}

// A page is used up when a stop follows a scan that delivered all its lines. The three-line scan
// leaves the page in place; the two ten-line scans use up both, after which a feeder window is
// refused.
TEST(Feeder, PagesAreUsedUpByFinishedScans) {
    Rig rig("[Scanner]\nFeeder=1\nFeederPages=2\n");
    const WindowSpec page{0, 0, 1200, 240, 3, 2, 50};   // 50 pixels, 10 lines
    auto paperBit = [&] {
        Block b = NewBlock();
        rig.Send(b, sim::kCmdTestUnitReady);
        return (b[10 + 63] & 0x08) != 0;
    };
    auto scan = [&](uint32_t lines) {
        EXPECT_EQ(rig.SetWindow(page), 0);
        const auto [bpl, total] = rig.ImageStatus();
        const uint16_t n = rig.Describe(bpl);
        EXPECT_EQ(rig.Read(bpl, lines, false, static_cast<uint16_t>(n - 1)), 0);
        Block stop = NewBlock();
        rig.Send(stop, sim::kCmdStop);
        return total;
    };
    EXPECT_TRUE(paperBit());
    EXPECT_EQ(scan(3), 10u);   // cancelled partway: the page stays
    EXPECT_EQ(rig.state.pagesLeft, 2u);
    scan(10);
    EXPECT_EQ(rig.state.pagesLeft, 1u);
    EXPECT_TRUE(paperBit());
    scan(10);
    EXPECT_EQ(rig.state.pagesLeft, 0u);
    EXPECT_FALSE(paperBit());
    EXPECT_EQ(rig.SetWindow(page), sim::kStatusNoPaper);
    // The flatbed still scans.
    EXPECT_EQ(rig.SetWindow({0, 0, 1200, 240, 0, 2, 50}), 0);
}

TEST(Readiness, BusyForTheConfiguredTimeAfterAScan) {
    Rig rig("[Scanner]\nBusyMs=500\n");
    auto status = [&](uint32_t command) {
        Block b = NewBlock();
        return rig.Send(b, command);
    };
    EXPECT_EQ(status(sim::kCmdTestUnitReady), 0);
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 50}), 0);
    const auto [bpl, lines] = rig.ImageStatus();
    const uint16_t n = rig.Describe(bpl);
    ASSERT_EQ(rig.Read(bpl, lines, false, static_cast<uint16_t>(n - 1)), 0);
    EXPECT_EQ(status(sim::kCmdTestUnitReady), 0);   // busy only once the scan ends
    status(sim::kCmdStop);
    EXPECT_EQ(status(sim::kCmdTestUnitReady), sim::kStatusNotReady);
    // The clock is a number moved by the test, so nothing has to sleep. Busy time runs from the
    // stop: after 499 ms the scanner is still not ready, at exactly 500 it is.
    rig.clock.now += 499;
    EXPECT_EQ(status(sim::kCmdReadyTest), sim::kStatusNotReady);
    rig.clock.now += 1;
    EXPECT_EQ(status(sim::kCmdReadyTest), 0);
    EXPECT_EQ(status(sim::kCmdTestUnitReady), 0);
    // A scan that delivered nothing leaves the scanner ready.
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 50}), 0);
    status(sim::kCmdStop);
    EXPECT_EQ(status(sim::kCmdTestUnitReady), 0);
}

TEST(BadInput, RefusedWithAStatusAndNothingWritten) {
    Rig rig("[Scanner]\nTransparency=0\n");
    EXPECT_EQ(sim::ExecuteCommand(rig.state, nullptr, 1, sim::kCmdTestUnitReady), sim::kStatusBadBlock);
    // Each window is wrong in one way, in places by the least amount: 10201 against a bed of
    // 10200, or 1201 against a limit of 1200 dpi. The last one gives 5 pixels of line art, too few
    // for a byte.
    struct WinCase {
        const char* name;
        WindowSpec w;
        uint8_t depth;   // 0: the mode's own
    } windows[] = {
        {"right beyond the bed", {0, 0, 10201, 1200, 0, 2, 100}, 0},
        {"bottom beyond the bed", {0, 0, 1200, 16801, 0, 2, 100}, 0},
        {"right equals left", {500, 0, 500, 1200, 0, 2, 100}, 0},
        {"right before left", {600, 0, 500, 1200, 0, 2, 100}, 0},
        {"bottom equals top", {0, 600, 1200, 600, 0, 2, 100}, 0},
        {"zero resolution", {0, 0, 1200, 1200, 0, 2, 0}, 0},
        {"resolution above 1200", {0, 0, 1200, 1200, 0, 3, 1201}, 0},
        {"film without the unit", {0, 0, 1200, 1200, 1, 3, 100}, 0},
        {"feeder without a feeder", {0, 0, 1200, 1200, 3, 3, 100}, 0},
        {"unknown source", {0, 0, 1200, 1200, 4, 3, 100}, 0},
        {"unknown composition", {0, 0, 1200, 1200, 0, 4, 100}, 0},
        {"grey with 24 bits", {0, 0, 1200, 1200, 0, 2, 100}, 24},
        {"too small for one byte of line art", {0, 0, 60, 1200, 0, 0, 100}, 0},
    };
    for (const auto& c : windows) {
        Block b = simtest::WindowBlock(c.w, c.depth);
        EXPECT_EQ(rig.Send(b, sim::kCmdSetWindow), sim::kStatusBadWindow) << c.name;
        EXPECT_EQ(b[20] | b[21] | b[22], 0) << c.name;
    }
    Block b = NewBlock();
    EXPECT_EQ(rig.Send(b, 3), sim::kStatusBadCommand);
    EXPECT_EQ(rig.Send(b, 0xFFFFFFFFu), sim::kStatusBadCommand);
    // The same rig took all the refused windows, so this also shows that none of them opened a
    // scan.
    EXPECT_EQ(rig.Read(100, 5, false, 1), sim::kStatusSequence);   // no window yet
}

TEST(BadInput, ReadsThatDoNotFitTheSegmentTableAreRefused) {
    struct Case {
        const char* name;
        uint32_t lineBytes;   // as the read block says
        uint32_t lines;
        int segments;         // -1: as described
        // Damages the described table before the read. This is a plain function pointer, so the
        // lambdas cannot capture anything; they get the memory and the table address as arguments.
        void (*spoil)(simtest::FakeMemory&, uint32_t table);
    };
    auto noSpoil = [](simtest::FakeMemory&, uint32_t) {};
    // An undamaged read would be 10 lines of 100 bytes. A table entry holds its length at 0, its
    // line count at 4 and its address at 8. A segment of 65536 bytes holds 655 such lines, so a
    // count of 2000 contradicts the length.
    const Case cases[] = {
        {"more lines than the segments hold", 100, 100000, -1, noSpoil},
        {"line length not the scanner's", 99, 10, -1, noSpoil},
        {"zero segments", 100, 10, 0, noSpoil},
        {"more than 256 segments", 100, 10, 257, noSpoil},
        {"lines beyond a segment's length",
         100, 10, -1, [](simtest::FakeMemory& m, uint32_t t) { sim::PutU16(m.At(t), 4, 2000); }},
        {"segment outside the caller's memory",
         100, 10, -1, [](simtest::FakeMemory& m, uint32_t t) { sim::PutU32(m.At(t), 8, 0x7000000); }},
        {"segment running past the caller's memory",
         100, 10, -1, [](simtest::FakeMemory& m, uint32_t t) { sim::PutU32(m.At(t), 8, sim::GetU32(m.At(t), 8) + 4 * 65536 - 50); }},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 100}), 0);
        const uint16_t n = rig.Describe(100);
        c.spoil(rig.memory, rig.table);
        // Taken after the damage, so that the comparison sees only what the read wrote. Equality
        // over the whole region means that a read is refused before its first byte, not halfway
        // through.
        const auto before = rig.memory.regions[0].bytes;
        EXPECT_EQ(rig.Read(c.lineBytes, c.lines, false, static_cast<uint16_t>(c.segments < 0 ? n - 1 : c.segments)),
                  sim::kStatusBadBlock)
            << c.name;
        EXPECT_EQ(rig.memory.regions[0].bytes, before) << c.name;
    }
    Rig rig;
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 100}), 0);
    Block b = NewBlock();
    sim::PutU16(b.data(), 6, 100);
    sim::PutU16(b.data(), 8, 10);
    sim::PutU16(b.data(), 26, 4);
    EXPECT_EQ(rig.Send(b, sim::kCmdRead), sim::kStatusBadBlock);   // no table address
}

// The segments lie end to end from the buffer's start and add up to its size. A buffer that ends
// on a granule gets a closing entry of length 0; otherwise the short remainder closes the table.
// Uneven mode alternates full and half granules: 3200 bytes become 1000, 500, 1000, 500 and 200.
TEST(BufAddr, SegmentsOfTheGranularityAndAClosingEntry) {
    struct Case {
        const char* name;
        const char* ini;
        uint32_t size;
        uint32_t lineBytes;
        std::vector<uint32_t> lengths;   // of the entries written
    } cases[] = {
        {"whole granules", "", 3 * 65536, 5100, {65536, 65536, 65536, 0}},
        {"remainder closes the table", "", 65536 + 100, 3000, {65536, 100}},
        {"smaller than one granule", "", 1000, 10, {1000}},
        {"uneven", "[Faults]\nUnevenSegments=1\nSegmentBytes=1000\n", 3200, 10, {1000, 500, 1000, 500, 200}},
    };
    for (const auto& c : cases) {
        Rig rig(c.ini, c.size);
        uint8_t* t = rig.memory.At(rig.table);
        const uint16_t n = sim::DescribeBuffer(rig.state, rig.raw, c.size, t, c.lineBytes);
        ASSERT_EQ(n, c.lengths.size()) << c.name;
        uint32_t offset = 0;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* e = t + i * 20;
            EXPECT_EQ(sim::GetU32(e, 0), c.lengths[i]) << c.name << " " << i;
            // Whole lines that fit the segment: 12 of 5100 bytes in 65536, none of 3000 in the
            // last 100.
            EXPECT_EQ(sim::GetU16(e, 4), c.lengths[i] / c.lineBytes) << c.name << " " << i;
            EXPECT_EQ(sim::GetU32(e, 8), rig.raw + offset) << c.name << " " << i;
            offset += c.lengths[i];
        }
        EXPECT_EQ(offset, c.size) << c.name;
    }
}

TEST(BufAddr, NeverWritesMoreThan256EntriesAndReportsTheNeed) {
    Rig rig("[Faults]\nSegmentBytes=4096\n", 2 * 1024 * 1024);
    std::vector<uint8_t> table(257 * 20, 0xAB);
    const uint16_t n = sim::DescribeBuffer(rig.state, rig.raw, 2 * 1024 * 1024, table.data(), 100);
    // 2 MiB in granules of 4096 are 512 segments plus the closing one. The result is the number
    // needed, not the number written, so a value above 256 tells the caller that the table is
    // incomplete.
    EXPECT_EQ(n, 513);
    EXPECT_TRUE(std::all_of(table.begin() + 256 * 20, table.end(), [](uint8_t v) { return v == 0xAB; }));
    // Nothing is described without a table, with a line length or buffer address of 0, or for a
    // buffer that runs past the 32-bit address space: from 0xFFFFFF00 only 256 bytes are left, not
    // 1000.
    EXPECT_EQ(sim::DescribeBuffer(rig.state, rig.raw, 1000, nullptr, 10), 0);
    EXPECT_EQ(sim::DescribeBuffer(rig.state, rig.raw, 1000, table.data(), 0), 0);
    EXPECT_EQ(sim::DescribeBuffer(rig.state, 0, 1000, table.data(), 10), 0);
    EXPECT_EQ(sim::DescribeBuffer(rig.state, 0xFFFFFF00u, 1000, table.data(), 10), 0);
}

TEST(ScriptedFaults, RepliesAndTransfersGoWrongOnRequest) {
    struct Case {
        const char* name;
        const char* ini;
        uint32_t bpl, lines;
    } replies[] = {
        {"0 bytes per line", "[Faults]\nBytesPerLine=0\n", 0, 100},
        {"2 bytes per line in colour", "[Faults]\nBytesPerLine=2\n", 2, 100},
        {"0 lines", "[Faults]\nLines=0\n", 300, 0},
    };
    for (const auto& c : replies) {
        Rig rig(c.ini);
        ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 3, 100}), 0) << c.name;
        const auto [bpl, lines] = rig.ImageStatus();
        EXPECT_EQ(bpl, c.bpl) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        // A colour line shorter than 3 bytes cannot hold one byte per channel, so a read that
        // takes the reply at its word is refused.
        if (c.bpl < 3) EXPECT_EQ(rig.Read(c.bpl, 3, true, 1), sim::kStatusBadBlock) << c.name;
    }
    // The read that reaches the stop point delivers up to it and fails; later reads deliver nothing.
    Rig rig("[Faults]\nReadStopAfter=7\nReadStopStatus=0x8217\n");
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 2, 100}), 0);
    const uint16_t n = rig.Describe(100);
    EXPECT_EQ(rig.Read(100, 5, false, static_cast<uint16_t>(n - 1)), 0);
    // The first read took 5 of the 7 lines, so this one delivers 2 and then fails; the next finds
    // none left and fails with the same status.
    EXPECT_EQ(rig.Read(100, 5, false, static_cast<uint16_t>(n - 1)), 0x8217);
    EXPECT_EQ(rig.LastLog().field[8], 2);
    EXPECT_EQ(rig.Read(100, 5, false, static_cast<uint16_t>(n - 1)), 0x8217);
    EXPECT_EQ(rig.LastLog().field[8], 0);
}

// At a base rate below 50 a resolution of 36 is scanned as 72: 10200 * 72 / 1200 = 612 pixels and
// 1008 lines, twice the size asked for. The channel order then steps at 75 instead of 40, while
// the status reply still reports the configured 40. At 100 dpi nothing is doubled.
TEST(SlowMechanism, RatesBelow50DoubleLowResolutionsAndStepAt75) {
    Rig rig("[Scanner]\nBaseLineRate=40\nDelays=0,0,0\n", 16 * 65536);
    ASSERT_EQ(rig.SetWindow({0, 0, 10200, 16800, 0, 3, 36}), 0);
    const auto [bpl, lines] = rig.ImageStatus();
    EXPECT_EQ(bpl, 612u * 3);
    EXPECT_EQ(lines, 1008u);
    Block b = NewBlock();
    sim::PutU16(b.data(), 6, 1);
    rig.Send(b, sim::kCmdImageStatus);
    EXPECT_EQ(sim::GetU16(b.data(), 20), 40);
    EXPECT_EQ(rig.state.scan.sequence.b, 75);
    EXPECT_EQ(rig.state.scan.sequence.a, 72);
    ASSERT_EQ(rig.SetWindow({0, 0, 1200, 1200, 0, 3, 100}), 0);
    EXPECT_EQ(rig.ImageStatus().second, 100u);
}

// Describing a buffer is logged beside the sent commands although it is a separate call, hence
// five records from four sends. Sequence numbers start at 1. Window edges, resolution and
// delivered lines sit at fixed field positions, which FormatLogRecord prints by name.
TEST(CommandLog, RecordsEveryCommandWithItsKeyFields) {
    Rig rig("[Scanner]\nTransferRate=1000\n");
    Block b = NewBlock();
    rig.Send(b, sim::kCmdTestUnitReady, 0);
    ASSERT_EQ(rig.SetWindow({12, 24, 1212, 1224, 0, 2, 100}), 0);
    const uint16_t n = rig.Describe(100);
    ASSERT_EQ(rig.Read(100, 10, false, static_cast<uint16_t>(n - 1)), 0);
    EXPECT_EQ(rig.state.transferDelayMs, 1000u);   // 1000 bytes at 1000 bytes per second
    Block lamp = NewBlock();
    rig.Send(lamp, sim::kCmdLamp);
    const auto& log = rig.state.log;
    ASSERT_EQ(log.size(), 5u);
    const uint32_t commands[] = {0, 1, sim::kLogBufAddr, 8, 14};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].sequence, i + 1);
        EXPECT_EQ(log[i].command, commands[i]);
    }
    EXPECT_EQ(log[0].handle, 0u);
    EXPECT_EQ(log[1].field[0], 12);
    EXPECT_EQ(log[1].field[3], 1224);
    EXPECT_EQ(log[1].field[7], 100);
    EXPECT_EQ(log[3].field[8], 10);
    const std::string line = sim::FormatLogRecord(log[1]);
    EXPECT_NE(line.find("cmd=1 status=0x0000"), std::string::npos) << line;
    EXPECT_NE(line.find("left=12 top=24 right=1212 bottom=1224"), std::string::npos) << line;
    EXPECT_NE(line.find("resolution=100"), std::string::npos) << line;
    EXPECT_NE(sim::FormatLogRecord(log[3]).find("delivered=10"), std::string::npos);
}

}  // namespace
