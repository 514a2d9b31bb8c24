// Windows half of the preview display: the loaded image's block held locked while it is read, and
// the drawing into the preview window or any device context.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "imaging/preview_display.h"

// g_previewImage locked for the guard's lifetime; an empty span while no image is loaded or it
// cannot be locked.
class LockedPreviewImage {
public:
    LockedPreviewImage();
    ~LockedPreviewImage();
    LockedPreviewImage(const LockedPreviewImage&) = delete;
    LockedPreviewImage& operator=(const LockedPreviewImage&) = delete;
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    HGLOBAL handle_ = nullptr;
    std::span<const uint8_t> bytes_;
};

// Bits per pixel of what a device context draws on: the selected bitmap's for a memory context,
// else the device's (bits per pixel x planes).
uint32_t DisplayBitsOf(HDC dc);

// Draws the loaded preview into `dc` as `request` asks: the busy cursor meanwhile (not in zoom
// view 1), colour-on-colour stretching, the display palette selected and realised on the palette
// path and deleted again. 1 when drawn; 0 when no image is loaded or the copies cannot be had.
int DrawPreviewOnDc(HDC dc, const PreviewDrawRequest& request);
// The same into the preview window's client area (its device context is released again).
int DrawPreview(HWND window, const PreviewDrawRequest& request);
// The sizes of `window` a drawing needs: its outer size, sizing border and caption height.
void FillPreviewWindowSizes(HWND window, PreviewWindowView& view);
