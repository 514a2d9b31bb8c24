// What DAT_IMAGEINFO announces is what the host then receives, also when descreening has
// scanned at a higher resolution than the one asked for.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
using namespace xfer;

class DeliveredInfo : public Transfers {
protected:
    TW_IMAGEINFO Announced() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(Call(DAT_IMAGEINFO, &info), TWRC_SUCCESS);
        return info;
    }
};

TEST_F(DeliveredInfo, DescreenedScansAnnounceTheSizeAndResolutionTheyDeliver) {
    struct Case {
        const char* name;
        Mech m;
        uint16_t mode;
        uint16_t expectedRes;  // memory strips are reduced to the asked resolution
    };
    const Case cases[] = {
        {"grey by memory", Mech::kMemory, kModeGrey, 150},
        {"colour by memory", Mech::kMemory, kModeColour, 150},
        {"grey by native", Mech::kNative, kModeGrey, 300},
        {"colour by native", Mech::kNative, kModeColour, 300},
        {"grey in a TIFF file", Mech::kTiff, kModeGrey, 300},
        {"colour in a BMP file", Mech::kBmp, kModeColour, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanRequest request{c.mode, 150, {2400, 2400, 4800, 3600}, 0, MechIndex(c.m), 1};
        // Plan once to read the announcement, then fetch the image as the host would.
        ScanRequest planned = request;
        planned.xferMech = MechIndex(c.m);
        ASSERT_EQ(Plan(planned), 1);
        ASSERT_EQ(g_session.state, kState600);
        const TW_IMAGEINFO info = Announced();
        g_session.state = kState500;
        const Bytes image = Acquire(c.m, request, 16);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        const uint32_t channels = c.mode == kModeColour ? 3 : 1;
        EXPECT_EQ(info.XResolution.Whole, c.expectedRes);
        EXPECT_EQ(info.YResolution.Whole, c.expectedRes);
        EXPECT_EQ(static_cast<uint32_t>(info.ImageWidth) * channels, lineBytes) << "width as delivered";
        EXPECT_EQ(static_cast<uint32_t>(info.ImageLength) * lineBytes, image.size()) << "length as delivered";
        if (c.m == Mech::kNative) {
            EXPECT_EQ(static_cast<int32_t>(U32(dibHeader, 4)), info.ImageWidth);
            EXPECT_EQ(static_cast<int32_t>(U32(dibHeader, 8)), info.ImageLength);
        }
        if (c.m == Mech::kTiff) EXPECT_EQ(U32(file, 158), c.expectedRes);
        g_session.state = kState500;
    }
}

}  // namespace
