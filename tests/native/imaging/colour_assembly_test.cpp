#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <cstring>
#include <vector>

#include "acquire/acquisition.h"
#include "imaging/colour_assembly.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Independent model of the scanner's line order. Over s steps a channel starting d steps late
// has fired ceil(a (s - d) / b) times (0 while s <= d), for a <= b; it fires in step s when that
// count grows. Without delays (0xFFFF) every channel fires in every step.
struct ModelLine {
    int channel;     // 0 red, 1 green, 2 blue
    uint32_t index;  // which line of its channel
};

int64_t FiredBy(int64_t s, int64_t d, int64_t a, int64_t b) {
    const int64_t x = a * (s - d);
    return x <= 0 ? 0 : (x + b - 1) / b;
}

std::vector<ModelLine> ModelStream(const LineSequence& seq, uint32_t blueLines) {
    int64_t a = seq.scanResolution, b = seq.baseLineRate;
    std::array<int64_t, 3> d{seq.delayRed, seq.delayGreen, seq.delayBlue};
    if (seq.baseLineRate == kNoColourDelays) b = a, d = {0, 0, 0};
    std::vector<ModelLine> out;
    std::array<uint32_t, 3> count{};
    for (int64_t s = 1; count[2] < blueLines; ++s)
        for (int c = 0; c < 3; ++c)
            if (FiredBy(s, d[c], a, b) > FiredBy(s - 1, d[c], a, b)) out.push_back({c, count[c]++});
    return out;
}

uint8_t Pixel(int channel, uint32_t index, size_t x) {
    return static_cast<uint8_t>(channel * 71 + index * 13 + x * 7 + (index >> 3));
}

struct Scanner {
    std::vector<ModelLine> stream;
    size_t n;
    Bytes RawLines(size_t from, size_t count) const {
        Bytes raw;
        for (size_t i = from; i < from + count; ++i)
            for (size_t x = 0; x < n; ++x) raw.push_back(Pixel(stream[i].channel, stream[i].index, x));
        return raw;
    }
    // RGB image line j: the j-th line of every channel.
    Bytes ImageLine(uint32_t j) const {
        Bytes line;
        for (size_t x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) line.push_back(Pixel(c, j, x));
        return line;
    }
    // Raw lines up to and including the blue line of image line j.
    size_t RawThroughBlue(uint32_t j) const {
        for (size_t i = 0; i < stream.size(); ++i)
            if (stream[i].channel == 2 && stream[i].index == j) return i + 1;
        return SIZE_MAX;  // beyond the modelled stream
    }
};

struct SequenceCase {
    const char* name;
    LineSequence seq;
    std::vector<uint32_t> capacities;  // raw lines per block, cycled
};

const std::vector<SequenceCase> kSequences = {
    {"a = b, delays 0/8/16", {600, 600, 0, 8, 16}, {40, 97, 23}},
    {"a = b at 1200, delays 0/16/32", {1200, 1200, 0, 16, 32}, {150, 61}},
    {"a < b half rate", {300, 600, 0, 8, 16}, {50, 33, 71}},
    {"a < b 72 over 300", {72, 300, 0, 4, 8}, {1500, 37, 41}},
    {"a < b odd rate, red late too", {200, 600, 2, 6, 10}, {29, 64}},
    {"a < b small steps", {150, 1200, 0, 2, 4}, {31, 17}},
    {"no delays (0xFFFF)", {400, kNoColourDelays, 5, 9, 3}, {30, 31, 7}},
};

