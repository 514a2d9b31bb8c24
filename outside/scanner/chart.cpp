/*
 * Produces the scan lines of a simulated scanner. The scene is either a test chart that ChartAt
 * computes point by point, or a bitmap read by ParseBmp24 and stretched over the bed. RenderRows
 * runs the whole path: ComputeGeometry sizes the output, RowSampler delivers a line of 10-bit RGB,
 * and FormatRow takes it through the tone tables into colour, grey or 1-bit data. RowSampler
 * reuses its last line while the row key stays the same, so a change to ChartAt or its helpers
 * needs a matching change in ChartRowKey.
 */
#include "chart.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "sim_api.h"
#include "sim_bytes.h"

namespace sim {
namespace {

// Chart coordinates are in 1/2400 inch so that pixel centres at 1200 dpi fall on the grid.
constexpr int32_t In(double inches) { return static_cast<int32_t>(inches * 2400.0 + 0.5); }

// Channels are 10-bit values, 0 to 1023. Store subtracts them from 1023, so a larger value would
// wrap around.
struct Rgb {
    uint16_t r, g, b;
};
constexpr Rgb kPaper{1010, 1006, 998};
constexpr Rgb kInk{40, 38, 42};

// In 1/2400 inch the chart runs from 600 to 19800. Its width of 19200 is exactly eight patches of
// 2400, which is why the patch and pitch arrays have eight entries.
constexpr int32_t kChartLeft = In(0.25);
constexpr int32_t kChartRight = In(8.25);
constexpr int32_t kChartWidth = kChartRight - kChartLeft;
constexpr int32_t kPatchWidth = In(1.0);

// Bands from the top of the chart; y-invariant bands carry a cache key.
constexpr int32_t kHeaderEnd = In(1.5);
constexpr int32_t kPrimariesEnd = In(2.25);
constexpr int32_t kTonesEnd = In(3.0);
constexpr int32_t kRampEnd = In(3.5);
constexpr int32_t kStepsEnd = In(4.0);
constexpr int32_t kChannelRampEnd = In(4.5);
constexpr int32_t kVerticalLinesEnd = In(5.5);
constexpr int32_t kHorizontalLinesEnd = In(6.5);
constexpr int32_t kTextEnd = In(9.0);
constexpr int32_t kScreenEnd = In(11.0);
constexpr int32_t kGradientEnd = In(13.4);
constexpr int32_t kPageMarksEnd = In(13.8);

constexpr std::array<Rgb, 8> kPrimaries{{{1010, 1006, 998},
                                         {1000, 990, 40},
                                         {40, 980, 1000},
                                         {40, 990, 40},
                                         {990, 40, 1000},
                                         {1000, 40, 40},
                                         {40, 40, 1000},
                                         {40, 38, 42}}};
constexpr std::array<Rgb, 8> kTones{{{890, 620, 500},
                                     {380, 560, 900},
                                     {330, 450, 200},
                                     {767, 767, 767},
                                     {511, 511, 511},
                                     {255, 255, 255},
                                     {560, 90, 110},
                                     {60, 80, 330}}};
// Line pitches of the resolution groups, 1/25 to 1/600 inch.
constexpr std::array<int32_t, 8> kPitches{96, 48, 24, 16, 12, 8, 6, 4};

// Text lines: dot size of the glyphs (a glyph is 5 x 7 dots in a 6 x 10 cell).
constexpr std::array<int32_t, 5> kTextDots{72, 48, 30, 20, 12};

// Ordered dither matrix with ranks 0 to 63; HalftoneThreshold repeats it every 8 pixels and every
// 8 rows.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer{{{0, 32, 8, 40, 2, 34, 10, 42},
                                                        {48, 16, 56, 24, 50, 18, 58, 26},
                                                        {12, 44, 4, 36, 14, 46, 6, 38},
                                                        {60, 28, 52, 20, 62, 30, 54, 22},
                                                        {3, 35, 11, 43, 1, 33, 9, 41},
                                                        {51, 19, 59, 27, 49, 17, 57, 25},
                                                        {15, 47, 7, 39, 13, 45, 5, 37},
                                                        {63, 31, 55, 23, 61, 29, 53, 21}}};

