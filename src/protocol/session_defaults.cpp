/*
 * Holds the transfer state of a session and puts it back to starting values in one call. Each
 * default layout and file set-up is built first, then copied to its current twin, so both start
 * equal.
 */
#include <cstring>

#include "protocol/transfer_setup.h"

TW_IMAGEINFO g_imageInfo;
TW_IMAGELAYOUT g_defaultLayout;
TW_IMAGELAYOUT g_currentLayout;
TW_SETUPFILEXFER g_defaultFileSetup;
TW_SETUPFILEXFER g_currentFileSetup;
uint16_t g_pendingCount = kPendingUnknown;
TW_UINT16 g_xferGroup = DG_IMAGE;

void ApplyTransferSetupDefaults(const char* tempFileName) {
    g_xferGroup = DG_IMAGE;

    g_imageInfo = TW_IMAGEINFO{};
    g_imageInfo.Planar = 1;
    g_imageInfo.PixelType = TWPT_RGB;
    g_imageInfo.Compression = 0;

    g_defaultLayout = TW_IMAGELAYOUT{};
    g_defaultLayout.DocumentNumber = 1;
    g_defaultLayout.PageNumber = 1;
    g_defaultLayout.FrameNumber = 1;
    g_currentLayout = g_defaultLayout;

    g_defaultFileSetup = TW_SETUPFILEXFER{};
    if (tempFileName != nullptr) {
        // Copies at most one byte less than the array holds; the zeroed last byte stays as
        // terminator, so a longer name is cut.
        std::strncpy(g_defaultFileSetup.FileName, tempFileName, sizeof g_defaultFileSetup.FileName - 1);
    }
    g_defaultFileSetup.Format = TWFF_TIFF;
    g_defaultFileSetup.VRefNum = 0;
    g_currentFileSetup = g_defaultFileSetup;

    g_pendingCount = kPendingUnknown;
}