// Runs a scan the way the block reader does: count the block's lines on the raw capacity, count
// the raw lines that block consumes, hand over exactly those, assemble. Every block must give the
// model's next lines, and the counts must agree with the model.
void RunScan(const SequenceCase& c, uint32_t imageLines, size_t n) {
    Scanner sc{ModelStream(c.seq, imageLines + 1000), n};
    ColourAssemblyState st{};
    Bytes holding(ColourHoldingBytesNeeded(static_cast<uint16_t>(n), c.seq));
    size_t consumed = 0;
    uint32_t done = 0;
    for (size_t block = 0; done < imageLines; ++block) {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        const uint32_t first = block == 0;
        const uint32_t cap = c.capacities[block % c.capacities.size()];
        const uint16_t lines = CountAssembledLines(st.lineCount, first, cap, c.seq);
        // Model: image lines whose blue line lies within the next cap raw lines.
        uint32_t expectLines = 0;
        while (sc.RawThroughBlue(done + expectLines) <= consumed + cap) ++expectLines;
        ASSERT_EQ(lines, expectLines);
        ASSERT_GT(lines, 0);
        const uint32_t raw = CountRawLinesNeeded(st.rawCount, first, cap, lines, c.seq);
        ASSERT_EQ(raw, sc.RawThroughBlue(done + lines - 1) - consumed);
        const Bytes in = sc.RawLines(consumed, raw);
        Bytes out(3 * n * lines, 0xEE);
        ASSERT_EQ(AssembleColourLines(st.assembly, first, static_cast<uint16_t>(n), lines, in, out, holding, c.seq), 1);
        for (uint32_t j = 0; j < lines; ++j)
            ASSERT_EQ(Bytes(out.begin() + j * 3 * n, out.begin() + (j + 1) * 3 * n), sc.ImageLine(done + j)) << "line " << done + j;
        consumed += raw;
        done += lines;
    }
}

TEST(ColourAssembly, BlocksMatchTheModelAcrossBlockBoundariesWithHeldLines) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        RunScan(c, 400, 5);
    }
}

// A driver may report a base line rate far above the resolution: thousands of steps pass between
// two lines. The sequence must stay the model's, and a whole scan of it must be counted without
// walking those steps one by one.
TEST(ColourAssembly, BaseLineRatesFarAboveTheResolution) {
    const SequenceCase slow[] = {
        {"b = 500 a, delays 0/8/16", {12, 6000, 0, 8, 16}, {40, 97, 5}},
        {"b = 2047 a, red late too", {32, 65504, 3, 5, 9}, {64, 3}},
    };
    for (const SequenceCase& c : slow) {
        SCOPED_TRACE(c.name);
        RunScan(c, 300, 3);
    }
    struct Whole {
        LineSequence seq;
        uint32_t rawLines;
        uint16_t lines;  // every step that fires fires all three channels: a third of the raw lines
    };
    const Whole whole[] = {
        {{1, 65535, 0, 0, 0}, 60000, 20000},
        {{1, 65535, 0, 8, 16}, 60000, 20000},
        {{3, 65535, 0, 0, 0}, 65535, 21845},
    };
    for (const Whole& w : whole) {
        LineCountAccumulators count{};
        RawCountAccumulators raw{};
        EXPECT_EQ(CountAssembledLines(count, 1, w.rawLines, w.seq), w.lines);
        EXPECT_EQ(CountRawLinesNeeded(raw, 1, w.rawLines, w.lines, w.seq), 3u * w.lines);
    }
}

