// The preview as the user sees it: the bed's bitmap drawn through the tone tables and the colour
// balance the scan will use. A colour preview goes to a display of more than 8 bits per pixel as it
// is; other displays and the grey and 1-bit modes get a 256-colour image, colour dithered into a
// 3-3-2 cube by an 8 x 8 ordered dither. This half prepares the image to draw and where it goes;
// the Windows half (preview_display_win.h) realises the palette and stretches it into the window.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/colour_tables.h"
#include "imaging/preview_image.h"
#include "shared/scan_settings.h"

// What the preview window knows of itself when it draws.
struct PreviewWindowView {
    int32_t windowWidth;    // the window's outer size
    int32_t windowHeight;
    int32_t borderWidth;    // its sizing border
    int32_t borderHeight;
    int32_t captionHeight;
    uint16_t zoomView;      // 0 whole bed, 1 zoomed, 2 zoomed with a frame operation pending
    int32_t zoomX;          // the zoomed view's left edge in the window
    int32_t scrollY;        // the zoomed view's vertical scroll position (0: not scrolled)
    bool shrunk;            // the window was shrunk to 7/8 of the bed
};

// One drawing of the preview: what the window passes in.
struct PreviewDrawRequest {
    uint16_t scanMode;
    std::array<ToneGroup, 4> toneGroups;  // master, red, green, blue
    ColourBalanceTables balance;
    PreviewWindowView view;
};

// The rectangles of the stretch: the destination in the window's client area, the source in the
// image (x from the left, y from the bottom row).
struct PreviewBlit {
    int32_t destX, destY, destWidth, destHeight;
    int32_t srcX, srcY, srcWidth, srcHeight;
};
// Whole bed: the image into the client area. Zoomed: half the image in each direction, from the
// zoom point and scroll position, kept inside the image.
PreviewBlit PreviewBlitOf(const PreviewWindowView& view, uint32_t imageWidth, uint32_t imageHeight);

// A colour preview is drawn as it is on a display of more than 8 bits per pixel.
bool DrawsTrueColour(uint32_t displayBits, uint16_t scanMode);

// The display lookup: the blue, green, red and master tone tables, in this order.
struct DisplayLookup {
    std::array<uint8_t, 4 * 256> tables;
    const uint8_t* blue() const { return tables.data(); }
    const uint8_t* green() const { return tables.data() + 256; }
    const uint8_t* red() const { return tables.data() + 512; }
    const uint8_t* master() const { return tables.data() + 768; }
};
// Brings the tone tables up to the groups (rebuilt only when a value changed since the last build
// or a rebuild was requested) and fills the lookup from them.
void PrepareDisplayLookup(uint16_t scanMode, std::span<const ToneGroup, 4> groups, DisplayLookup& lookup);
// Colour rows of B G R pixels through the lookup (blue, green, red) and then the balance tables.
void ApplyDisplayTables(std::span<uint8_t> rows, uint32_t width, uint32_t height, uint32_t rowBytes,
                        const DisplayLookup& lookup, const ColourBalanceTables& balance);

// The 8 x 8 ordered-dither matrix, values 0 .. 63, indexed [row % 8][pixel % 8].
extern const std::array<std::array<uint8_t, 8>, 8> kDitherMatrix;

struct PaletteColour {
    uint8_t red, green, blue;
};
// The display palette of a scan mode: grey a ramp, colour the 3-3-2 cube, line art and halftone
// black and white in entries 0 and 1 (the rest black).
std::array<PaletteColour, 256> DisplayPalette(uint16_t scanMode);
// The palette index of one pixel (bytes B G R) at (row, pixel) of the image.
uint8_t DisplayIndex(uint16_t scanMode, uint8_t b, uint8_t g, uint8_t r, uint32_t row, uint32_t pixel);

// How the prepared image is drawn.
enum class PreviewDrawKind : uint8_t {
    kTrueColour,  // the 24-bit copy, no palette
    kPalette,     // the 8-bit image through the display palette
    kAsStored,    // an image of another depth, with its own colour table
};
struct PreparedPreview {
    std::vector<uint8_t> dib;  // a packed bitmap to stretch
    PreviewDrawKind kind;
    PreviewBlit blit;
};
// Prepares the loaded block for a display of `displayBits` bits per pixel: the tone tables (in
// every mode, so that the scan can reuse them), then a 24-bit copy through the display tables in
// colour, drawn as it is or converted to the palette image. Images of other depths are drawn as
// stored. 1 when prepared; 0 when the block cannot be read or the copies cannot be allocated.
int PreparePreview(std::span<const uint8_t> block, const PreviewDrawRequest& request, uint32_t displayBits,
                   PreparedPreview& out);