// Unsigned arithmetic wraps by definition, so a cell and line number give the same glyph on every
// run and for every window.
uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Glyph dots from strokes chosen by the hash: left, middle and right stems, top, middle and
// bottom bars, one diagonal. A cell whose hash ends in 0 mod 7 is a space.
bool GlyphDot(uint32_t h, int32_t col, int32_t row) {
    if (h % 7 == 0) return false;
    // The OR with 3 forces the left stem and the top bar, so a glyph that is not a space is never
    // blank.
    const uint32_t s = (h >> 3) | 0x3;
    // The diagonal test holds at just three dots of the 5 x 7 grid: (0,0), (2,3) and (4,6).
    return ((s & 0x01) && col == 0) || ((s & 0x02) && row == 0) || ((s & 0x04) && col == 4) ||
           ((s & 0x08) && row == 3) || ((s & 0x10) && row == 6) || ((s & 0x20) && col == 2) ||
           ((s & 0x40) && row * 4 == col * 6);
}

// Header: the orientation mark, a red stem, green top bar and blue middle bar forming an
// "F" at the top left; a yellow square at the top right; a line of text between them.
constexpr int32_t kHeaderDot = 24;
bool InRange(int32_t v, double from, double to) { return v >= In(from) && v < In(to); }
// Gives the dot row 0 to 6 of the header text, or -1 off the text. HeaderAt and HeaderRowKey share
// it so that pixels and cache key agree on where the text lies.
int32_t HeaderTextRow(int32_t y) {
    const int32_t ty = y - In(0.5);
    return ty >= 0 && ty < 7 * kHeaderDot ? ty / kHeaderDot : -1;
}

// Header shapes are not clipped to the chart's edges: the yellow square reaches 8.3 inch, past the
// right edge at 8.25.
Rgb HeaderAt(int32_t x, int32_t y) {
    if (InRange(x, 0.25, 0.45) && InRange(y, 0.25, 1.25)) return {1000, 40, 40};
    if (InRange(x, 0.45, 1.25) && InRange(y, 0.25, 0.45)) return {40, 990, 40};
    if (InRange(x, 0.45, 0.95) && InRange(y, 0.7, 0.85)) return {40, 40, 1000};
    if (InRange(x, 7.9, 8.3) && InRange(y, 0.2, 0.6)) return {1000, 990, 40};
    const int32_t tx = x - In(1.6), row = HeaderTextRow(y);
    if (tx >= 0 && x < In(7.5) && row >= 0) {
        // A cell is 6 dots of 24 units, 144 in all. Column 5 is the gap between glyphs and stays
        // paper.
        const int32_t cell = tx / (6 * kHeaderDot), col = (tx % (6 * kHeaderDot)) / kHeaderDot;
        if (col < 5 && GlyphDot(Hash(static_cast<uint32_t>(cell), 999), col, row)) return kInk;
    }
    return kPaper;
}

// The header row is fixed by which shapes y crosses and the text dot row.
int64_t HeaderRowKey(int32_t y) {
    // Each y range tested in HeaderAt has its own bit here, and the text row sits above them in
    // steps of 16. At y = 0.5 inch the stem (1), the yellow square (8) and text row 0 (16) give
    // 125. A new shape in HeaderAt needs its range added here, or stale rows would be reused.
    return 100 + (InRange(y, 0.25, 1.25) ? 1 : 0) + (InRange(y, 0.25, 0.45) ? 2 : 0) + (InRange(y, 0.7, 0.85) ? 4 : 0) +
           (InRange(y, 0.2, 0.6) ? 8 : 0) + 16 * (HeaderTextRow(y) + 1);
}