// The block reader cuts a block below what its raw lines yield (the output buffer, the lines left,
// the half blocks of the high-resolution memory loop). The next block must still start where this
// one ended: every block of the scan gives the model's next lines.
TEST(ColourAssembly, BlocksCutBelowTheirRawLinesKeepTheCountersTogether) {
    struct Case {
        const char* name;
        LineSequence seq;
        std::vector<uint32_t> rawCapacities;  // cycled, block by block
        std::vector<uint32_t> outputLines;    // cycled likewise
        bool memoryLoop, highResolution;
    };
    const Case cases[] = {
        {"output buffer below the count", {600, 600, 0, 8, 16}, {97, 4, 5}, {10, 40}, false, false},
        {"half rate, small blocks", {300, 600, 0, 8, 16}, {71, 2, 3, 7}, {7, 1, 30}, false, false},
        {"72 over 300", {72, 300, 0, 4, 8}, {1500, 5, 9}, {100, 2}, false, false},
        {"delays longer than a block", {1200, 4317, 16, 16, 231}, {1500, 1, 3, 2}, {3, 1, 64}, false, false},
        {"high-resolution memory loop halves", {600, 600, 0, 8, 16}, {120, 7}, {40, 3}, true, true},
    };
    constexpr uint32_t kImageLines = 300;
    constexpr size_t n = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner sc{ModelStream(c.seq, kImageLines + 1000), n};
        ColourAssemblyState st{};
        Bytes holding(ColourHoldingBytesNeeded(static_cast<uint16_t>(n), c.seq));
        size_t consumed = 0;
        uint32_t done = 0;
        for (size_t b = 0; done < kImageLines && b < 100000; ++b) {
            const uint32_t first = done == 0 ? 1 : 0;  // no block assembled yet
            const uint32_t capacity = c.rawCapacities[b % c.rawCapacities.size()];
            const uint32_t output = c.outputLines[b % c.outputLines.size()];
            const BlockInputs in{kImageLines - done, output, c.memoryLoop, c.highResolution, output};
            const ColourBlockSize block = SizeColourBlockLines(st, first, capacity, in, c.seq);
            // Exactly the model's lines whose blue line the raw lines reach, within the output.
            uint32_t expect = 0;
            while (sc.RawThroughBlue(done + expect) <= consumed + capacity) ++expect;
            expect = std::min({expect, output, kImageLines - done});
            if (const uint32_t shortLines = ShortBlockLines(in)) expect = std::min(expect, shortLines);
            ASSERT_EQ(block.lines, expect) << "block " << b << " after line " << done;
            if (block.lines == 0) continue;  // a block too small for a blue line: a larger one follows
            ASSERT_EQ(block.rawLines, sc.RawThroughBlue(done + block.lines - 1) - consumed) << "after line " << done;
            const Bytes raw = sc.RawLines(consumed, block.rawLines);
            Bytes out(3 * n * block.lines, 0xEE);
            ASSERT_EQ(AssembleColourLines(st.assembly, first, static_cast<uint16_t>(n), static_cast<uint16_t>(block.lines),
                                          raw, out, holding, c.seq),
                      1)
                << "after line " << done;
            for (uint32_t j = 0; j < block.lines; ++j)
                ASSERT_EQ(Bytes(out.begin() + j * 3 * n, out.begin() + (j + 1) * 3 * n), sc.ImageLine(done + j))
                    << "line " << done + j;
            consumed += block.rawLines;
            done += block.lines;
        }
        EXPECT_EQ(done, kImageLines);
    }
}

TEST(ColourAssembly, LinesOfEveryWidthAssembleToo) {
    // Widths around the lengths the copy loops may work on at once (16 pixels, with 2 more for
    // the overlapping stores), and a single pixel.
    for (size_t n : {1, 2, 7, 15, 16, 17, 18, 19, 31, 33, 34, 35, 48, 49, 50, 64, 65}) {
        SCOPED_TRACE(::testing::Message() << "n=" << n);
        RunScan(kSequences[0], 60, n);
        RunScan(kSequences[2], 60, n);
    }
}

// Blocks far smaller than the lines held: held lines beyond the block must stay held, in order.
TEST(ColourAssembly, HeldLinesOutnumberingTheNextBlockWaitForTheBlockAfter) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        const size_t n = 3;
        Scanner sc{ModelStream(c.seq, 300), n};
        AssemblyAccumulators st{};
        Bytes holding(ColourHoldingBytesNeeded(n, c.seq));
        size_t consumed = 0;
        uint32_t done = 0;
        const std::vector<uint16_t> blockLines = {1, 2, 1, 5, 1, 1, 3};
        for (size_t block = 0; done < 150; ++block) {
            const uint16_t lines = blockLines[block % blockLines.size()];
            const size_t raw = sc.RawThroughBlue(done + lines - 1) - consumed;
            Bytes out(3 * n * lines, 0xEE);  // exactly the block: a write past it is caught
            ASSERT_EQ(AssembleColourLines(st, block == 0, n, lines, sc.RawLines(consumed, raw), out, holding, c.seq), 1);
            for (uint32_t j = 0; j < lines; ++j)
                ASSERT_EQ(Bytes(out.begin() + j * 3 * n, out.begin() + (j + 1) * 3 * n), sc.ImageLine(done + j))
                    << "block " << block << " line " << done + j;
            consumed += raw;
            done += lines;
        }
    }
}

