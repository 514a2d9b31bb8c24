// The simulated bed and how the scanner turns it into lines. Also the reference rendering
// for tests: what the scanner delivers for a window, resolution and mode, row by row.
// Platform-free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

enum class Mode : uint8_t { LineArt = 0, Halftone = 1, Grey = 2, Colour = 3 };
enum class Source : uint8_t { Reflective = 0, PositiveFilm = 1, NegativeFilm = 2, Feeder = 3 };

// Window on the bed (or on the film area) in 1/1200 inch.
struct Window {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What one scan delivers. Rule: across = min(resolution, 600) pixels per inch;
// pixels = width x across / 1200, lines = height x resolution / 1200 (truncating);
// 1-bit modes drop the pixels beyond the last whole byte; bytes per line is pixels / 8
// (line art, halftone), pixels (grey) or 3 x pixels (colour, all three channels together).
struct Geometry {
    uint32_t acrossDpi = 0;
    uint32_t pixels = 0;
    uint32_t lines = 0;
    uint32_t bytesPerLine = 0;
    uint32_t channelBytes = 0;  // bytes of one single-channel line in colour, else bytesPerLine
};
// 1 when the scan has at least one whole pixel (one byte in 1-bit modes) and one line and
// fits the 16-bit fields of the replies; 0 otherwise.
int ComputeGeometry(const Window& window, uint32_t resolution, Mode mode, Geometry& out);

// A 24-bit bed picture (rows top-down, R, G, B), stretched over the whole bed.
struct BedImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
// Reads an uncompressed 24-bit Windows bitmap (either row order). 1 on success.
int ParseBmp24(const uint8_t* data, size_t size, BedImage& out);

// What lies under the sensor: the built-in chart or a picture, on the bed, on the film
// holder (positive as it is, negative as its complement), or a feeder page (pages count
// from 1 and print their number as bars near the bottom).
struct BedView {
    const BedImage* image = nullptr;
    Source source = Source::Reflective;
    uint32_t page = 0;
};

// 10-bit sensor values (0 ... 1023) of the point (x, y), given in 1/2400 inch.
void SampleBed(const BedView& view, int32_t x, int32_t y, uint16_t rgb[3]);

// The downloaded tone tables. Before any download every table is the identity
// (1024 entries, entry v = v / 4) and the threshold is 152.
inline constexpr size_t kToneEntries = 1024;
struct ToneTables {
    uint16_t count[4] = {0, 0, 0, 0};
    uint8_t entry[4][kToneEntries] = {};
    uint8_t threshold = 152;
    uint8_t kind = 0;
};
ToneTables IdentityTables();
// Table 0 serves line art, halftone and grey; tables 1, 2, 3 red, green and blue.
// A 256-entry table is indexed by the top 8 bits of the sensor value.
uint8_t ToneValue(const ToneTables& tables, unsigned table, uint16_t value10);
uint16_t Luminance10(const uint16_t rgb[3]);
// Halftone: white where the toned grey reaches the dither threshold of the pixel's place in
// an 8 x 8 ordered matrix, 4 x level + 2, moved by (threshold byte - 152), limited 0 ... 255.
uint8_t HalftoneThreshold(uint32_t x, uint32_t y, uint8_t thresholdByte);

// Sensor rows of one window at one resolution: row j is sampled at the centres of its
// pixels. Rows that are equal on the bed are produced once and reused.
class RowSampler {
public:
    RowSampler(const BedView& view, const Window& window, uint32_t acrossDpi, uint32_t resolution,
               uint32_t pixels);
    // 3 x pixels values (R, G, B), valid until the next call.
    const uint16_t* Row(uint32_t row);
    uint32_t Pixels() const { return pixels_; }

private:
    BedView view_;
    Window window_;
    uint32_t resolution_, pixels_;
    std::vector<int32_t> xs_;
    std::vector<int32_t> imageColumn_;
    std::vector<uint16_t> row_;
    int64_t cachedKey_ = -1;
};

// One scanner line of a non-colour mode, or an RGB line in colour, from sensor values.
void FormatRow(Mode mode, const uint16_t* rgb10, uint32_t pixels, uint32_t row,
               const ToneTables& tables, uint8_t* out);
// One single-channel line (channel 0 red, 1 green, 2 blue) of a colour scan.
void FormatChannel(const uint16_t* rgb10, uint32_t pixels, unsigned channel,
                   const ToneTables& tables, uint8_t* out);

// Reference rendering: rows firstRow ... firstRow + rowCount - 1 of a scan in the scanner's
// line format (colour as R, G, B pixels, the way the lines look once assembled), for the
// resolution the scanner scans at. tables = nullptr means the identity tables.
struct RenderRequest {
    BedView view;
    Window window;
    uint32_t resolution = 0;
    Mode mode = Mode::Colour;
    const ToneTables* tables = nullptr;
};
// 1 on success; 0 when the request has no geometry, asks for rows past the end, or out is
// smaller than rowCount x bytes per line.
int RenderRows(const RenderRequest& request, uint32_t firstRow, uint32_t rowCount, uint8_t* out,
               size_t outBytes);

}  // namespace sim