// Where y falls among the text lines: the line's dot size, a number for the line, and the dot
// row within its glyphs (0 ... 6). False between lines and glyph rows.
struct TextRow {
    int32_t dot, line, row;
};
bool TextRowAt(int32_t y, TextRow& out) {
    int32_t top = kHorizontalLinesEnd + In(0.1);
    for (size_t k = 0; k < kTextDots.size(); ++k) {
        const int32_t d = kTextDots[k];
        const int32_t lines = (k < 2) ? 2 : 3;
        const int32_t bandEnd = top + lines * 10 * d;
        if (y < top) return false;
        if (y < bandEnd) {
            // Sixteen numbers are set aside per size, so lines of different sizes get different
            // glyphs and different cache keys.
            out = {d, static_cast<int32_t>(k) * 16 + (y - top) / (10 * d), ((y - top) % (10 * d)) / d};
            return out.row < 7;
        }
        top = bandEnd + In(0.08);
    }
    return false;
}

Rgb TextAt(int32_t x, int32_t y) {
    TextRow t;
    const int32_t tx = x - kChartLeft;
    // TextRowAt has to be called first: t has no values until it succeeds, and t.dot is a divisor
    // below.
    if (!TextRowAt(y, t) || tx < 0 || x >= kChartRight) return kPaper;
    const int32_t cell = tx / (6 * t.dot), col = (tx % (6 * t.dot)) / t.dot;
    if (col >= 5) return kPaper;
    return GlyphDot(Hash(static_cast<uint32_t>(cell), static_cast<uint32_t>(t.line)), col, t.row) ? kInk : kPaper;
}

// Left half: a 45-degree dot screen of 150 lines per inch; right half: a zone plate whose
// rings get finer towards the edge. Both beat with the sampling grid.
Rgb ScreenAt(int32_t x, int32_t y) {
    if (x < kChartLeft || x >= kChartRight || y < kTextEnd + In(0.1) || y >= kScreenEnd - In(0.1))
        return kPaper;
    if (x < In(4.2)) {
        // Diamond dots on a 45-degree grid of 23/2400 inch (about 147 lines per inch).
        constexpr int32_t kPeriod = 23;
        // s and t count along the two diagonals. Adding 4096 periods keeps x - y positive, because
        // % of a negative number would be negative in C++; a whole number of periods leaves the
        // pattern in place.
        const int32_t s = (x + y) % kPeriod, t = (x - y + kPeriod * 4096) % kPeriod;
        return (std::abs(2 * s - kPeriod) + std::abs(2 * t - kPeriod) < kPeriod) ? kInk : kPaper;
    }
    if (x < In(4.3)) return kPaper;
    const int64_t dx = x - In(6.275), dy = y - In(10.0);
    // Rings change each time the squared radius grows by 19200, so they narrow outwards. The
    // centre disc, with a quotient of 0, is paper.
    const int64_t r2 = dx * dx + dy * dy;
    return ((r2 / 19200) & 1) ? kInk : kPaper;
}

Rgb GradientAt(int32_t x, int32_t y) {
    const int32_t tx = x - kChartLeft, ty = y - kScreenEnd;
    if (tx < 0 || x >= kChartRight) return kPaper;
    const int32_t h = kGradientEnd - kScreenEnd;
    const uint16_t r = static_cast<uint16_t>(int64_t{tx} * 1023 / kChartWidth);
    const uint16_t g = static_cast<uint16_t>(int64_t{ty} * 1023 / h);
    // Blue falls as red and green rise. In the middle r = g = 511 gives b = 512; since r + g stays
    // below 2046, b cannot go negative.
    const uint16_t b = static_cast<uint16_t>(1023 - (r + g) / 2);
    return {r, g, b};
}

