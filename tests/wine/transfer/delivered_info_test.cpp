// What DAT_IMAGEINFO announces is what the host then receives: also when descreening has
// scanned at a higher resolution than the one asked for, when the profile holds values left
// from elsewhere, and when the image is interpolated.
#include <gtest/gtest.h>

#include <string>

#include "shared/profile.h"
#include "transfer/transfer_fixture.h"

namespace {
using namespace xfer;

constexpr wchar_t kModelSection[] = L"DeliveredInfoModel";

class DeliveredInfo : public Transfers {
protected:
    void TearDown() override {
        bench::SetProfile(kModelSection, nullptr, nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"PLC01", nullptr);
        Transfers::TearDown();
    }

    TW_IMAGEINFO Announced() {
        TW_IMAGEINFO info{};
        EXPECT_EQ(Call(DAT_IMAGEINFO, &info), TWRC_SUCCESS);
        return info;
    }

    // A host that enables the source without its window: the model section holds only
    // `key`=`value` (none: an empty section), the host's capabilities ask for grey at the
    // resolution of `resolutionIndex` over `inches` x 1 inch. The announced information.
    TW_IMAGEINFO PlanWithoutWindow(Mech m, const wchar_t* key, const wchar_t* value, uint8_t resolutionIndex,
                                   int16_t inches) {
        bench::SetProfile(L"ORBALUXINFO", L"PLC01", kModelSection);
        bench::SetProfile(kModelSection, nullptr, nullptr);
        if (key) bench::SetProfile(kModelSection, key, value);
        g_session.state = kState400;
        g_caps.pixelTypeIndex = 1;
        g_caps.resolutionIndex = resolutionIndex;
        g_caps.xferMechIndex = MechIndex(m);
        g_caps.fileFormatIndex = m == Mech::kBmp ? 2 : 0;
        g_currentLayout.Frame = TW_FRAME{{1, 0}, {1, 0}, {static_cast<TW_INT16>(1 + inches), 0}, {2, 0}};
        TW_USERINTERFACE ui{};
        ui.ShowUI = 0;
        EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(g_session.state, kState600);
        return Announced();
    }

