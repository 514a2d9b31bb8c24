// DAT_IMAGEINFO/MSG_GET: the information of the announced image.
#include "shared/session.h"
#include "shared/transfer_setup.h"

void GetImageInfo() {
    Succeed();
    // Only an image the planning has announced has information to report.
    if (!StateIn(kState600, kState600) || !g_session.imagePending) {
        Fail(TWCC_SEQERROR);
        return;
    }
    *static_cast<TW_IMAGEINFO*>(g_session.callData) = g_imageInfo;
}