// Page 3 gets three bars, starting at 0.7, 0.9 and 1.1 inch and each 0.1 inch wide. Page 0 stands
// for no page number and shows the end mark alone.
Rgb PageMarksAt(int32_t x, int32_t y, uint32_t page) {
    if (x >= In(0.25) && x < In(0.45) && y >= kGradientEnd + In(0.05)) return kInk;  // end mark
    if (page == 0 || y < kGradientEnd + In(0.1) || y >= kPageMarksEnd - In(0.1)) return kPaper;
    const int32_t tx = x - In(0.7);
    if (tx < 0) return kPaper;
    const int32_t bar = tx / In(0.2);
    return (bar < static_cast<int32_t>(page) && tx % In(0.2) < In(0.1)) ? kInk : kPaper;
}

// The bands with their own helper are dealt with first. What is left is clipped to the chart's
// width before tx / kPatchWidth is used as an index, which keeps that index within 0 to 7.
Rgb ChartAt(int32_t x, int32_t y, uint32_t page) {
    if (y < 0 || x < 0) return kPaper;
    if (y < kHeaderEnd) return HeaderAt(x, y);
    if (y < kTextEnd && y >= kHorizontalLinesEnd) return TextAt(x, y);
    if (y < kScreenEnd && y >= kTextEnd) return ScreenAt(x, y);
    if (y < kGradientEnd && y >= kScreenEnd) return GradientAt(x, y);
    if (y < kPageMarksEnd && y >= kGradientEnd) return PageMarksAt(x, y, page);
    if (y >= kPageMarksEnd) return kPaper;
    // Bands that depend on x alone, and the horizontal lines.
    const int32_t tx = x - kChartLeft;
    if (tx < 0 || x >= kChartRight) return kPaper;
    if (y < kPrimariesEnd) return kPrimaries[static_cast<size_t>(tx / kPatchWidth)];
    if (y < kTonesEnd) return kTones[static_cast<size_t>(tx / kPatchWidth)];
    if (y < kRampEnd) {
        // Multiplying by 1024 rather than 1023 gives the 1024 levels equal shares of the width;
        // the last tx, 19199, still yields 1023.
        const auto v = static_cast<uint16_t>(int64_t{tx} * 1024 / kChartWidth);
        return {v, v, v};
    }
    if (y < kStepsEnd) {
        // Sixteen steps, each 1200 units wide. The inner division must round down first to give
        // the step number 0 to 15; step 1 becomes 68 and step 15 becomes 1023.
        const auto v = static_cast<uint16_t>((tx * 16 / kChartWidth) * 1023 / 15);
        return {v, v, v};
    }
    if (y < kChannelRampEnd) {
        const auto v = static_cast<uint16_t>(int64_t{tx} * 1024 / kChartWidth);
        const int32_t third = (y - kStepsEnd) * 3 / (kChannelRampEnd - kStepsEnd);
        if (third == 0) return {v, 0, 0};
        if (third == 1) return {0, v, 0};
        return {0, 0, v};
    }
    const int32_t p = kPitches[static_cast<size_t>(tx / kPatchWidth)];
    // The first half of each pitch is ink. Every pitch divides the patch width of 2400, so a patch
    // ends on a complete line pair.
    if (y < kVerticalLinesEnd) return (tx % kPatchWidth) % p < p / 2 ? kInk : kPaper;
    return ((y - kVerticalLinesEnd) % p < p / 2) ? kInk : kPaper;
}

