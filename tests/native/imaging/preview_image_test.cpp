// The preview bitmap file is outside input: the loader takes the forms the preview module and
// ordinary bitmap writers leave, and refuses every header that would let a reader of the block
// walk off it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fixtures/preview_bitmaps.h"
#include "imaging/preview_image.h"

namespace {

using previewbmp::Header;
using Bytes = std::vector<uint8_t>;

// The rows are made from the header after the case has changed it, so file and header agree except
// for what the case is about.
Bytes FileOf(const Header& h) { return previewbmp::File(h, previewbmp::PatternRows(h)); }

// Starts from the default header, the 24-bit form of the preview module, and applies one change. A
// case therefore names only the fields that matter to it.
Header With(const std::function<void(Header&)>& change) {
    Header h;
    change(h);
    return h;
}

// Writes the value low byte first, as bitmap files store it, whatever the alignment of the
// position. It does not check bounds: the buffer must already hold four bytes from there.
void PutU32(Bytes& f, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// The exact reason is part of the case, so a file turned away by the wrong check counts as a
// failure too.
struct RefusalCase {
    const char* name;
    Bytes file;
    PreviewRefusal refusal;
};

// Damage that a header field cannot express, such as missing bytes or a false offset, is done to
// finished files first; the table then adds the cases that need only a changed field.
std::vector<RefusalCase> RefusalCases() {
    const Header colour;
    Bytes notBm = FileOf(colour);
    notBm[1] = 'A';
    Bytes rowsCut = FileOf(colour);
    rowsCut.pop_back();
    Bytes paletteCut = FileOf(With([](Header& h) { h.bits = 8; h.paletteEntries = 256; }));
    // File header, info header and 255 of the 256 colours: the cut falls one entry short, so a
    // check of the headers alone would not catch it.
    paletteCut.resize(14 + 40 + 255 * 4);
    Bytes coreCut = FileOf(With([](Header& h) { h.infoBytes = 12; }));
    // The short info header has 12 bytes and only 11 are left after the 14-byte file header.
    coreCut.resize(14 + 11);
    Bytes pastEnd = FileOf(colour);
    // Byte 10 of the file is where the pixel offset is stored; 4000 lies beyond the end of this
    // small image.
    PutU32(pastEnd, 10, 4000);
    // A pixel offset near 4 GB: the rows' end wraps round in 32-bit arithmetic.
    Bytes wrapping = FileOf(colour);
    // Adding 16 to this offset gives 0 in 32 bits, so longer rows would seem to end near the start
    // of the file. The sum has to be made in a wider type to be refused.
    PutU32(wrapping, 10, 0xFFFFFFF0u);
    // A whole 32767 x 32767 image claimed by a file of a few bytes.
    Bytes huge = FileOf(With([](Header& h) { h.width = 1; h.height = 1; }));
    // The size is patched into a finished 1 x 1 file, at bytes 18 and 22, because building real
    // rows would take about 3 GB. 32767 is still an accepted width and height, so only the
    // comparison with the file's length can refuse it.
    PutU32(huge, 18, 32767);
    PutU32(huge, 22, 32767);

    // Limits are tried just past the edge: 32768 pixels, 257 colours at 8 bits, 3 colours at 1
    // bit. Where one dimension is too large the other is 1, which keeps the files small. A
    // negative height, the mark of top-down rows, counts as a bad dimension.
    return {
        {"empty file", {}, PreviewRefusal::kNotBitmap},
        {"no BM", notBm, PreviewRefusal::kNotBitmap},
        {"file header only", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, PreviewRefusal::kTruncatedHeader},
        {"header of 108 bytes", FileOf(With([](Header& h) { h.infoBytes = 108; })), PreviewRefusal::kHeaderSize},
        {"header of 64 bytes", FileOf(With([](Header& h) { h.infoBytes = 64; })), PreviewRefusal::kHeaderSize},
        {"core header cut", coreCut, PreviewRefusal::kTruncatedHeader},
        {"colour table cut", paletteCut, PreviewRefusal::kTruncatedHeader},
        {"planes 0", FileOf(With([](Header& h) { h.planes = 0; })), PreviewRefusal::kPlanes},
        {"planes 3", FileOf(With([](Header& h) { h.planes = 3; })), PreviewRefusal::kPlanes},
        {"width 0", FileOf(With([](Header& h) { h.width = 0; })), PreviewRefusal::kDimensions},
        {"width -4", FileOf(With([](Header& h) { h.width = -4; })), PreviewRefusal::kDimensions},
        {"width 32768", FileOf(With([](Header& h) { h.width = 32768; h.height = 1; })), PreviewRefusal::kDimensions},
        {"height 0", FileOf(With([](Header& h) { h.height = 0; })), PreviewRefusal::kDimensions},
        {"top-down rows", FileOf(With([](Header& h) { h.height = -3; })), PreviewRefusal::kDimensions},
        {"height 32768", FileOf(With([](Header& h) { h.height = 32768; h.width = 1; h.bits = 1; h.paletteEntries = 2; })),
         PreviewRefusal::kDimensions},
        {"0 bits", FileOf(With([](Header& h) { h.bits = 0; })), PreviewRefusal::kBitCount},
        {"2 bits", FileOf(With([](Header& h) { h.bits = 2; })), PreviewRefusal::kBitCount},
        {"16 bits", FileOf(With([](Header& h) { h.bits = 16; })), PreviewRefusal::kBitCount},
        {"32 bits", FileOf(With([](Header& h) { h.bits = 32; })), PreviewRefusal::kBitCount},
        {"core 16 bits", FileOf(With([](Header& h) { h.infoBytes = 12; h.bits = 16; })), PreviewRefusal::kBitCount},
        {"run-length 8", FileOf(With([](Header& h) { h.bits = 8; h.paletteEntries = 256; h.compression = 1; })),
         PreviewRefusal::kCompressed},
        {"bit fields", FileOf(With([](Header& h) { h.compression = 3; })), PreviewRefusal::kCompressed},
        {"257 colours at 8 bits",
         FileOf(With([](Header& h) { h.bits = 8; h.coloursUsed = 257; h.paletteEntries = 257; })),
         PreviewRefusal::kColoursUsed},
        {"3 colours at 1 bit", FileOf(With([](Header& h) { h.bits = 1; h.coloursUsed = 3; h.paletteEntries = 3; })),
         PreviewRefusal::kColoursUsed},
        {"rows one byte short", rowsCut, PreviewRefusal::kOutsideFile},
        {"rows past the end", pastEnd, PreviewRefusal::kOutsideFile},
        {"offset wraps 32 bits", wrapping, PreviewRefusal::kOutsideFile},
        {"32767 x 32767 claimed", huge, PreviewRefusal::kOutsideFile},
    };
}

TEST(PreviewLoader, RefusesWhatItsReadersCannotWalk) {
    for (const RefusalCase& c : RefusalCases()) {
        // The block starts with bytes in it, so finding it empty afterwards proves that a refusal
        // clears the caller's old image and does not merely leave it alone.
        Bytes block{1, 2, 3};
        PreviewRefusal why = PreviewRefusal::kNone;
        EXPECT_EQ(BuildPreviewBlock(c.file, block, &why), 0) << c.name;
        EXPECT_EQ(why, c.refusal) << c.name << ": " << PreviewRefusalName(why);
        EXPECT_TRUE(block.empty()) << c.name;
    }
}

// The expected entry count is kept apart from the header's, since the two can differ: a 24-bit
// file with two colours gives a block with none.
struct AcceptCase {
    const char* name;
    Header header;
    uint32_t entries;  // colour entries the block holds
};

TEST(PreviewLoader, BuildsThePackedBitmapOfEveryAcceptedForm) {
    const AcceptCase cases[] = {
        {"preview module's 24 bits", Header{}, 0},
        {"widest row", With([](Header& h) { h.width = 32767; h.height = 1; }), 0},
        {"8 bits, 256 colours", With([](Header& h) { h.bits = 8; h.width = 5; h.paletteEntries = 256; }), 256},
        {"4 bits, 3 colours used", With([](Header& h) { h.bits = 4; h.width = 9; h.coloursUsed = 3; h.paletteEntries = 3; }), 3},
        {"1 bit", With([](Header& h) { h.bits = 1; h.width = 33; h.paletteEntries = 2; }), 2},
        {"core header, 8 bits", With([](Header& h) { h.infoBytes = 12; h.bits = 8; h.paletteEntries = 256; }), 256},
        {"core header, 24 bits", With([](Header& h) { h.infoBytes = 12; }), 0},
        {"image size smaller than the rows", With([](Header& h) { h.sizeImage = 1; }), 0},
        {"gap before the rows", With([](Header& h) { h.offBits = 54 + 10; }), 0},
        {"pixel offset 0", With([](Header& h) { h.offBits = 0; }), 0},
        {"24 bits with a colour table", With([](Header& h) { h.coloursUsed = 2; h.paletteEntries = 2; }), 0},
    };
    for (const AcceptCase& c : cases) {
        const Header& h = c.header;
        const Bytes rows = previewbmp::PatternRows(h);
        Bytes file = previewbmp::File(h, rows);
        // The zero goes into the finished bytes, so the field really holds 0 whatever the builder
        // wrote there. The rows must then be found without the help of the offset.
        if (h.offBits == 0) PutU32(file, 10, 0);
        Bytes block;
        // Starts as a refusal, so the check for kNone below proves that success writes the reason
        // too.
        PreviewRefusal why = PreviewRefusal::kOutsideFile;
        ASSERT_EQ(BuildPreviewBlock(file, block, &why), 1) << c.name << ": " << PreviewRefusalName(why);
        EXPECT_EQ(why, PreviewRefusal::kNone);
        const uint32_t rowBytes = previewbmp::RowBytes(h.bits, h.width);
        // The block has a 40-byte header even when the file's had 12, and a gap before the rows is
        // dropped. An 8-bit image with 256 colours therefore takes 40 + 1024 bytes plus its rows.
        ASSERT_EQ(block.size(), 40 + 4 * c.entries + rows.size()) << c.name;

        PreviewPixels image{};
        // Reads the block back through the function the other readers use, so the loader and the
        // reader are held to the same layout.
        ASSERT_EQ(PreviewPixelsOf(block, image), 1) << c.name;
        EXPECT_EQ(image.width, static_cast<uint32_t>(h.width)) << c.name;
        EXPECT_EQ(image.height, static_cast<uint32_t>(h.height)) << c.name;
        EXPECT_EQ(image.bitsPerPixel, h.bits) << c.name;
        EXPECT_EQ(image.rowBytes, rowBytes) << c.name;
        EXPECT_EQ(Bytes(image.rows.begin(), image.rows.end()), rows) << c.name;

        uint32_t sizeImage = 0, coloursUsed = 0;
        // Copied out byte by byte because the vector's data need not be aligned for a 32-bit read
        // at these places. Bytes 20 and 32 of the header are the image size and the colours used.
        std::memcpy(&sizeImage, &block[20], 4);
        std::memcpy(&coloursUsed, &block[32], 4);
        // One case claims a size of 1 in the file; the block must carry the real size instead.
        EXPECT_EQ(sizeImage, rows.size()) << c.name << ": the image size is the rows'";
        EXPECT_EQ(coloursUsed, c.entries) << c.name;
        for (uint32_t e = 0; e < c.entries; ++e) {
            const previewbmp::Rgb want = previewbmp::PaletteColour(e);
            const Bytes entry(block.begin() + 40 + 4 * e, block.begin() + 44 + 4 * e);
            // Whatever form the file's colour table had, an entry in the block takes four bytes,
            // the last of them zero.
            EXPECT_EQ(entry, (Bytes{want.b, want.g, want.r, 0})) << c.name << " entry " << e;
        }
    }
}

// A block is checked on its own terms and not trusted for having come from the loader. Each case
// damages one thing in a good 8-bit block, by header position: 0 size, 4 width, 14 bits, 16
// compression, 32 colours used.
TEST(PreviewLoader, BlocksAreCheckedAgainBeforeTheyAreRead) {
    Bytes good;
    ASSERT_EQ(BuildPreviewBlock(FileOf(With([](Header& h) { h.bits = 8; h.paletteEntries = 256; })), good), 1);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    // In the case with 0 colours used, zero stands for the full 256 at 8 bits. That needs 1024
    // bytes of table, and only 100 are left after the header.
    const Case cases[] = {
        {"one byte short", [](Bytes& b) { b.pop_back(); }},
        {"header size 12", [](Bytes& b) { b[0] = 12; }},
        {"wider than the rows", [](Bytes& b) { PutU32(b, 4, 5); }},
        {"more colours than 8 bits", [](Bytes& b) { PutU32(b, 32, 257); }},
        {"colour table past the end", [](Bytes& b) { PutU32(b, 32, 0); b.resize(40 + 100); }},
        {"compressed", [](Bytes& b) { b[16] = 1; }},
        {"16 bits", [](Bytes& b) { b[14] = 16; }},
        {"only a header's worth", [](Bytes& b) { b.resize(39); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one kind of damage cannot hide behind another.
        Bytes block = good;
        c.change(block);
        PreviewPixels image{};
        EXPECT_EQ(PreviewPixelsOf(block, image), 0) << c.name;
    }
}

// Both corners of a frame belong to it, so the right and bottom edges map to the last image pixel
// they cover. At twice the bed's resolution 10 becomes 20 but 49 becomes (49 + 1) x 2 - 1 = 99. A
// frame smaller than one pixel of a small image still gets that one pixel.
TEST(PreviewFrame, MapsBedPixelsToTheImageAndClipsToTheBed) {
    struct Case {
        const char* name;
        PreviewRect frame;
        uint32_t width, height;
        bool onBed;
        PreviewRect clipped, pixels;
    };
    const Case cases[] = {
        {"36 per inch", {10, 20, 49, 69}, 306, 504, true, {10, 20, 49, 69}, {10, 20, 49, 69}},
        {"72 per inch", {10, 20, 49, 69}, 612, 1008, true, {10, 20, 49, 69}, {20, 40, 99, 139}},
        {"whole bed at 72", {0, 0, 305, 503}, 612, 1008, true, {0, 0, 305, 503}, {0, 0, 611, 1007}},
        {"past the bottom right", {250, 450, 400, 600}, 306, 504, true, {250, 450, 305, 503}, {250, 450, 305, 503}},
        {"above and left of the bed", {-30, -5, 9, 9}, 306, 504, true, {0, 0, 9, 9}, {0, 0, 9, 9}},
        {"a small image", {0, 0, 305, 503}, 40, 30, true, {0, 0, 305, 503}, {0, 0, 39, 29}},
        {"one preview pixel of a small image", {153, 252, 153, 252}, 40, 30, true, {153, 252, 153, 252},
         {20, 15, 20, 15}},
        {"right of the bed", {306, 0, 400, 10}, 306, 504, false, {}, {}},
        {"below the bed", {0, 504, 10, 600}, 306, 504, false, {}, {}},
        {"upside down", {50, 50, 40, 60}, 306, 504, false, {}, {}},
    };
    for (const Case& c : cases) {
        // Filled with values no case expects, so an output that was not written fails the
        // comparison.
        PreviewRect clipped{-1, -1, -1, -1}, pixels{-1, -1, -1, -1};
        ASSERT_EQ(MapFrameToImage(c.frame, c.width, c.height, clipped, pixels), c.onBed) << c.name;
        // A frame off the bed or upside down has no mapped area; only the refusal is checked, not
        // what the outputs hold.
        if (!c.onBed) continue;
        EXPECT_EQ((std::vector<int32_t>{clipped.left, clipped.top, clipped.right, clipped.bottom}),
                  (std::vector<int32_t>{c.clipped.left, c.clipped.top, c.clipped.right, c.clipped.bottom}))
            << c.name;
        EXPECT_EQ((std::vector<int32_t>{pixels.left, pixels.top, pixels.right, pixels.bottom}),
                  (std::vector<int32_t>{c.pixels.left, c.pixels.top, c.pixels.right, c.pixels.bottom}))
            << c.name;
    }
}

}  // namespace
