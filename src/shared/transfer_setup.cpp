/*
 * Holds the records of the transfer set-up and resets them for a new session. Each default record
 * is filled first and then copied to its current twin, so both start equal; g_hostParentWindow is
 * left as it was.
 */
#include "shared/transfer_setup.h"

#include <cstring>

TW_IMAGEINFO g_imageInfo;
TW_IMAGELAYOUT g_defaultLayout;
TW_IMAGELAYOUT g_currentLayout;
TW_SETUPFILEXFER g_defaultFileSetup;
TW_SETUPFILEXFER g_currentFileSetup;
TW_PENDINGXFERS g_pendingXfers;
TW_UINT32 g_xferGroup = DG_IMAGE;
void* g_hostParentWindow;

void ResetTransferSetupDefaults(const char* tempFileName) {
    g_xferGroup = DG_IMAGE;
    g_imageInfo = TW_IMAGEINFO{};
    g_imageInfo.Planar = 1;
    g_imageInfo.PixelType = static_cast<TW_INT16>(TWPT_RGB);
    g_defaultLayout = TW_IMAGELAYOUT{};
    g_defaultLayout.DocumentNumber = 1;
    g_defaultLayout.PageNumber = 1;
    g_defaultLayout.FrameNumber = 1;
    g_currentLayout = g_defaultLayout;
    g_defaultFileSetup = TW_SETUPFILEXFER{};
    if (tempFileName != nullptr) {
        // The record was zeroed just above and the last byte is never written, so a cut name still
        // ends in a zero.
        std::strncpy(g_defaultFileSetup.FileName, tempFileName, sizeof g_defaultFileSetup.FileName - 1);
    }
    g_defaultFileSetup.Format = TWFF_TIFF;
    g_currentFileSetup = g_defaultFileSetup;
    g_pendingXfers = TW_PENDINGXFERS{0xFFFF, 0};
}