// Cache key of a chart row: rows with the same key are equal. -1 when the row must be sampled.
int64_t ChartRowKey(int32_t y) {
    // The key ranges must not overlap: 0 to 13 for plain bands, 100 to 227 for the header, 300 to
    // 555 for the horizontal lines, and 1000 upwards for text.
    if (y < 0) return 0;
    if (y < kHeaderEnd) return HeaderRowKey(y);
    if (y < kPrimariesEnd) return 1;
    if (y < kTonesEnd) return 2;
    if (y < kRampEnd) return 3;
    if (y < kStepsEnd) return 4;
    if (y < kChannelRampEnd) return 5 + (y - kStepsEnd) * 3 / (kChannelRampEnd - kStepsEnd);
    if (y < kVerticalLinesEnd) return 8;
    if (y < kHorizontalLinesEnd) {
        // One bit per patch tells whether its line pattern is ink at this y, which fixes the whole
        // row. Five units into the band, pitches 96, 48, 24, 16, 12 and 4 are ink, giving 159 and
        // key 459.
        int64_t inked = 0;
        for (size_t g = 0; g < kPitches.size(); ++g)
            if ((y - kVerticalLinesEnd) % kPitches[g] < kPitches[g] / 2) inked |= int64_t{1} << g;
        return 300 + inked;
    }
    if (y < kTextEnd) {
        TextRow t;
        // A factor of 8 leaves room for dot rows 0 to 6 within each line. Rows between the glyphs
        // are plain paper and share key 13 with the area below the chart.
        return TextRowAt(y, t) ? 1000 + int64_t{t.line} * 8 + t.row : 13;
    }
    // The screen and the gradient change with y in ways no small key describes, so these rows are
    // always sampled.
    if (y < kGradientEnd) return -1;
    if (y < kPageMarksEnd) {
        // The page number is not part of the key. That holds as long as a cache serves a single
        // view, as in RowSampler.
        const bool endMark = y >= kGradientEnd + In(0.05);
        const bool bars = y >= kGradientEnd + In(0.1) && y < kPageMarksEnd - In(0.1);
        return 9 + (endMark ? 1 : 0) + (bars ? 2 : 0);
    }
    return 13;
}

constexpr int32_t kBedWidth2400 = 2 * kBedWidth, kBedLength2400 = 2 * kBedLength;

// Repeats the top two bits at the bottom so that 255 becomes 1023 and not 1020. Shifting right by
// 2 gives back the original byte.
uint16_t Widen(uint8_t v) { return static_cast<uint16_t>((v << 2) | (v >> 6)); }

// Does no range check: the caller must have passed the picture through UsableImage and taken
// column and row from ImageColumn and ImageRow.
Rgb ImageAt(const BedImage& img, int32_t column, int32_t row) {
    const size_t at = (static_cast<size_t>(row) * img.width + static_cast<size_t>(column)) * 3;
    return {Widen(img.rgb[at]), Widen(img.rgb[at + 1]), Widen(img.rgb[at + 2])};
}

// Scales the bed's width onto the picture's, whatever the picture's own resolution. Positions off
// the bed are clamped and repeat the edge column.
int32_t ImageColumn(const BedImage& img, int32_t x) {
    const int64_t c = int64_t{std::clamp(x, 0, kBedWidth2400 - 1)} * img.width / kBedWidth2400;
    return static_cast<int32_t>(c);
}
int32_t ImageRow(const BedImage& img, int32_t y) {
    const int64_t r = int64_t{std::clamp(y, 0, kBedLength2400 - 1)} * img.height / kBedLength2400;
    return static_cast<int32_t>(r);
}

// Stores a colour as sensor values; negative film shows its complement.
void Store(const Rgb& c, bool negative, uint16_t rgb[3]) {
    rgb[0] = negative ? static_cast<uint16_t>(1023 - c.r) : c.r;
    rgb[1] = negative ? static_cast<uint16_t>(1023 - c.g) : c.g;
    rgb[2] = negative ? static_cast<uint16_t>(1023 - c.b) : c.b;
}

// The size test is what keeps ImageAt inside the pixel data. A null pointer or a zero dimension
// also counts as no picture.
bool UsableImage(const BedImage* img) {
    return img && img->width && img->height && img->rgb.size() >= size_t{img->width} * img->height * 3;
}

}  // namespace