    // What the host received agrees with what it was told: rows, row length, strip columns,
    // bitmap header and file resolution.
    void ExpectDeliveredAsAnnounced(const TW_IMAGEINFO& info, Mech m, uint16_t mode, const Bytes& image) {
        const uint32_t channels = mode == kModeColour ? 3 : 1;
        EXPECT_EQ(static_cast<uint32_t>(info.ImageWidth) * channels, lineBytes) << "width as delivered";
        EXPECT_EQ(static_cast<uint64_t>(info.ImageLength) * lineBytes, image.size()) << "length as delivered";
        if (m == Mech::kMemory) EXPECT_EQ(columns, static_cast<uint32_t>(info.ImageWidth));
        if (m == Mech::kNative) {
            EXPECT_EQ(static_cast<int32_t>(U32(dibHeader, 4)), info.ImageWidth);
            EXPECT_EQ(static_cast<int32_t>(U32(dibHeader, 8)), info.ImageLength);
        }
        if (m == Mech::kTiff) EXPECT_EQ(U32(file, 158), static_cast<uint32_t>(info.XResolution.Whole));
    }
};

// Settings left in the model section that name no interpolated resolution or no valid flag:
// a plain scan stays exactly the scan of a section without them, by every mechanism.
TEST_F(DeliveredInfo, StaleProfileValuesLeaveAPlainScanAsItIs) {
    struct Case {
        const char* name;
        const wchar_t* key;
        const wchar_t* value;
        uint8_t resolutionIndex;  // 4: 300 dpi, 1: 100 dpi
        int16_t inches;
        int16_t res;
    };
    const Case cases[] = {
        {"DpiScale 2 at 300 dpi", L"DpiScale", L"2", 4, 2, 300},
        {"DpiScale 3 at 300 dpi", L"DpiScale", L"3", 4, 2, 300},
        {"DeMoire 7 at 100 dpi", L"DeMoire", L"7", 1, 1, 100},
    };
    for (const Case& c : cases) {
        for (Mech m : {Mech::kMemory, Mech::kNative, Mech::kTiff, Mech::kBmp}) {
            SCOPED_TRACE(std::string(c.name) + " by " + MechName(m));
            const TW_IMAGEINFO plain = PlanWithoutWindow(m, nullptr, nullptr, c.resolutionIndex, c.inches);
            const Bytes expected = Fetch(m, kModeGrey);
            ASSERT_EQ(rc, TWRC_XFERDONE);
            const TW_IMAGEINFO info = PlanWithoutWindow(m, c.key, c.value, c.resolutionIndex, c.inches);
            const Bytes image = Fetch(m, kModeGrey);
            ASSERT_EQ(rc, TWRC_XFERDONE);
            EXPECT_EQ(info.XResolution.Whole, c.res);
            EXPECT_EQ(info.YResolution.Whole, c.res);
            EXPECT_EQ(info.ImageWidth, plain.ImageWidth);
            EXPECT_EQ(info.ImageLength, plain.ImageLength);
            EXPECT_EQ(info.ImageWidth, c.inches * c.res);
            EXPECT_EQ(info.ImageLength, c.res);
            EXPECT_TRUE(image == expected) << "the same image as without the stale value";
            ExpectDeliveredAsAnnounced(info, m, kModeGrey, image);
        }
    }
}

// Above 1200 dpi the image is interpolated from a scan at half the resolution; what is
// announced is the resolution of the interpolated image, whatever code the settings hold.
TEST_F(DeliveredInfo, InterpolatedImagesAnnounceTheResolutionTheyHold) {
    struct Case {
        const char* name;
        uint16_t res;
        uint16_t code;
        int16_t announced;
    };
    const Case cases[] = {
        {"1800 dpi", 1800, 0, 1800},
        {"1800 dpi with the code of 2400", 1800, 1, 1800},
        {"2400 dpi", 2400, 1, 2400},
    };
    for (const Case& c : cases) {
        for (Mech m : {Mech::kMemory, Mech::kTiff, Mech::kBmp}) {
            SCOPED_TRACE(std::string(c.name) + " by " + MechName(m));
            ASSERT_EQ(Plan({kModeGrey, c.res, {0, 0, 600, 300}, c.code, MechIndex(m)}), 1);
            ASSERT_EQ(g_plan.interpolating, 1u);
            const TW_IMAGEINFO info = Announced();
            const Bytes image = Fetch(m, kModeGrey, 16);
            ASSERT_EQ(rc, TWRC_XFERDONE);
            EXPECT_EQ(info.XResolution.Whole, c.announced);
            EXPECT_EQ(info.YResolution.Whole, c.announced);
            EXPECT_EQ(info.ImageLength, 2 * g_plan.scannerLines) << "twice the lines scanned";
            ExpectDeliveredAsAnnounced(info, m, kModeGrey, image);
            g_session.state = kState500;
        }
    }
}

// The settings recorded after a scan hold an interpolation code only when the scan was
// interpolated: a code left in the profile from an earlier session does not survive a plain scan
// into the next one, while a code that made the image is kept with it.
TEST_F(DeliveredInfo, RecordedSettingsKeepTheInterpolationCodeOfInterpolatedScansOnly) {
    struct Case {
        const char* name;
        bool withoutWindow;    // planned from the host's capabilities (300 dpi grey, 2 x 1 inch)
        const wchar_t* stale;  // DpiScale left in the model section
        uint16_t res, code;    // with the window: ScanRes and code as the resolution menu sets them
        int16_t announced;
        const wchar_t* recorded;
    };
    const Case cases[] = {
        {"a host's 300 dpi with DpiScale 2 left", true, L"2", 0, 0, 300, L"0"},
        {"a host's 300 dpi with DpiScale 4 left", true, L"4", 0, 0, 300, L"0"},
        {"a host's 300 dpi with a plain menu resolution's code 5", true, L"5", 0, 0, 300, L"5"},
        {"300 dpi from the window with code 2 left", false, nullptr, 300, 2, 300, L"0"},
        {"4800 from the menu (2400 with code 2)", false, nullptr, 2400, 2, 4800, L"2"},
        {"9600 from the menu (2400 with code 4)", false, nullptr, 2400, 4, 9600, L"4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TW_IMAGEINFO info{};
        if (c.withoutWindow) {
            info = PlanWithoutWindow(Mech::kMemory, L"DpiScale", c.stale, 4, 2);
        } else {
            bench::SetProfile(L"ORBALUXINFO", L"PLC01", kModelSection);
            ASSERT_EQ(Plan({kModeGrey, c.res, {0, 0, 600, 300}, c.code, MechIndex(Mech::kMemory)}), 1);
            info = Announced();
        }
        const Bytes image = Fetch(Mech::kMemory, kModeGrey, 16);
        ASSERT_EQ(rc, TWRC_XFERDONE);
        EXPECT_EQ(info.XResolution.Whole, c.announced);
        ExpectDeliveredAsAnnounced(info, Mech::kMemory, kModeGrey, image);
        SaveProfileSettings(GetSettingsFrame());  // what the window records once a scan is set up
        EXPECT_EQ(bench::GetProfile(kModelSection, L"DpiScale"), c.recorded);
        g_session.state = kState500;
    }
}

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
        EXPECT_EQ(info.XResolution.Whole, c.expectedRes);
        EXPECT_EQ(info.YResolution.Whole, c.expectedRes);
        ExpectDeliveredAsAnnounced(info, c.m, c.mode, image);
        g_session.state = kState500;
    }
}

}  // namespace
