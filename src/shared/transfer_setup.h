// What the host learns about the coming image and how it set up its transfer: image
// information, layouts, file set-ups and the pending-transfer count.
#pragma once
#include <cstdint>

#include "shared/twain.h"

extern TW_IMAGEINFO g_imageInfo;
extern TW_IMAGELAYOUT g_defaultLayout;
extern TW_IMAGELAYOUT g_currentLayout;
extern TW_SETUPFILEXFER g_defaultFileSetup;
extern TW_SETUPFILEXFER g_currentFileSetup;
extern TW_PENDINGXFERS g_pendingXfers;
extern TW_UINT32 g_xferGroup;       // answered to DAT_XFERGROUP
extern void* g_hostParentWindow;    // hParent of the last MSG_ENABLEDS; owner of message boxes

// The values of a freshly opened session (the strip record copy is the transfer handlers'
// to clear); `tempFileName` becomes the default file set-up's name (cut to fit, always
// terminated).
void ResetTransferSetupDefaults(const char* tempFileName);
