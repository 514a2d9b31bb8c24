/*
 * The tests encode TIFF and BMP headers for small images and check them twice: field by field from
 * the raw bytes, and by writing whole files that outside programs must open. Tiff and Bmp turn a
 * FileImage into header bytes, which U16, U32 and Entries decode without using the encoders' own
 * code. For the second check, WriteFile joins header and pixel data in a temporary file and
 * RunTool collects what a command prints about it. Row packing and the pixel offset of in-memory
 * bitmaps are checked directly. The read-back tests need tiffinfo, identify, convert and od on the
 * path.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/bmp_layout.h"
#include "files/image_geometry.h"
#include "files/tiff_layout.h"
#include "shared/scan_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Putting the value together from single bytes, low byte first, gives the same result on any host
// and at odd offsets such as the BMP size field at 2. The caller must make sure that at + 1 lies
// inside the buffer.
uint32_t U16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) {
    return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

Bytes Tiff(const FileImage& image) {
    // The 0xEE filling makes a header byte that was never written show up as a wrong value instead
    // of passing for a zero. A refused image returns length 0 and so gives an empty vector.
    Bytes out(tiff::kMaxHeaderBytes, 0xEE);
    const size_t n = EncodeTiffHeader(image, out);
    out.resize(n);
    return out;
}

Bytes Bmp(const FileImage& image) {
    // 2000 bytes leave room for the largest header here, the 1078 bytes of a grey bitmap.
    Bytes out(2000, 0xEE);
    out.resize(EncodeBmpHeader(image, out));
    return out;
}

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// The directory starts at offset 8 with its entry count, followed by entries of 12 bytes. Twelve
// entries fill bytes 10 to 153, which puts the offset of the next directory at 154.
std::vector<Entry> Entries(const Bytes& b) {
    std::vector<Entry> out;
    for (uint32_t i = 0; i < U16(b, 8); ++i) {
        const size_t at = 10 + 12 * i;
        // The value field is read as 32 bits even for 16-bit types. In little-endian order a short
        // value lies in the low half, so the comparison also demands that the two unused bytes are
        // zero.
        out.push_back({static_cast<uint16_t>(U16(b, at)), static_cast<uint16_t>(U16(b, at + 2)), U32(b, at + 4),
                       U32(b, at + 8)});
    }
    return out;
}

struct TiffCase {
    const char* name;
    FileImage image;
    size_t headerBytes;
    uint32_t width;
    // bitsValue is the value itself when one sample is described. Three 16-bit values take 6 bytes
    // and don't fit the 4-byte field, so for colour it is the offset where they are stored.
    uint32_t bitsCount, bitsValue, photometric, samples, stripBytes, xResAt, yResAt;
};

TEST(TiffHeader, DirectoriesCarryTheTagsOffsetsAndValuesOfTheirKind) {
    // The extra data follows the directory at 158. Grey and bilevel store only two 8-byte
    // resolutions there: 158, 166, end at 174. Colour first stores 6 bytes of sample depths, which
    // moves these to 164 and 172 and the end to 180. Widths are in pixels: 13 bilevel bytes give
    // 104, 120 colour bytes give 40.
    const TiffCase cases[] = {
        {"grey 100 x 50 at 300 dpi", {ImageKind::kGrey, 100, 50, 300}, 174, 100, 1, 8, 1, 1, 5000, 158, 166},
        {"colour 40 pixels", {ImageKind::kColour, 120, 7, 600}, 180, 40, 3, 158, 2, 3, 120 * 7, 164, 172},
        {"bilevel 13 bytes", {ImageKind::kBilevel, 13, 9, 150}, 174, 104, 1, 1, 1, 1, 13 * 9, 158, 166},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Tiff(c.image);
        ASSERT_EQ(b.size(), c.headerBytes);
        // The letters II announce little-endian order, 42 marks a TIFF, and 8 is the offset of the
        // first directory.
        EXPECT_EQ(U16(b, 0), 0x4949u);
        EXPECT_EQ(U16(b, 2), 42u);
        EXPECT_EQ(U32(b, 4), 8u);
        EXPECT_EQ(U16(b, 8), 12u);
        // A next-directory offset of zero ends the chain: the file holds one image.
        EXPECT_EQ(U32(b, 154), 0u);
        // Types 3, 4 and 5 are 16-bit, 32-bit and rational values. The entries must be in
        // ascending tag order, as TIFF demands. The strip offset (273) equals the header length,
        // so pixel data must follow the header directly, and rows per strip (278) equals the line
        // count, which makes the whole image one strip. Resolution unit 2 is the inch.
        const std::vector<Entry> expected = {
            {256, 4, 1, c.width},
            {257, 4, 1, c.image.lines},
            {258, 3, c.bitsCount, c.bitsValue},
            {259, 3, 1, 1},
            {262, 3, 1, c.photometric},
            {273, 4, 1, static_cast<uint32_t>(c.headerBytes)},
            {277, 3, 1, c.samples},
            {278, 4, 1, c.image.lines},
            {279, 4, 1, c.stripBytes},
            {282, 5, 1, c.xResAt},
            {283, 5, 1, c.yResAt},
            {296, 3, 1, 2},
        };
        const auto got = Entries(b);
        // Stops here on a wrong count, since the loop below indexes got by the positions of
        // expected.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].tag);
            EXPECT_EQ(got[i].tag, expected[i].tag);
            EXPECT_EQ(got[i].type, expected[i].type);
            EXPECT_EQ(got[i].count, expected[i].count);
            EXPECT_EQ(got[i].value, expected[i].value);
        }
        // Each resolution is a fraction, stored as numerator and then the denominator 1.
        EXPECT_EQ(U32(b, c.xResAt), c.image.resolution);
        EXPECT_EQ(U32(b, c.xResAt + 4), 1u);
        EXPECT_EQ(U32(b, c.yResAt), c.image.resolution);
        EXPECT_EQ(U32(b, c.yResAt + 4), 1u);
    }
}

TEST(TiffHeader, ColourBitsPerSampleAreThreeEightsAt158) {
    const Bytes b = Tiff({ImageKind::kColour, 30, 2, 75});
    ASSERT_EQ(b.size(), 180u);
    EXPECT_EQ(U16(b, 158), 8u);
    EXPECT_EQ(U16(b, 160), 8u);
    EXPECT_EQ(U16(b, 162), 8u);
}

TEST(TiffHeader, ImagesThatCannotBeDescribedAreRefused) {
    struct Case {
        const char* name;
        FileImage image;
        size_t buffer;
    };
    // Each case breaks one condition. Two colour bytes make 2 / 3 = 0 whole pixels; 70000 x 70000
    // is 4,900,000,000 bytes, above the 32-bit limit of 4,294,967,295; and a colour header needs
    // 180 bytes where 179 are offered.
    const Case cases[] = {
        {"no kind", {ImageKind::kNone, 100, 10, 300}, 200},
        {"no lines", {ImageKind::kGrey, 100, 0, 300}, 200},
        {"no bytes", {ImageKind::kGrey, 0, 10, 300}, 200},
        {"colour line shorter than a pixel", {ImageKind::kColour, 2, 10, 300}, 200},
        {"strip beyond 32 bits", {ImageKind::kGrey, 70000, 70000, 300}, 200},
        {"buffer one byte short", {ImageKind::kColour, 30, 10, 300}, 179},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.buffer, 0xEE);
        EXPECT_EQ(EncodeTiffHeader(c.image, out), 0u);
        EXPECT_EQ(out, Bytes(c.buffer, 0xEE));  // nothing written
    }
}

struct BmpCase {
    const char* name;
    FileImage image;
    uint32_t offBits, fileSize, width, bitCount, clrUsed;
};

TEST(BmpHeader, FileAndInformationHeadersFollowTheModeAndLineBytes) {
    // The pixel offset is 14 + 40 bytes of headers plus 4 bytes per palette entry: 54 for colour,
    // 62 with two entries, 1078 with 256. File sizes count padded rows, so 13 bytes of line art
    // and 15 of colour both take 16 per line.
    const BmpCase cases[] = {
        {"grey 100 x 50", {ImageKind::kGrey, 100, 50, 300}, 1078, 6078, 100, 8, 256},
        {"grey 250 wide pads rows to 252", {ImageKind::kGrey, 250, 100, 300}, 1078, 1078 + 25200, 250, 8, 256},
        {"line art", {ImageKind::kBilevel, 13, 20, 300}, 62, 62 + 16 * 20, 104, 1, 2},
        {"colour 5 pixels", {ImageKind::kColour, 15, 4, 300}, 54, 54 + 16 * 4, 5, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Bmp(c.image);
        ASSERT_EQ(b.size(), c.offBits);
        // 19778 is 0x4D42, the letters BM read in little-endian order.
        EXPECT_EQ(U16(b, 0), 19778u);
        EXPECT_EQ(U32(b, 2), c.fileSize);
        EXPECT_EQ(U16(b, 6), 0u);
        EXPECT_EQ(U16(b, 8), 0u);
        EXPECT_EQ(U32(b, 10), c.offBits);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), c.width);
        // A positive height declares the rows as stored from the bottom up, which is the order
        // PackBitmapRows produces.
        EXPECT_EQ(U32(b, 22), c.image.lines);
        EXPECT_EQ(U16(b, 26), 1u);
        EXPECT_EQ(U16(b, 28), c.bitCount);
        // Offset 46 is left out because the number of palette colours is checked below. The zeros
        // at 38 and 42 mean that the scan resolution isn't recorded in the BMP.
        for (size_t at : {30, 34, 38, 42, 50}) EXPECT_EQ(U32(b, at), 0u) << at;
        EXPECT_EQ(U32(b, 46), c.clrUsed);
    }
}

TEST(BmpHeader, PalettesAreBlackWhiteOrTheGreyRamp) {
    const Bytes art = Bmp({ImageKind::kBilevel, 4, 1, 300});
    ASSERT_EQ(art.size(), 62u);
    // A 0 bit shows black and a 1 bit white; the fourth byte of an entry is reserved and stays
    // zero.
    EXPECT_EQ(Bytes(art.begin() + 54, art.end()), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
    const Bytes grey = Bmp({ImageKind::kGrey, 4, 1, 300});
    ASSERT_EQ(grey.size(), 1078u);
    for (uint32_t i = 0; i < 256; ++i) {
        const size_t at = 54 + 4 * i;
        ASSERT_EQ(Bytes(grey.begin() + at, grey.begin() + at + 4),
                  (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0}))
            << i;
    }
}

TEST(BmpHeader, RowsLandBottomUpAndColourAsBlueGreenRed) {
    BmpLayout layout{};
    ASSERT_TRUE(BmpLayoutOf({ImageKind::kColour, 6, 3, 300}, layout));
    EXPECT_EQ(layout.rowBytes, 8u);
    EXPECT_EQ(BmpRowOffset(layout, 3, 0), 54u + 16);  // top line in the last row
    EXPECT_EQ(BmpRowOffset(layout, 3, 2), 54u);       // bottom line first
    const Bytes lines = {10, 20, 30, 1, 2, 3, 40, 50, 60, 4, 5, 6};
    Bytes rows(16, 0xEE);
    // The second line comes out first, each pixel has its first and third byte swapped, and the
    // two padding bytes are written as zeros over the 0xEE.
    ASSERT_TRUE(PackBitmapRows(ImageKind::kColour, lines, 6, 2, 8, rows));
    EXPECT_EQ(rows, (Bytes{60, 50, 40, 6, 5, 4, 0, 0, 30, 20, 10, 3, 2, 1, 0, 0}));
    Bytes grey(8, 0xEE);
    ASSERT_TRUE(PackBitmapRows(ImageKind::kGrey, Bytes{1, 2, 3, 4, 5, 6}, 3, 2, 4, grey));
    EXPECT_EQ(grey, (Bytes{4, 5, 6, 0, 1, 2, 3, 0}));
    Bytes small(7);
    // Two padded rows need 8 bytes of output, and the next call offers 5 of the 6 input bytes;
    // both are refused.
    EXPECT_FALSE(PackBitmapRows(ImageKind::kGrey, Bytes{1, 2, 3, 4, 5, 6}, 3, 2, 4, small));
    EXPECT_FALSE(PackBitmapRows(ImageKind::kGrey, Bytes{1, 2, 3, 4, 5}, 3, 2, 4, grey));
}

TEST(DibLayout, PixelRowsFollowTheHeaderAndPaletteOfEachHeaderForm) {
    struct Case {
        const char* name;
        uint32_t headerSize, bitCount, clrUsed;
        uint32_t entries, offset;
    };
    // Palette entries take 4 bytes after a 40-byte header but 3 after the 12-byte core header: 40
    // + 17 x 4 = 108, against 12 + 256 x 3 = 780. A colour count of 0 stands for the full palette
    // of the bit depth, which at 24 bits is none.
    const Case cases[] = {
        {"1 bit", 40, 1, 0, 2, 48},     {"4 bit", 40, 4, 0, 16, 104}, {"8 bit", 40, 8, 0, 256, 1064},
        {"24 bit", 40, 24, 0, 0, 40},   {"clrUsed wins", 40, 8, 17, 17, 108},
        {"core 8 bit", 12, 8, 0, 256, 12 + 768}, {"core 1 bit", 12, 1, 0, 2, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(2000, 0);
        PutField(block, dib::kSize, c.headerSize);
        // The core header keeps its bit count at a different place and has no colour count, so the
        // fields must be written in the form that the size announces.
        if (c.headerSize == 12) {
            PutField(block, dib::kCoreBitCount, c.bitCount);
        } else {
            PutField(block, dib::kBitCount, c.bitCount);
            PutField(block, dib::kClrUsed, c.clrUsed);
        }
        EXPECT_EQ(DibPaletteEntries(block), c.entries);
        EXPECT_EQ(DibPixelOffset(block), c.offset);
    }
    EXPECT_EQ(DibPixelOffset(Bytes(8, 0)), 0u);
}

// ---- Independent readers ----

struct ToolRun {
    // This is the wait status from pclose, not a plain exit code; 0 means a normal exit with code
    // 0. It stays -1 when the pipe can't be opened.
    int status;
    std::string out;
};

ToolRun RunTool(const std::string& command) {
    ToolRun r{-1, {}};
    // Error output is merged in so that the callers can search it for warnings. With a pipeline,
    // both the redirection and the status belong to its last command.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe)) r.out += chunk.data();
    r.status = pclose(pipe);
    return r;
}

// The stream is closed when the function returns, so the data has been flushed before a tool opens
// the file. An existing file of that name is overwritten, and removing it is left to the caller.
std::filesystem::path WriteFile(const std::string& name, const Bytes& header, const Bytes& data) {
    const auto path = std::filesystem::temp_directory_path() / ("orbalux_" + name);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

Bytes Ramp(size_t n) {
    Bytes b(n);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so neighbouring bytes differ and a
    // shifted or swapped pixel shows.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

struct ReadBackCase {
    const char* name;
    FileImage image;
    const char* identifyFormat;  // what ImageMagick reports
};

TEST(ReadBack, TiffFilesOpenInLibtiffAndImageMagickWithoutAWarning) {
    const ReadBackCase cases[] = {
        {"grey", {ImageKind::kGrey, 101, 33, 300}, "TIFF 101x33"},
        {"colour", {ImageKind::kColour, 3 * 37, 21, 600}, "TIFF 37x21"},
        {"bilevel", {ImageKind::kBilevel, 5, 17, 150}, "TIFF 40x17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = WriteFile(std::string(c.name) + ".tif", Tiff(c.image),
                                    Ramp(size_t{c.image.lineBytes} * c.image.lines));
        // With -D, tiffinfo also reads the image data, so a strip offset or length that doesn't
        // match the file is noticed as well as a bad tag.
        const ToolRun info = RunTool("tiffinfo -D " + path.string());
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_EQ(info.out.find("Warning"), std::string::npos) << info.out;
        // Leaving off the first letter finds the word with or without a capital.
        EXPECT_EQ(info.out.find("rror"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Resolution: " + std::to_string(c.image.resolution) + ", " +
                                std::to_string(c.image.resolution) + " pixels/inch"),
                  std::string::npos)
            << info.out;
        const ToolRun id = RunTool("identify " + path.string());
        EXPECT_EQ(id.status, 0) << id.out;
        EXPECT_NE(id.out.find(c.identifyFormat), std::string::npos) << id.out;
        EXPECT_EQ(id.out.find("arning"), std::string::npos) << id.out;
        std::filesystem::remove(path);
    }
}

TEST(ReadBack, BmpFilesOpenInImageMagickWithTheirPixelsInPlace) {
    const ReadBackCase cases[] = {
        {"grey", {ImageKind::kGrey, 101, 33, 300}, "BMP3 101x33"},
        {"colour", {ImageKind::kColour, 3 * 37, 21, 300}, "BMP3 37x21"},
        {"bilevel", {ImageKind::kBilevel, 5, 17, 300}, "BMP3 40x17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes lines = Ramp(size_t{c.image.lineBytes} * c.image.lines);
        BmpLayout layout{};
        ASSERT_TRUE(BmpLayoutOf(c.image, layout));
        Bytes rows(size_t{layout.rowBytes} * c.image.lines);
        // The scan lines run from the top down without padding; this turns them into file order,
        // which must be done before they are written behind the header.
        ASSERT_TRUE(PackBitmapRows(c.image.kind, lines, c.image.lineBytes, c.image.lines, layout.rowBytes, rows));
        const auto path = WriteFile(std::string(c.name) + ".bmp", Bmp(c.image), rows);
        ASSERT_EQ(std::filesystem::file_size(path), layout.fileSize);
        const ToolRun id = RunTool("identify BMP3:" + path.string());
        EXPECT_EQ(id.status, 0) << id.out;
        EXPECT_NE(id.out.find(c.identifyFormat), std::string::npos) << id.out;
        EXPECT_EQ(id.out.find("arning"), std::string::npos) << id.out;
        // Bilevel images are left out because eight pixels share a byte, so no single byte could
        // be compared with a pixel.
        if (c.image.kind != ImageKind::kBilevel) {
            // Pixels as ImageMagick reads them: the first pixel of the top and of the bottom line.
            for (uint32_t y : {0u, c.image.lines / 2, c.image.lines - 1}) {
                SCOPED_TRACE(y);
                // The crop takes the pixel at x = 1, and od prints its three raw bytes as decimal
                // numbers.
                const ToolRun px = RunTool("convert BMP3:" + path.string() + " -crop 1x1+1+" + std::to_string(y) +
                                           " -depth 8 rgb:- | od -An -tu1");
                // This is the same pixel in the unpacked lines, one pixel past the line start. In
                // the top colour line it begins at byte 3, so 21, 28, 35 are expected.
                const size_t at = size_t{y} * c.image.lineBytes + (c.image.kind == ImageKind::kColour ? 3 : 1);
                const bool colour = c.image.kind == ImageKind::kColour;
                // A grey pixel is read back as three equal channels, so its one byte is expected
                // three times.
                const std::vector<uint32_t> want = {lines[at], lines[at + (colour ? 1 : 0)], lines[at + (colour ? 2 : 0)]};
                std::vector<uint32_t> got;
                for (size_t i = 0; i < px.out.size();) {
                    while (i < px.out.size() && (px.out[i] < '0' || px.out[i] > '9')) ++i;
                    // The output ends in a line break, and without this exit stoul would get an
                    // empty string and throw.
                    if (i >= px.out.size()) break;
                    got.push_back(static_cast<uint32_t>(std::stoul(px.out.substr(i))));
                    while (i < px.out.size() && px.out[i] >= '0' && px.out[i] <= '9') ++i;
                }
                EXPECT_EQ(got, want) << px.out;
            }
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
