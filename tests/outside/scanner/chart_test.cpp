/*
 * Checks the simulated scan bed and its test chart: the pixel grid that a window and resolution
 * give, the colours found at known places, and the tone, line-art and halftone steps on the way to
 * output bytes. The chart tests render rows and probe them by position, while the bitmap tests
 * sample a picture laid over the same bed. Windows are in 1/1200 inch, so the whole bed of 10200
 * by 16800 is 8.5 by 14 inches; SampleBed takes positions at twice that fineness.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "chart.h"
#include "sim_blocks.h"
#include "sim_bytes.h"

using sim::Mode;

namespace {

// Expected grid for one window. Refused cases list zeros, which are compared too, so the grid must
// read as empty when ComputeGeometry returns 0.
struct GeometryCase {
    const char* name;
    sim::Window window;
    uint32_t resolution;
    Mode mode;
    int ok;
    uint32_t pixels, lines, bytes;
};

// Sizes are the window extent times the resolution over 1200, rounded down, with the resolution
// across capped at 600. Line art and halftone then keep whole bytes only: 1000 units at 100 dpi
// are 83 pixels, cut to 80, or 10 bytes. A window of 90 units gives 7 pixels, less than a byte,
// and is refused.
TEST(ChartGeometry, BytesAndLinesFollowWindowAndResolution) {
    const GeometryCase cases[] = {
        {"whole bed colour 300", {0, 0, 10200, 16800}, 300, Mode::Colour, 1, 2550, 4200, 7650},
        {"whole bed grey 600", {0, 0, 10200, 16800}, 600, Mode::Grey, 1, 5100, 8400, 5100},
        {"1200 dpi keeps 600 across", {0, 0, 10200, 16800}, 1200, Mode::Grey, 1, 5100, 16800, 5100},
        {"900 dpi keeps 600 across", {0, 0, 1200, 1200}, 900, Mode::Colour, 1, 600, 900, 1800},
        {"line art drops the partial byte", {100, 0, 1100, 120}, 100, Mode::LineArt, 1, 80, 10, 10},
        {"halftone like line art", {0, 0, 1200, 1200}, 75, Mode::Halftone, 1, 72, 75, 9},
        {"odd width truncates", {0, 0, 1001, 1201}, 300, Mode::Grey, 1, 250, 300, 250},
        {"narrower than one byte of line art", {0, 0, 90, 1200}, 100, Mode::LineArt, 0, 0, 0, 0},
        {"no line", {0, 0, 1200, 5}, 100, Mode::Grey, 0, 0, 0, 0},
        {"zero resolution", {0, 0, 1200, 1200}, 0, Mode::Grey, 0, 0, 0, 0},
        {"right equals left", {600, 0, 600, 1200}, 300, Mode::Grey, 0, 0, 0, 0},
        {"right before left", {700, 0, 600, 1200}, 300, Mode::Colour, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        sim::Geometry g;
        EXPECT_EQ(sim::ComputeGeometry(c.window, c.resolution, c.mode, g), c.ok) << c.name;
        EXPECT_EQ(g.pixels, c.pixels) << c.name;
        EXPECT_EQ(g.lines, c.lines) << c.name;
        EXPECT_EQ(g.bytesPerLine, c.bytes) << c.name;
        if (c.ok) EXPECT_EQ(g.channelBytes, c.mode == Mode::Colour ? c.pixels : c.bytes) << c.name;
    }
}

// Renders the whole bed in colour at a low resolution, returning RGB rows.
std::vector<uint8_t> RenderBed(uint32_t res, sim::Source source = sim::Source::Reflective, uint32_t page = 0,
                               sim::Window w = {0, 0, 10200, 16800}) {
    sim::RenderRequest r;
    r.view.source = source;
    r.view.page = page;
    r.window = w;
    r.resolution = res;
    r.mode = Mode::Colour;
    sim::Geometry g;
    sim::ComputeGeometry(w, res, Mode::Colour, g);
    std::vector<uint8_t> out(size_t{g.bytesPerLine} * g.lines);
    EXPECT_EQ(sim::RenderRows(r, 0, g.lines, out.data(), out.size()), 1);
    return out;
}

struct Pixel {
    int r, g, b;
};
// Finds the pixel under a point given in inches from the top left. The row width is recomputed
// from the 8.5-inch bed, so the image must be a full-width render at this resolution and contain
// the point. At 50 dpi (0.35, 0.8) is column 17 of row 40, byte (40 * 425 + 17) * 3 = 51051.
Pixel At(const std::vector<uint8_t>& img, uint32_t res, double xIn, double yIn) {
    const size_t w = static_cast<size_t>(8.5 * res);
    const size_t x = static_cast<size_t>(xIn * res), y = static_cast<size_t>(yIn * res);
    const uint8_t* p = &img[(y * w + x) * 3];
    return {p[0], p[1], p[2]};
}
// Names a pixel only when its channels are clearly high or clearly low; mid greys and mixed edge
// pixels fall through to '?', which matches no probe. The conditions exclude one another, so their
// order does not matter.
char Dominant(Pixel p) {
    if (p.r > 200 && p.g > 200 && p.b < 60) return 'Y';
    if (p.r > 200 && p.g < 60 && p.b < 60) return 'R';
    if (p.g > 200 && p.r < 60 && p.b < 60) return 'G';
    if (p.b > 200 && p.r < 60 && p.g < 60) return 'B';
    if (p.r > 200 && p.g > 200 && p.b > 200) return 'W';
    if (p.r < 30 && p.g < 30 && p.b < 30) return 'K';
    return '?';
}

TEST(ChartContent, OrientationMarkTellsMirroringFlipsAndChannelSwaps) {
    const auto img = RenderBed(50);
    struct Probe {
        const char* what;
        double x, y;
        char colour;
    } probes[] = {
        {"stem of the mark, top left", 0.35, 0.8, 'R'},
        {"top bar of the mark", 0.9, 0.35, 'G'},
        {"middle bar of the mark", 0.7, 0.77, 'B'},
        {"right of the middle bar is paper", 1.1, 0.77, 'W'},
        {"square at the top right", 8.1, 0.4, 'Y'},
        {"bottom left end mark", 0.35, 13.6, 'K'},
        {"bottom right corner is paper", 8.1, 13.6, 'W'},
        {"first primary patch is white", 0.75, 1.9, 'W'},
        {"sixth primary patch is red", 5.75, 1.9, 'R'},
        {"last primary patch is black", 7.75, 1.9, 'K'},
    };
    for (const auto& p : probes) EXPECT_EQ(Dominant(At(img, 50, p.x, p.y)), p.colour) << p.what;
}

TEST(ChartContent, RampsRiseFromLeftToRightInTheirChannel) {
    const auto img = RenderBed(50);
    struct Ramp {
        const char* name;
        double y;
        int channel;   // -1: grey
    } ramps[] = {{"grey ramp", 3.25, -1}, {"red ramp", 4.08, 0}, {"green ramp", 4.25, 1}, {"blue ramp", 4.42, 2}};
    for (const auto& r : ramps) {
        // Starting below zero lets the first sample be black. After that each sample, half an inch
        // further right, must be strictly brighter, so a flat stretch fails.
        int last = -1;
        for (double x = 0.3; x < 8.2; x += 0.5) {
            const Pixel p = At(img, 50, x, r.y);
            const int v[3] = {p.r, p.g, p.b};
            const int c = r.channel < 0 ? 0 : r.channel;
            EXPECT_GT(v[c], last) << r.name << " at " << x;
            if (r.channel < 0) {
                EXPECT_EQ(p.r, p.g) << r.name;
                EXPECT_EQ(p.g, p.b) << r.name;
            } else {
                for (int o = 0; o < 3; ++o)
                    if (o != c) EXPECT_EQ(v[o], 0) << r.name;
            }
            last = v[c];
        }
        EXPECT_GT(last, 240) << r.name;
    }
}

TEST(ChartContent, FineLinesResolveAtFullResolutionAndAliasBelow) {
    // The 1/300-inch group of vertical lines (fifth.. sixth group: x 5.25 to 6.25 inches).
    sim::RenderRequest r;
    r.window = {6500, 5700, 6800, 5712};
    r.resolution = 1200;
    r.mode = Mode::Grey;
    std::vector<uint8_t> row(150);
    ASSERT_EQ(sim::RenderRows(r, 0, 1, row.data(), row.size()), 1);
    // 600 pixels across: a line pair is 2 pixels.
    for (size_t i = 0; i + 1 < row.size(); i += 2) EXPECT_GT(std::abs(int{row[i]} - int{row[i + 1]}), 150) << i;
    // At 100 dpi one pixel spans 12 pitches: the group comes out flat.
    r.resolution = 100;
    // The quarter-inch window is now 25 pixels wide. Neighbouring samples lie 12 units apart, a
    // whole number of the 4-unit line pairs, so they meet the pattern at the same phase and return
    // the same value.
    ASSERT_EQ(sim::RenderRows(r, 0, 1, row.data(), 25), 1);
    EXPECT_EQ(std::count(row.begin(), row.begin() + 25, row[0]), 25);
}

TEST(ChartContent, DotScreenBeatsWithTheSamplingGrid) {
    // The local mean grey of the 147 lpi screen sampled at 100 dpi swings along a line: the
    // beat of the screen with the sampling grid (moire).
    sim::RenderRequest r;
    r.window = {1200, 12000, 4800, 12012};
    r.resolution = 100;
    r.mode = Mode::Grey;
    std::vector<uint8_t> row(300);
    ASSERT_EQ(sim::RenderRows(r, 0, 1, row.data(), row.size()), 1);
    std::vector<int> means;
    // Averaging four neighbours damps the contrast from dot to dot, so the 75 means show the
    // slower swing instead of single dots.
    for (size_t i = 0; i + 4 <= row.size(); i += 4) {
        int sum = 0;
        for (size_t k = 0; k < 4; ++k) sum += row[i + k];
        means.push_back(sum / 4);
    }
    const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    EXPECT_GT(*hi - *lo, 60);
}

TEST(ChartContent, NegativeFilmIsTheComplementOfPositive) {
    const sim::Window film{0, 0, 9600, 12000};
    const auto pos = RenderBed(20, sim::Source::PositiveFilm, 0, film);
    const auto neg = RenderBed(20, sim::Source::NegativeFilm, 0, film);
    // The sizes must match before the loop indexes both images.
    ASSERT_EQ(pos.size(), neg.size());
    for (size_t i = 0; i < pos.size(); ++i) ASSERT_EQ(int{pos[i]} + int{neg[i]}, 255) << i;
}

TEST(ChartContent, FeederPagesCarryTheirNumberAsBars) {
    for (uint32_t page : {1u, 3u, 7u}) {
        const auto img = RenderBed(50, sim::Source::Feeder, page);
        // Counts changes from paper to ink along one line, so a bar several pixels wide counts
        // once. The 0.02 inch step is one pixel at 50 dpi, and starting at 0.6 stays right of the
        // end mark that the reflective chart has at 0.35.
        int bars = 0;
        bool inBar = false;
        for (double x = 0.6; x < 8.2; x += 0.02) {
            const bool ink = Dominant(At(img, 50, x, 13.6)) == 'K';
            if (ink && !inBar) ++bars;
            inBar = ink;
        }
        EXPECT_EQ(bars, static_cast<int>(page)) << page;
    }
}

TEST(ChartRendering, CachedRowsEqualPointSamples) {
    const sim::Window w{37, 0, 10200, 16800};
    sim::Geometry g;
    ASSERT_TRUE(sim::ComputeGeometry(w, 150, Mode::Colour, g));
    sim::RowSampler sampler({}, w, g.acrossDpi, 150, g.pixels);
    for (uint32_t row = 0; row < g.lines; row += 7) {
        const uint16_t* r = sampler.Row(row);
        // Centre of the output line in 1/2400 inch. At 150 dpi a line is 16 such steps high, so
        // row 0 lies 8 steps below the window's top and row 7 lies 120 below it. Columns follow
        // the same rule: the first is at 2 * 37 + 8 = 82.
        const int32_t y = static_cast<int32_t>(2 * w.top + (2 * row + 1) * 1200 / 150);
        for (uint32_t i = 0; i < g.pixels; i += 13) {
            uint16_t p[3];
            sim::SampleBed({}, static_cast<int32_t>(2 * w.left + (2 * i + 1) * 1200 / 150), y, p);
            ASSERT_EQ(r[3 * i], p[0]) << row << "," << i;
            ASSERT_EQ(r[3 * i + 1], p[1]) << row << "," << i;
            ASSERT_EQ(r[3 * i + 2], p[2]) << row << "," << i;
        }
    }
}

TEST(ChartRendering, LineArtWhiteWhereTheTonedGreyReachesTheThreshold) {
    sim::ToneTables t = sim::IdentityTables();
    const sim::Window w{300, 3900, 9900, 3912};   // the grey ramp
    for (uint8_t threshold : {1, 60, 152, 250}) {
        t.threshold = threshold;
        sim::RenderRequest r;
        r.window = w;
        r.resolution = 100;
        r.tables = &t;
        r.mode = Mode::Grey;
        std::vector<uint8_t> grey(800), bits(100);
        ASSERT_EQ(sim::RenderRows(r, 0, 1, grey.data(), grey.size()), 1);
        r.mode = Mode::LineArt;
        ASSERT_EQ(sim::RenderRows(r, 0, 1, bits.data(), bits.size()), 1);
        for (size_t i = 0; i < 800; ++i) {
            // The leftmost pixel is the top bit of its byte and a set bit is white: pixel 9 is
            // mask 0x40 in byte 1. A grey equal to the threshold counts as white, so with
            // threshold 1 only grey 0 turns black.
            const bool white = bits[i / 8] & (0x80 >> (i % 8));
            EXPECT_EQ(white, grey[i] >= threshold) << int{threshold} << " at " << i;
        }
    }
}

TEST(ChartRendering, HalftoneDitherFollowsTheGreyLevel) {
    sim::RenderRequest r;
    r.window = {300, 3600, 9900, 4200};   // grey ramp, 8 rows at 96 dpi... whole band
    r.resolution = 96;
    r.mode = Mode::Halftone;
    sim::Geometry g;
    ASSERT_TRUE(sim::ComputeGeometry(r.window, 96, Mode::Halftone, g));
    std::vector<uint8_t> bits(size_t{g.bytesPerLine} * 8);
    ASSERT_EQ(sim::RenderRows(r, 0, 8, bits.data(), bits.size()), 1);
    // The share of white pixels in 8 x 8 cells grows along the ramp.
    int lastWhite = -1;
    // One byte is 8 pixels, so the same byte in 8 rows forms a cell of 64 pixels. Every eighth of
    // the 96 bytes in a line is taken, giving 12 cells along the ramp; equal counts are allowed, a
    // drop is not.
    for (uint32_t cell = 0; cell < g.pixels / 8; cell += 8) {
        int white = 0;
        for (uint32_t y = 0; y < 8; ++y) white += __builtin_popcount(bits[y * g.bytesPerLine + cell]);
        EXPECT_GE(white, lastWhite) << cell;
        lastWhite = white;
    }
    EXPECT_GT(lastWhite, 56);
}

std::vector<uint8_t> TinyBmp(int32_t height, size_t cutAt = 0) {
    // 2 x 2 pixels: top row red, green; bottom row blue, white. Rows padded to 8 bytes.
    std::vector<uint8_t> f = simtest::Bmp24(2, height);
    const uint8_t top[6] = {0, 0, 255, 0, 255, 0}, bottom[6] = {255, 0, 0, 255, 255, 255};   // BGR
    // A positive height stores the bottom row first, a negative one the top row. The header takes
    // 54 bytes and a row 6 bytes plus 2 of padding, so the rows start at 54 and 62 and the full
    // file has 70 bytes.
    const bool bottomUp = height > 0;
    std::copy(bottomUp ? bottom : top, (bottomUp ? bottom : top) + 6, f.begin() + 54);
    std::copy(bottomUp ? top : bottom, (bottomUp ? top : bottom) + 6, f.begin() + 62);
    if (cutAt) f.resize(cutAt);
    return f;
}

TEST(BedImage, PictureCoversTheBedInEitherRowOrder) {
    for (int32_t height : {2, -2}) {
        sim::BedImage img;
        const auto file = TinyBmp(height);
        ASSERT_EQ(sim::ParseBmp24(file.data(), file.size(), img), 1) << height;
        uint16_t p[3];
        const sim::BedView view{&img, sim::Source::Reflective, 0};
        // Points near the four corners, in 1/2400 inch on a bed of 20400 by 33600, so each falls
        // in a different pixel of the picture. Channel values have 10 bits.
        struct Probe {
            int32_t x, y;
            uint16_t r, g, b;
        } probes[] = {{100, 100, 1020, 0, 0}, {20000, 100, 0, 1023, 0}, {100, 33000, 0, 0, 1023},
                      {20000, 33000, 1023, 1023, 1023}};
        for (const auto& q : probes) {
            sim::SampleBed(view, q.x, q.y, p);
            // Red is compared by its top 8 bits, which makes 1020 and 1023 equal.
            EXPECT_EQ(p[0] >> 2, q.r >> 2) << height;
            EXPECT_EQ(p[1], q.g) << height;
            EXPECT_EQ(p[2], q.b) << height;
        }
    }
}

TEST(BedImage, MalformedFilesAreRefused) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Bad> cases;
    cases.push_back({"truncated pixels", TinyBmp(2, 60)});
    cases.push_back({"header only", TinyBmp(2, 30)});
    // From here on each case changes one header field of an otherwise valid file, so the refusal
    // must come from that field.
    auto wrongDepth = TinyBmp(2);
    sim::PutU16(wrongDepth.data(), 28, 8);
    cases.push_back({"8 bits", wrongDepth});
    auto compressed = TinyBmp(2);
    sim::PutU32(compressed.data(), 30, 1);
    cases.push_back({"compressed", compressed});
    auto badMagic = TinyBmp(2);
    badMagic[0] = 'X';
    cases.push_back({"no BM", badMagic});
    auto hugeOffset = TinyBmp(2);
    // With the 16 pixel bytes added, this offset is exactly 2 to the 32, so a bounds check done in
    // 32 bits would see 0 and pass.
    sim::PutU32(hugeOffset.data(), 10, 0xFFFFFFF0u);
    cases.push_back({"pixel offset past the end", hugeOffset});
    for (const auto& c : cases) {
        sim::BedImage img;
        EXPECT_EQ(sim::ParseBmp24(c.file.data(), c.file.size(), img), 0) << c.name;
    }
    sim::BedImage img;
    EXPECT_EQ(sim::ParseBmp24(nullptr, 100, img), 0);
}

}  // namespace