// The block reader hands the driver's segments over where they lie: runs of lines, some of them
// empty, each in its own allocation here so that a read past a run is caught.
TEST(ColourAssembly, RawLinesInRunsAssembleAsWhenConsecutive) {
    const std::vector<uint32_t> runPattern = {1, 0, 3, 2, 7, 0, 0, 5, 16, 4};
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        const size_t n = 17;
        Scanner sc{ModelStream(c.seq, 300), n};
        AssemblyAccumulators st{};
        Bytes holding(ColourHoldingBytesNeeded(n, c.seq));
        size_t consumed = 0, pattern = 0;
        uint32_t done = 0;
        for (size_t block = 0; done < 150; ++block) {
            const uint16_t lines = static_cast<uint16_t>(1 + block % 9);
            const size_t raw = sc.RawThroughBlue(done + lines - 1) - consumed;
            std::vector<Bytes> pieces;
            std::vector<RawLineRun> runs;
            for (size_t taken = 0; taken < raw;) {
                const size_t take = std::min<size_t>(runPattern[pattern++ % runPattern.size()], raw - taken);
                pieces.push_back(sc.RawLines(consumed + taken, take));
                taken += take;
            }
            for (const Bytes& p : pieces) runs.push_back({p.empty() ? nullptr : p.data(), static_cast<uint32_t>(p.size() / n)});
            Bytes out(3 * n * lines, 0xEE);
            ASSERT_EQ(AssembleColourLines(st, block == 0, n, lines, std::span<const RawLineRun>(runs), out, holding, c.seq), 1);
            for (uint32_t j = 0; j < lines; ++j)
                ASSERT_EQ(Bytes(out.begin() + j * 3 * n, out.begin() + (j + 1) * 3 * n), sc.ImageLine(done + j))
                    << "block " << block << " line " << done + j;
            consumed += raw;
            done += lines;
        }
    }
}

// The memory loop plans a block when it is read and builds its lines strip by strip into the
// host's buffer; the next block's plan moves the holding area on when the reader did not.
TEST(ColourAssembly, PlannedBlocksBuiltPieceByPieceGiveTheImage) {
    for (const SequenceCase& c : kSequences) {
        for (const bool finishExplicitly : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (finishExplicitly ? " finished" : " left open"));
            const size_t n = 13;
            Scanner sc{ModelStream(c.seq, 300), n};
            AssemblyAccumulators st{};
            ColourBlockPlan plan;
            Bytes holding(ColourHoldingBytesNeeded(n, c.seq));
            size_t consumed = 0;
            uint32_t done = 0;
            std::vector<Bytes> raws;
            for (size_t block = 0; done < 150; ++block) {
                const auto lines = static_cast<uint16_t>(1 + (block * 5) % 11);
                const size_t raw = sc.RawThroughBlue(done + lines - 1) - consumed;
                // The raw lines stay until the plan is finished, at the latest by the next one.
                raws.push_back(sc.RawLines(consumed, raw));
                const RawLineRun run{raws.back().data(), static_cast<uint32_t>(raw)};
                ASSERT_EQ(PlanColourLines(st, block == 0, n, lines, std::span(&run, 1), holding, c.seq, plan), 1);
                // Strips of 1 to 3 lines, the last line of the block once more at the end.
                Bytes image(3 * n * lines, 0xEE);
                for (uint32_t from = 0, piece = 1; from < lines; from += piece, piece = piece % 3 + 1)
                    BuildColourLines(plan, from, std::min<uint32_t>(piece, lines - from), image.data() + from * 3 * n);
                Bytes again(3 * n, 0xEE);
                BuildColourLines(plan, lines - 1, 5, again.data());  // lines past the block are not made
                for (uint32_t j = 0; j < lines; ++j)
                    ASSERT_EQ(Bytes(image.begin() + j * 3 * n, image.begin() + (j + 1) * 3 * n), sc.ImageLine(done + j))
                        << "block " << block << " line " << done + j;
                ASSERT_EQ(again, sc.ImageLine(done + lines - 1));
                if (finishExplicitly) FinishColourLines(plan);
                consumed += raw;
                done += lines;
            }
        }
    }
}

TEST(ColourAssembly, RunsThatCannotServeTheBlockAreRefusedAndChangeNothing) {
    const LineSequence seq = kSequences[0].seq;
    const size_t n = 8;
    Scanner sc{ModelStream(seq, 100), n};
    const Bytes all = sc.RawLines(0, sc.RawThroughBlue(3));
    Bytes holding(ColourHoldingBytesNeeded(n, seq));
    const auto lines = static_cast<uint32_t>(all.size() / n);
    const std::vector<std::vector<RawLineRun>> refused = {
        {{all.data(), lines - 1}},                        // one line short of the block
        {{all.data(), 2}, {nullptr, lines - 2}},          // a run of lines without memory
        {},                                               // nothing at all
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        AssemblyAccumulators st{};
        const AssemblyAccumulators before = st;
        Bytes out(3 * n * 4, 0xEE);
        EXPECT_EQ(AssembleColourLines(st, 1, n, 4, std::span<const RawLineRun>(refused[i]), out, holding, seq), 0);
        EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0);
        EXPECT_EQ(out, Bytes(3 * n * 4, 0xEE));
    }
}