int ComputeGeometry(const Window& w, uint32_t resolution, Mode mode, Geometry& out) {
    // Cleared before any test, so a refused request leaves an empty geometry and no values from an
    // earlier call.
    out = Geometry{};
    if (resolution == 0 || w.right <= w.left || w.bottom <= w.top) return 0;
    // Only the resolution across is capped. Above kMaxAcross the lines still follow the requested
    // resolution, so pixels are no longer square.
    const uint32_t across = std::min(resolution, kMaxAcross);
    uint64_t pixels = uint64_t{w.right - w.left} * across / kUnitsPerInch;
    const uint64_t lines = uint64_t{w.bottom - w.top} * resolution / kUnitsPerInch;
    uint64_t bytes = 0;
    switch (mode) {
        case Mode::LineArt:
        case Mode::Halftone:
            // 1-bit lines hold whole bytes, so up to 7 pixels at the right are dropped: 2550
            // pixels become 2544, or 318 bytes.
            pixels -= pixels % 8;
            bytes = pixels / 8;
            break;
        case Mode::Grey: bytes = pixels; break;
        case Mode::Colour: bytes = pixels * 3; break;
    }
    // Both line length and line count must fit in 16 bits. For colour that means at most 21845
    // pixels across.
    if (bytes == 0 || lines == 0 || bytes > 0xFFFF || lines > 0xFFFF) return 0;
    out.acrossDpi = across;
    out.pixels = static_cast<uint32_t>(pixels);
    out.lines = static_cast<uint32_t>(lines);
    out.bytesPerLine = static_cast<uint32_t>(bytes);
    out.channelBytes = mode == Mode::Colour ? out.pixels : out.bytesPerLine;
    return 1;
}

// Accepts uncompressed 24-bit bitmaps with one plane. out is not touched until every check has
// passed, so a refused file leaves an earlier picture as it was.
int ParseBmp24(const uint8_t* data, size_t size, BedImage& out) {
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return 0;
    const uint32_t pixelsAt = GetU32(data, 10);
    const uint32_t headerSize = GetU32(data, 14);
    const auto width = static_cast<int32_t>(GetU32(data, 18));
    const auto height = static_cast<int32_t>(GetU32(data, 22));
    if (headerSize < 40 || GetU16(data, 26) != 1 || GetU16(data, 28) != 24 || GetU32(data, 30) != 0)
        return 0;
    // The lower bound on height has to be tested before the sign is flipped below, because
    // negating the smallest int32_t overflows.
    if (width <= 0 || height == 0 || width > 65536 || height > 65536 || height < -65536) return 0;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height < 0 ? -height : height);
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in
    // 16.
    const size_t rowBytes = (size_t{w} * 3 + 3) & ~size_t{3};
    // The first test keeps the subtraction from wrapping; dividing instead of multiplying by h
    // avoids an overflow. Padding of the last row must be present too.
    if (pixelsAt > size || (size - pixelsAt) / rowBytes < h) return 0;
    out.width = w;
    out.height = h;
    out.rgb.assign(size_t{w} * h * 3, 0);
    for (uint32_t r = 0; r < h; ++r) {
        // A positive height means the file stores the bottom row first, a negative one the top row
        // first. out always has the top row first.
        const uint32_t fileRow = height < 0 ? r : h - 1 - r;
        const uint8_t* src = data + pixelsAt + fileRow * rowBytes;
        uint8_t* dst = out.rgb.data() + size_t{r} * w * 3;
        for (uint32_t c = 0; c < w; ++c) {
            // The file stores blue, green, red; the picture is kept as red, green, blue.
            dst[3 * c] = src[3 * c + 2];
            dst[3 * c + 1] = src[3 * c + 1];
            dst[3 * c + 2] = src[3 * c];
        }
    }
    return 1;
}

