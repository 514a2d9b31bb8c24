/*
 * Draws the prepared preview on a device context and supplies the window sizes the preparation
 * needs. DrawPreview borrows the window's context for DrawPreviewOnDc, which prepares its own
 * bitmap while holding the preview image, then selects a palette if the bitmap needs one,
 * stretches and restores the context's palette.
 */
#include <windows.h>

#include "imaging/preview_display.h"
#include "imaging/preview_win.h"

namespace {

// The display palette as a logical palette of 256 entries.
struct DisplayLogPalette {
    // The fields must keep the layout of LOGPALETTE, because the struct is cast to it for
    // CreatePalette.
    WORD version;
    WORD entries;
    PALETTEENTRY colours[256];
};

HPALETTE CreateDisplayPalette(uint16_t scanMode) {
    DisplayLogPalette lp{0x300, 256, {}};
    const std::array<PaletteColour, 256> palette = DisplayPalette(scanMode);
    for (size_t e = 0; e < palette.size(); ++e)
        lp.colours[e] = PALETTEENTRY{palette[e].red, palette[e].green, palette[e].blue, 0};
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
}

// The busy cursor for the guard's lifetime.
class BusyCursor {
public:
    // SetCursor may return null when there was no cursor, so shown_ rather than previous_ records
    // whether to restore.
    explicit BusyCursor(bool show) : previous_(show ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr), shown_(show) {}
    ~BusyCursor() {
        if (shown_) SetCursor(previous_);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    HCURSOR previous_;
    bool shown_;
};

}  // namespace

uint32_t DisplayBitsOf(HDC dc) {
    // A memory context draws into its selected bitmap, so that bitmap's depth counts, not the
    // device's.
    if (GetObjectType(dc) == OBJ_MEMDC) {
        BITMAP bm{};
        if (HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP); bitmap && GetObject(bitmap, sizeof bm, &bm))
            return static_cast<uint32_t>(bm.bmBitsPixel) * bm.bmPlanes;
    }
    return static_cast<uint32_t>(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
}

int DrawPreviewOnDc(HDC dc, const PreviewDrawRequest& request) {
    const BusyCursor busy(request.view.zoomView != 1);
    // This mode drops surplus rows and columns instead of combining their pixels.
    SetStretchBltMode(dc, COLORONCOLOR);
    PreparedPreview prepared{};
    {
        // The braces release the image before the slower drawing, which needs only prepared.
        const LockedPreviewImage locked;
        if (!PreparePreview(locked.bytes(), request, DisplayBitsOf(dc), prepared)) return 0;
    }
    PreviewPixels image{};
    if (!PreviewPixelsOf(prepared.dib, image)) return 0;

    HPALETTE palette = nullptr;
    HPALETTE previous = nullptr;
    if (prepared.kind == PreviewDrawKind::kPalette) {
        palette = CreateDisplayPalette(request.scanMode);
        // If no palette could be created, drawing goes on with the one already selected.
        if (palette != nullptr) {
            previous = SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
    }
    const PreviewBlit& b = prepared.blit;
    StretchDIBits(dc, b.destX, b.destY, b.destWidth, b.destHeight, b.srcX, b.srcY, b.srcWidth, b.srcHeight,
                  image.rows.data(), reinterpret_cast<const BITMAPINFO*>(prepared.dib.data()), DIB_RGB_COLORS,
                  SRCCOPY);
    if (palette != nullptr) {
        // The palette must be out of the context before it is deleted.
        SelectPalette(dc, previous, FALSE);
        DeleteObject(palette);
    }
    return 1;
}

int DrawPreview(HWND window, const PreviewDrawRequest& request) {
    HDC dc = GetDC(window);
    if (dc == nullptr) return 0;
    const int drawn = DrawPreviewOnDc(dc, request);
    ReleaseDC(window, dc);
    return drawn;
}

void FillPreviewWindowSizes(HWND window, PreviewWindowView& view) {
    RECT r{};
    GetWindowRect(window, &r);
    view.windowWidth = r.right - r.left;
    view.windowHeight = r.bottom - r.top;
    view.borderWidth = GetSystemMetrics(SM_CXFRAME);
    view.borderHeight = GetSystemMetrics(SM_CYFRAME);
    view.captionHeight = GetSystemMetrics(SM_CYCAPTION);
}