TEST(ColourAssembly, EqualRatesGiveRedOnlyThenRedAndGreenBeforeBlue) {
    // a = b, delays 0/8/16: 8 steps of red, 8 of red and green, then all three.
    const LineSequence seq{600, 600, 0, 8, 16};
    RawCountAccumulators raw{};
    EXPECT_EQ(CountRawLinesNeeded(raw, 1, 1000, 1, seq), 8u + 16u + 3u);
    EXPECT_EQ(CountRawLinesNeeded(raw, 0, 1000, 1, seq), 3u);  // then one of each per line
    LineCountAccumulators count{};
    EXPECT_EQ(CountAssembledLines(count, 1, 26, seq), 0);
    EXPECT_EQ(CountAssembledLines(count, 1, 27, seq), 1);
    EXPECT_EQ(CountAssembledLines(count, 0, 3 * 5 + 2, seq), 5);
}

TEST(ColourAssembly, NoDelaysRunsAsEqualRatesWithoutDelays) {
    const LineSequence reported{300, kNoColourDelays, 4, 8, 12};
    const LineSequence s = EffectiveLineSequence(reported);
    EXPECT_EQ(s.baseLineRate, 300);
    EXPECT_EQ(s.delayRed + s.delayGreen + s.delayBlue, 0);
    RawCountAccumulators raw{};
    EXPECT_EQ(CountRawLinesNeeded(raw, 1, 1000, 10, reported), 30u);
}