// A usable picture takes precedence over the chart. Page bars appear for the feeder alone, as
// other sources pass page 0.
void SampleBed(const BedView& view, int32_t x, int32_t y, uint16_t rgb[3]) {
    const Rgb c = UsableImage(view.image) ? ImageAt(*view.image, ImageColumn(*view.image, x), ImageRow(*view.image, y))
                                          : ChartAt(x, y, view.source == Source::Feeder ? view.page : 0);
    Store(c, view.source == Source::NegativeFilm, rgb);
}

// Table 0 serves grey and 1-bit modes, tables 1 to 3 red, green and blue. Each entry just drops
// two bits, so 1023 gives 255.
ToneTables IdentityTables() {
    ToneTables t;
    for (size_t k = 0; k < 4; ++k) {
        t.count[k] = kToneEntries;
        for (size_t i = 0; i < kToneEntries; ++i) t.entry[k][i] = static_cast<uint8_t>(i >> 2);
    }
    return t;
}

// A table with kToneEntries entries is indexed by the full 10-bit value; with any other count the
// top 8 bits are used, so such a table needs 256 valid entries.
uint8_t ToneValue(const ToneTables& tables, unsigned table, uint16_t value10) {
    const uint16_t v = std::min<uint16_t>(value10, 1023);
    return tables.count[table] == kToneEntries ? tables.entry[table][v] : tables.entry[table][v >> 2];
}

// The weights add up to 1000 and 500 rounds to nearest, so white at 1023 stays 1023. The chart's
// red {1000, 40, 40} gives 327.
uint16_t Luminance10(const uint16_t rgb[3]) {
    return static_cast<uint16_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// A thresholdByte of 152 leaves the matrix unshifted, with thresholds from 2 to 254. Lower bytes
// lighten the result: rank 32 gives 130 at 152 and 106 at 128.
uint8_t HalftoneThreshold(uint32_t x, uint32_t y, uint8_t thresholdByte) {
    const int t = 4 * kBayer[y % 8][x % 8] + 2 + int{thresholdByte} - 152;
    return static_cast<uint8_t>(std::clamp(t, 0, 255));
}

// Works out the position of each pixel centre once, as it is the same for every row. The view is
// copied but its picture is only pointed to, so the picture must outlive the sampler.
RowSampler::RowSampler(const BedView& view, const Window& window, uint32_t acrossDpi, uint32_t resolution,
                       uint32_t pixels)
    : view_(view), window_(window), resolution_(resolution), pixels_(pixels), xs_(pixels), row_(size_t{pixels} * 3) {
    // Dropping an unusable picture here lets the rest of the class test the pointer alone.
    if (!UsableImage(view_.image)) view_.image = nullptr;
    // Window units are doubled to reach 1/2400 inch, and 2 i + 1 aims at the pixel's centre. At
    // 300 dpi from left 0 the samples lie at 4, 12 and 20.
    for (uint32_t i = 0; i < pixels; ++i)
        xs_[i] = static_cast<int32_t>(2 * window.left + (uint64_t{2} * i + 1) * 1200 / acrossDpi);
    if (view_.image) {
        imageColumn_.resize(pixels);
        for (uint32_t i = 0; i < pixels; ++i) imageColumn_[i] = ImageColumn(*view_.image, xs_[i]);
    }
}

// The returned pointer leads into row_, which the next call may overwrite, so a caller has to use
// or copy the line first. Rows may be asked for in any order.
const uint16_t* RowSampler::Row(uint32_t row) {
    const auto y = static_cast<int32_t>(2 * window_.top + (uint64_t{2} * row + 1) * 1200 / resolution_);
    const int64_t key = view_.image ? ImageRow(*view_.image, y) : ChartRowKey(y);
    // The test for key >= 0 matters: two rows in a row with key -1 would otherwise count as equal.
    if (key >= 0 && key == cachedKey_) return row_.data();
    cachedKey_ = key;
    if (view_.image) {
        const auto r = static_cast<int32_t>(key);   // the picture's row
        const bool negative = view_.source == Source::NegativeFilm;
        for (uint32_t i = 0; i < pixels_; ++i) Store(ImageAt(*view_.image, imageColumn_[i], r), negative, &row_[3 * i]);
    } else {
        for (uint32_t i = 0; i < pixels_; ++i) SampleBed(view_, xs_[i], y, &row_[3 * i]);
    }
    return row_.data();
}

// row is the line's number within the whole scan, not within the current block, so the halftone
// pattern continues across separate calls. In the 1-bit modes pixels should be a multiple of 8; a
// remainder is not written.
void FormatRow(Mode mode, const uint16_t* rgb10, uint32_t pixels, uint32_t row, const ToneTables& tables,
               uint8_t* out) {
    switch (mode) {
        case Mode::Colour:
            for (uint32_t i = 0; i < pixels; ++i)
                for (unsigned c = 0; c < 3; ++c) out[3 * i + c] = ToneValue(tables, c + 1, rgb10[3 * i + c]);
            return;
        case Mode::Grey:
            for (uint32_t i = 0; i < pixels; ++i) out[i] = ToneValue(tables, 0, Luminance10(&rgb10[3 * i]));
            return;
        case Mode::LineArt:
        case Mode::Halftone:
            for (uint32_t b = 0; b < pixels / 8; ++b) {
                uint8_t bits = 0;
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t i = 8 * b + k;
                    const uint8_t v = ToneValue(tables, 0, Luminance10(&rgb10[3 * i]));
                    const uint8_t t = mode == Mode::LineArt ? tables.threshold : HalftoneThreshold(i, row, tables.threshold);
                    // The leftmost pixel goes into the highest bit, and a set bit means the tone
                    // value reached the threshold.
                    if (v >= t) bits |= static_cast<uint8_t>(0x80 >> k);
                }
                out[b] = bits;
            }
            return;
    }
}

// Writes one colour plane, channel 0 to 2, with the same values FormatRow would interleave. It
// picks every third value of rgb10 and fills pixels bytes of out.
void FormatChannel(const uint16_t* rgb10, uint32_t pixels, unsigned channel, const ToneTables& tables, uint8_t* out) {
    // One table and index shift for the whole line: this runs for every colour line.
    const uint8_t* table = tables.entry[channel + 1];
    const unsigned shift = tables.count[channel + 1] == kToneEntries ? 0 : 2;
    const uint16_t* in = rgb10 + channel;
    for (uint32_t i = 0; i < pixels; ++i) out[i] = table[std::min<uint16_t>(in[3 * i], 1023) >> shift];
}

// Renders a block of lines from any starting row. Positions and dither depend on the absolute row,
// so a scan fetched in several blocks matches one fetched at once. Nothing is written to out when
// the request is refused.
int RenderRows(const RenderRequest& request, uint32_t firstRow, uint32_t rowCount, uint8_t* out, size_t outBytes) {
    Geometry g;
    if (!out || !ComputeGeometry(request.window, request.resolution, request.mode, g)) return 0;
    // Testing firstRow first keeps the subtraction from wrapping. Zero rows at the very end of the
    // scan are accepted.
    if (firstRow > g.lines || rowCount > g.lines - firstRow) return 0;
    // Dividing avoids an overflow of rowCount * bytesPerLine; the divisor is not 0 once
    // ComputeGeometry has succeeded.
    if (outBytes / g.bytesPerLine < rowCount) return 0;
    const ToneTables identity = IdentityTables();
    const ToneTables& tables = request.tables ? *request.tables : identity;
    RowSampler sampler(request.view, request.window, g.acrossDpi, request.resolution, g.pixels);
    for (uint32_t r = 0; r < rowCount; ++r)
        FormatRow(request.mode, sampler.Row(firstRow + r), g.pixels, firstRow + r, tables,
                  out + size_t{r} * g.bytesPerLine);
    return 1;
}

}  // namespace sim