TEST(ColourAssembly, RefusedBlocksChangeNothing) {
    const LineSequence seq{600, 600, 0, 8, 16};
    const size_t n = 4;
    Scanner sc{ModelStream(seq, 40), n};
    AssemblyAccumulators st{};
    Bytes holding(ColourHoldingBytesNeeded(n, seq), 0x55);
    Bytes out(3 * n * 10, 0xEE);
    const size_t need = sc.RawThroughBlue(9);
    const Bytes raw = sc.RawLines(0, need);
    struct Case {
        const char* name;
        uint16_t pixels, lines;
        size_t rawBytes, outBytes, holdingBytes;
        LineSequence seq;
    };
    const std::vector<Case> cases = {
        {"zero pixels", 0, 10, raw.size(), out.size(), holding.size(), seq},
        {"zero lines", 4, 0, raw.size(), out.size(), holding.size(), seq},
        {"one raw line short", 4, 10, raw.size() - n, out.size(), holding.size(), seq},
        {"output one byte short", 4, 10, raw.size(), out.size() - 1, holding.size(), seq},
        {"holding area too small", 4, 10, raw.size(), out.size(), 16 * n, seq},
        {"red after blue", 4, 10, raw.size(), out.size(), holding.size(), {600, 600, 17, 8, 16}},
        {"green after blue", 4, 10, raw.size(), out.size(), holding.size(), {600, 600, 0, 17, 16}},
        {"zero resolution", 4, 10, raw.size(), out.size(), holding.size(), {0, 600, 0, 8, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssemblyAccumulators before{{7, 8, 9}, 3, 4};
        st = before;
        Bytes o = out, h = holding;
        EXPECT_EQ(AssembleColourLines(st, 1, c.pixels, c.lines, std::span(raw).first(c.rawBytes),
                                      std::span(o).first(c.outBytes), std::span(h).first(c.holdingBytes), c.seq),
                  0);
        EXPECT_EQ(o, out);
        EXPECT_EQ(h, holding);
        EXPECT_EQ(st.channels.red, 7);
        EXPECT_EQ(st.heldRed, 3);
        EXPECT_EQ(st.heldGreen, 4);
    }
    // The exact raw lines are accepted.
    EXPECT_EQ(AssembleColourLines(st, 1, n, 10, raw, out, holding, seq), 1);
}

TEST(ColourAssembly, CountersRefuseWhatCouldNeverFinish) {
    LineCountAccumulators count{{5, 6, 7}};
    RawCountAccumulators raw{{5, 6, 7}};
    EXPECT_EQ(CountAssembledLines(count, 1, 100, {0, 600, 0, 8, 16}), 0);  // no step ever fires
    EXPECT_EQ(CountAssembledLines(count, 1, 0, {600, 600, 0, 8, 16}), 0);
    EXPECT_EQ(CountRawLinesNeeded(raw, 1, 0, 5, {600, 600, 0, 8, 16}), 0u);
    EXPECT_EQ(CountRawLinesNeeded(raw, 1, 100, 0, {600, 600, 0, 8, 16}), 0u);
    EXPECT_EQ(count.channels.red, 5);
    EXPECT_EQ(raw.channels.blue, 7);
}

struct HoldingCase {
    const char* name;
    uint16_t pixels;
    LineSequence seq;
    uint64_t bytes;  // (dB + 1 + dB - dG) lines of n bytes
    int fitsWorkArea;
};

TEST(ColourAssembly, HoldingAreaCheckAgainstTheReportedDelays) {
    const std::vector<HoldingCase> cases = {
        {"600 dpi letter width 0/8/16", 5100, {600, 600, 0, 8, 16}, 25 * 5100, 1},
        {"large delays still fit", 5100, {600, 600, 0, 30, 60}, 91 * 5100, 1},
        {"large delays do not fit", 5100, {600, 600, 0, 0, 60}, 121 * 5100, 0},
        {"exactly the work area", 4000, {600, 600, 0, 1, 64}, 128 * 4000, 1},
        {"one line more than the work area", 4000, {600, 600, 0, 0, 64}, 129 * 4000, 0},
        {"no delays", 5100, {600, kNoColourDelays, 9, 9, 9}, 5100, 1},
        {"red after blue", 5100, {600, 600, 9, 0, 8}, 0, 0},
        {"no pixels", 0, {600, 600, 0, 8, 16}, 0, 0},
    };
    for (const HoldingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColourHoldingBytesNeeded(c.pixels, c.seq), c.bytes);
        EXPECT_EQ(ColourHoldingAreaFits(c.pixels, c.seq, kColourWorkAreaBytes), c.fitsWorkArea);
    }
}

struct EnlargeCase {
    const char* name;
    uint32_t colour;
    uint16_t pixels;
    uint16_t target;
    uint32_t outBytes;
    Bytes in;
    Bytes out;
};

TEST(EnlargeLineDDA, StretchesLinesToTheTargetResolution) {
    const Bytes grey = {10, 20, 30, 40, 50, 60};
    const std::vector<EnlargeCase> cases = {
        {"600 to 1200", 0, 6, 1200, 12, grey, {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 60}},
        {"600 to 800", 0, 6, 800, 8, grey, {10, 20, 30, 35, 40, 50, 60, 60}},
        {"600 to 600 copies", 0, 6, 600, 6, grey, grey},
        {"600 to 1800 averages with the inserted pixel", 0, 2, 1800, 6, {10, 20}, {10, 15, 17, 20, 20, 20}},
        {"output shorter than the DDA stops early", 0, 6, 1200, 5, grey, {10, 15, 20, 25, 30}},
        {"output longer is padded with the last pixel", 0, 3, 600, 5, {1, 2, 3}, {1, 2, 3, 3, 3}},
        {"colour averages per channel", 1, 2, 1200, 12, {10, 100, 200, 20, 50, 0},
         {10, 100, 200, 15, 75, 100, 20, 50, 0, 20, 50, 0}},
        {"colour padding repeats the whole last pixel", 1, 1, 600, 9, {1, 2, 3}, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
    };
    for (const EnlargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.outBytes, 0xEE);
        ASSERT_EQ(EnlargeLineDDA(600, c.in, out, c.colour, c.pixels, 1, c.target, c.outBytes), 1);
        EXPECT_EQ(out, c.out);
    }
}

TEST(EnlargeLineDDA, EveryLineStartsAfresh) {
    // 600 -> 900: an insert after every second pixel, on each line the same.
    const Bytes in = {0, 10, 20, 30, 100, 110, 120, 130};
    Bytes out(12, 0xEE);
    ASSERT_EQ(EnlargeLineDDA(600, in, out, 0, 4, 2, 900, 6), 1);
    EXPECT_EQ(out, (Bytes{0, 10, 15, 20, 30, 30, 100, 110, 115, 120, 130, 130}));
}

// The stretch of one line as the rules state it, byte by byte: the oracle of the fast kernel.
Bytes ReferenceStretch(const Bytes& in, size_t channels, int base, int target, size_t outBytes) {
    const size_t pixels = in.size() / channels;
    Bytes out;
    int s = 0;
    for (size_t x = 0; x < pixels && out.size() < outBytes; ++x) {
        for (size_t c = 0; c < channels && out.size() < outBytes; ++c) out.push_back(in[x * channels + c]);
        s += target - base;
        const size_t next = std::min(x + 1, pixels - 1) * channels;
        for (; s >= base && out.size() < outBytes; s -= base)
            for (size_t c = 0; c < channels && out.size() < outBytes; ++c)
                out.push_back(static_cast<uint8_t>((out[out.size() - channels] + in[next + c]) / 2));
    }
    while (out.size() < outBytes) out.push_back(in[(pixels - 1) * channels + out.size() % channels]);
    return out;
}

TEST(EnlargeLineDDA, RandomLinesOfEveryWidthMatchTheStepRules) {
    std::mt19937 gen(17);
    uint32_t round = 0;
    for (uint32_t colour : {0u, 1u})
        for (uint16_t target : {300, 600, 601, 700, 800, 900, 1000, 1199, 1200, 1300, 2400})
            // Widths around the blocks of the fast stretches (8 to 16 pixels, and the few more
            // their reads take) and their multiples.
            for (uint16_t pixels : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23, 24, 25, 26, 27,
                                    28, 31, 33, 47, 48, 49, 64, 100, 257, 1003}) {
                const size_t channels = colour ? 3 : 1;
                // Outputs as wide as the stretch gives, a little short of it (cut mid-pixel) and
                // longer (padded).
                const size_t natural = std::max<size_t>(channels * (size_t{pixels} * target / 600), 1);
                for (size_t outBytes : {natural, natural > 1 ? natural - 1 : 1, natural + 5}) {
                    SCOPED_TRACE(::testing::Message() << "colour=" << colour << " target=" << target
                                                      << " pixels=" << pixels << " out=" << outBytes);
                    const uint16_t lines = 1 + round++ % 3;
                    Bytes in(channels * pixels * lines);
                    for (uint8_t& b : in) b = static_cast<uint8_t>(gen());
                    Bytes expected;
                    for (uint16_t l = 0; l < lines; ++l) {
                        const auto from = in.begin() + static_cast<std::ptrdiff_t>(l * channels * pixels);
                        const Bytes line = ReferenceStretch(Bytes(from, from + static_cast<std::ptrdiff_t>(channels * pixels)),
                                                            channels, 600, target, outBytes);
                        expected.insert(expected.end(), line.begin(), line.end());
                    }
                    Bytes out(outBytes * lines, 0xEE);
                    ASSERT_EQ(EnlargeLineDDA(600, in, out, colour, pixels, lines, target,
                                             static_cast<uint32_t>(outBytes)),
                              1);
                    EXPECT_EQ(out, expected);
                }
            }
}

TEST(EnlargeLineDDA, RefusesSizesItCannotServe) {
    const Bytes in(12, 1);
    Bytes out(24, 0xEE);
    EXPECT_EQ(EnlargeLineDDA(0, in, out, 0, 6, 1, 1200, 12), 0);
    EXPECT_EQ(EnlargeLineDDA(600, in, out, 0, 0, 1, 1200, 12), 0);
    EXPECT_EQ(EnlargeLineDDA(600, in, out, 0, 6, 0, 1200, 12), 0);
    EXPECT_EQ(EnlargeLineDDA(600, in, out, 0, 6, 1, 1200, 0), 0);
    EXPECT_EQ(EnlargeLineDDA(600, in, out, 0, 6, 3, 1200, 12), 0);  // input holds 2 lines
    EXPECT_EQ(EnlargeLineDDA(600, in, out, 1, 6, 1, 1200, 25), 0);  // output holds less
    EXPECT_EQ(out, Bytes(24, 0xEE));
}

}  // namespace
