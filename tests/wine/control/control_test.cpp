// The control and image operations around a transfer as a host meets them through the
// entry point: states, status, set-ups, layout, image information, enabling and ending.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "acquire/image_info.h"
#include "acquire/scan_plan.h"
#include "device/identify.h"
#include "protocol/entry.h"
#include "protocol/pending_transfers.h"
#include "shared/capability_state.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"
#include "support/bench.h"
#include "ui/hidden_window_win.h"

namespace {

// Sends control and image operations through DsEntry and checks the return code, the condition
// code, the session state and the records that come back. SetUp puts the shared globals into an
// open, idle session; a test then writes the state, plan, feeder or batch values it needs straight
// into those globals and sends its operation with Call. Several table-driven tests run SetUp again
// for a row, because an accepted operation may change the state, the set-ups or the pending flag
// the next row depends on. Waits run on the bench's virtual clock, and message boxes are answered
// by the recorder.
class ControlTest : public ::testing::Test {
protected:
    // Has to stay repeatable, since tests also call it directly inside their loops. A global that
    // a test changes and that is not put back here or by the bench would carry over into the next
    // row.
    void SetUp() override {
        bench::VirtualClock::Install();
        bench::AttachFreshModule();
        host = bench::HostIdentity(7, "Test Host");
        g_session.appIdentity = host;
        g_session.state = kState400;
        g_session.conditionCode = 0;
        g_session.imagePending = 0;
        g_session.feederHasPaper = 0;
        g_session.showUserInterface = 0;
        g_session.companionInstalled = 0;
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
        g_window.batchMode = 0;
        g_window.currentBatchJob = 0;
        g_batchJobCount = 0;
        g_plan = ScanPlan{};
        // Tests expect this name back from MSG_GETDEFAULT and MSG_RESET, and after a refused
        // set-up, so changing it here means changing those expectations too.
        ResetTransferSetupDefaults("C:\\TEMP\\TAV1.TIF");
        // A scan that asks the user whether to go on is told No at once.
        boxes.answerWith(std::vector<int>(64, IDNO));
    }
    // Picks the data group from the number of the data type: TWAIN numbers the image group's types
    // from DAT_IMAGEINFO (0x0101) up and the control types used here below it. DAT_IMAGELAYOUT
    // therefore goes out as DG_IMAGE and DAT_SETUPFILEXFER as DG_CONTROL. The return value is the
    // operation's code only; the reason for a failure is read from g_session.conditionCode.
    TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return DsEntry(&host, dat >= DAT_IMAGEINFO ? DG_IMAGE : DG_CONTROL, dat, msg, data);
    }
    bench::MessageBoxRecorder boxes;
    // Passed by address with each call, while SetUp also stores a copy in g_session.appIdentity. A
    // test that changes the host's name has to change both.
    TW_IDENTITY host{};
};

TEST_F(ControlTest, OperationsKeepToTheirStates) {
    struct Op {
        const char* what;
        TW_UINT16 dat, msg;
        // Both bounds are inclusive, so 400 to 400 means the operation is legal in that one state.
        uint16_t low, high;
    };
    const Op ops[] = {
        {"memory set-up", DAT_SETUPMEMXFER, MSG_GET, 400, 600},
        {"file set-up", DAT_SETUPFILEXFER, MSG_GET, 400, 600},
        {"file set-up default", DAT_SETUPFILEXFER, MSG_GETDEFAULT, 400, 600},
        {"file set-up set", DAT_SETUPFILEXFER, MSG_SET, 400, 600},
        {"file set-up reset", DAT_SETUPFILEXFER, MSG_RESET, 400, 400},
        {"transfer group", DAT_XFERGROUP, MSG_GET, 400, 600},
        {"layout", DAT_IMAGELAYOUT, MSG_GET, 400, 600},
        {"layout default", DAT_IMAGELAYOUT, MSG_GETDEFAULT, 400, 600},
        {"layout set", DAT_IMAGELAYOUT, MSG_SET, 400, 400},
        {"layout reset", DAT_IMAGELAYOUT, MSG_RESET, 400, 400},
        {"status", DAT_STATUS, MSG_GET, 400, 700},
        {"pending get", DAT_PENDINGXFERS, MSG_GET, 400, 700},
        {"disable", DAT_USERINTERFACE, MSG_DISABLEDS, 500, 700},
    };
    for (const Op& op : ops) {
        // Each operation is tried in all five states. "layout set" (400 to 400), for example, must
        // succeed in 400 and fail with a sequence error in 300, 500, 600 and 700.
        for (const uint16_t state : {kState300, kState400, kState500, kState600, kState700}) {
            // Starts each combination afresh: a successful disable, for instance, leaves the
            // session in another state than the one it was called in.
            SetUp();
            g_session.state = state;
            // One zeroed buffer serves as the record of every operation, so it must be at least as
            // large as the largest of them, the file set-up with its 256-byte name. Zeros are also
            // acceptable input: format 0 is TWFF_TIFF, and a frame of all zeros is taken as the
            // default frame.
            uint8_t data[300] = {};
            const bool legal = state >= op.low && state <= op.high;
            const TW_UINT16 rc = Call(op.dat, op.msg, data);
            EXPECT_EQ(rc, legal ? TWRC_SUCCESS : TWRC_FAILURE) << op.what << " " << state;
            if (!legal) {
                EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR) << op.what << " " << state;
                // A refused operation must leave the state alone. Legal ones are not checked for
                // this, since some of them move it.
                EXPECT_EQ(g_session.state, state) << op.what;
            }
        }
    }
}

TEST_F(ControlTest, StatusReportsTheConditionOnceAndClearsIt) {
    g_session.conditionCode = TWCC_BADVALUE;
    // Both fields start with junk, so the checks below prove that the call writes them, Reserved
    // included.
    TW_STATUS status{0xAAAA, 0xBBBB};
    EXPECT_EQ(Call(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_BADVALUE);
    EXPECT_EQ(status.Reserved, 0);
    // The first read cleared the stored condition, so a second read must find 0 and not
    // TWCC_BADVALUE again.
    EXPECT_EQ(Call(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, 0);
}

TEST_F(ControlTest, MemorySetUpHoldsOneStripOfThePlannedImage) {
    TW_SETUPMEMXFER s{};
    // SetUp has emptied the plan, so there is no row size to go by and the fixed sizes are
    // answered.
    EXPECT_EQ(Call(DAT_SETUPMEMXFER, MSG_GET, &s), TWRC_SUCCESS);
    EXPECT_EQ(s.MinBufSize, 32768u);
    EXPECT_EQ(s.MaxBufSize, 65536u);
    EXPECT_EQ(s.Preferred, 65536u);
    // 9600 dpi colour (code 4): an interpolated row of a letter-wide line.
    g_settings.scanMode = kModeColour;
    g_settings.dpiScale = 4;
    g_plan.interpolating = 1;
    // This makes 230400 bytes a row. A strip of eight rows needs 1843200 bytes, far more than the
    // 65536 answered as the largest size above, so the largest and preferred sizes have to grow
    // along with the smallest.
    g_plan.deliveredBytesPerRow = 8 * 3 * 1200 * 8;
    g_session.state = kState600;
    EXPECT_EQ(Call(DAT_SETUPMEMXFER, MSG_GET, &s), TWRC_SUCCESS);
    EXPECT_EQ(s.MinBufSize, 8u * g_plan.deliveredBytesPerRow);
    EXPECT_GE(s.MaxBufSize, s.MinBufSize);
    EXPECT_EQ(s.Preferred, s.MaxBufSize);
}

TEST_F(ControlTest, FileSetUpTakesTiffOrBmpAndRefusesOtherFormats) {
    struct Case {
        const char* what;
        TW_UINT16 format;
        bool taken;
    };
    const Case cases[] = {
        {"TIFF", TWFF_TIFF, true},   {"BMP", TWFF_BMP, true}, {"PICT", 1, false},
        {"XBM", 3, false},           {"unknown", 0x7777, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Entry 3 of the capability's table holds the value 3. A refused set-up must leave this
        // index alone, which is why the checks below expect 3 for the refused rows.
        g_caps.fileFormatIndex = 3;  // whatever the capability held before
        TW_SETUPFILEXFER setup{};
        std::strcpy(setup.FileName, "D:\\OUT\\PAGE.IMG");
        setup.Format = c.format;
        EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_SET, &setup), c.taken ? TWRC_SUCCESS : TWRC_FAILURE) << c.what;
        EXPECT_EQ(g_session.conditionCode, c.taken ? TWCC_SUCCESS : TWCC_BADVALUE) << c.what;
        // A set-up is taken whole or not at all: with a refused format the new file name is
        // dropped too, and the name from SetUp stays.
        EXPECT_STREQ(g_currentFileSetup.FileName, c.taken ? "D:\\OUT\\PAGE.IMG" : "C:\\TEMP\\TAV1.TIF") << c.what;
        EXPECT_EQ(TableValueAt(captable::kFileFormat, g_caps.fileFormatIndex), c.taken ? c.format : 3) << c.what;
        // Reading back works after a refusal as well, and the format it gives is the one the
        // capability still holds.
        TW_SETUPFILEXFER got{};
        EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_GET, &got), TWRC_SUCCESS);
        EXPECT_EQ(got.Format, c.taken ? c.format : 3) << c.what;
    }

    // Sets a name and format that both differ from the defaults, so that the current set-up, the
    // default and the reset can be told apart below.
    TW_SETUPFILEXFER setup{};
    std::strcpy(setup.FileName, "D:\\OUT\\PAGE.BMP");
    setup.Format = TWFF_BMP;
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    TW_SETUPFILEXFER got{};
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_GET, &got), TWRC_SUCCESS);
    EXPECT_STREQ(got.FileName, "D:\\OUT\\PAGE.BMP");
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_GETDEFAULT, &got), TWRC_SUCCESS);
    EXPECT_STREQ(got.FileName, "C:\\TEMP\\TAV1.TIF");
    EXPECT_EQ(got.Format, TWFF_TIFF);
    // The record still holds the right answer from MSG_GETDEFAULT. Filling it with 0x55 makes sure
    // the values checked next were written by the reset.
    std::memset(&got, 0x55, sizeof got);
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_RESET, &got), TWRC_SUCCESS);
    EXPECT_STREQ(got.FileName, "C:\\TEMP\\TAV1.TIF");
    EXPECT_EQ(got.Format, TWFF_TIFF);
    EXPECT_STREQ(g_currentFileSetup.FileName, "C:\\TEMP\\TAV1.TIF");

    TW_UINT32 group = 0;
    EXPECT_EQ(Call(DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group, DG_IMAGE);
}

// The file set-up's format and the file-format capability are one value: whichever the host
// sets last counts, and each reads what the other set.
TEST_F(ControlTest, FileSetUpAndFileFormatCapabilityShareTheFormat) {
    // Wraps the value in a TW_ONEVALUE inside a movable global block, the way TWAIN passes
    // capability containers. The block belongs to the caller on a set, so it is freed here whether
    // or not the call succeeded.
    const auto setCapability = [this](TW_UINT16 format) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
        *static_cast<TW_ONEVALUE*>(GlobalLock(h)) = TW_ONEVALUE{TWTY_UINT16, format};
        GlobalUnlock(h);
        TW_CAPABILITY cap{ICAP_IMAGEFILEFORMAT, TWON_ONEVALUE, h};
        const TW_UINT16 rc = Call(DAT_CAPABILITY, MSG_SET, &cap);
        GlobalFree(h);
        return rc;
    };
    // For a get the roles are turned round: the source allocates the container and the caller
    // frees it. A missing container gives 0xFFFF, which equals none of the formats compared here,
    // so the caller's check fails without a null handle being locked.
    const auto capability = [this] {
        TW_CAPABILITY cap{ICAP_IMAGEFILEFORMAT, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Call(DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
        auto* h = static_cast<HGLOBAL>(cap.hContainer);
        if (h == nullptr) return 0xFFFFu;
        const TW_UINT32 item = static_cast<const TW_ONEVALUE*>(GlobalLock(h))->Item;
        GlobalUnlock(h);
        GlobalFree(h);
        return static_cast<unsigned>(item);
    };
    const auto setUp = [this](TW_UINT16 format) {
        TW_SETUPFILEXFER setup{};
        std::strcpy(setup.FileName, "D:\\OUT\\PAGE.IMG");
        setup.Format = format;
        return Call(DAT_SETUPFILEXFER, MSG_SET, &setup);
    };
    const auto setUpFormat = [this] {
        TW_SETUPFILEXFER got{};
        EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_GET, &got), TWRC_SUCCESS);
        return got.Format;
    };

    // The order hosts use: the capability, then the set-up with the same format.
    EXPECT_EQ(setCapability(TWFF_BMP), TWRC_SUCCESS);
    EXPECT_EQ(setUpFormat(), TWFF_BMP) << "the set-up reads the capability's format";
    EXPECT_EQ(setUp(TWFF_BMP), TWRC_SUCCESS);
    EXPECT_EQ(capability(), TWFF_BMP);
    // The other order: the set-up with TIFF, then BMP through the capability.
    EXPECT_EQ(setUp(TWFF_TIFF), TWRC_SUCCESS);
    EXPECT_EQ(capability(), TWFF_TIFF) << "the set-up's format reaches the capability";
    EXPECT_EQ(setCapability(TWFF_BMP), TWRC_SUCCESS);
    EXPECT_EQ(setUpFormat(), TWFF_BMP);
    // A refused set-up changes neither.
    EXPECT_EQ(setUp(1), TWRC_FAILURE);
    // Format 1 was refused, so both sides must still give the BMP set just before. A set-up that
    // wrote the capability before checking the format would show up here.
    EXPECT_EQ(capability(), TWFF_BMP);
    EXPECT_EQ(setUpFormat(), TWFF_BMP);
    // The reset of the set-up is TIFF again on both sides.
    TW_SETUPFILEXFER reset{};
    EXPECT_EQ(Call(DAT_SETUPFILEXFER, MSG_RESET, &reset), TWRC_SUCCESS);
    EXPECT_EQ(reset.Format, TWFF_TIFF);
    EXPECT_EQ(capability(), TWFF_TIFF);
}

// Comparing bytes is enough because a frame is four TW_FIX32 values made of 16-bit halves, with no
// padding between them.
bool SameFrame(const TW_FRAME& a, const TW_FRAME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a layout SET takes: the frame that will be scanned, inside the 8.5 x 14 inch bed with
// its edges in order; a frame with a right or bottom edge of 0 (the default frame) as given.
TEST_F(ControlTest, LayoutKeepsTheFrameThatWillBeScanned) {
    // A TW_FIX32 is the whole part plus the fraction over 65536, so {8, 0x8000} is 8.5 inches.
    constexpr TW_FIX32 kBedRight{8, 0x8000}, kBedBottom{14, 0};
    struct Case {
        const char* what;
        TW_FRAME asked;
        TW_UINT16 rc;
        TW_FRAME kept;  // what GET answers afterwards (the earlier layout when refused)
    };
    // Put in place before each row, so a refused frame can be recognised by this one still being
    // there.
    const TW_FRAME earlier{{1, 0}, {1, 0}, {2, 0}, {2, 0}};
    // Frames are written left, top, right, bottom. {-1, 0x8000} is -1 + 0.5, so a top of -0.5 is
    // moved to 0; {8, 0x8001} lies 1/65536 inch past the right edge and is cut to 8.5. Swapped
    // edges are put in order first: the "wholly left" row has a left of about -4 and a right of
    // -32768, and even in order both lie left of 0, so nothing remains to scan. A right or bottom
    // of 0 skips all this, which is why -5 and 30000 survive in those rows.
    const Case cases[] = {
        {"inside the bed", {{1, 0}, {2, 0}, {3, 0x4000}, {3, 0}}, TWRC_SUCCESS, {{1, 0}, {2, 0}, {3, 0x4000}, {3, 0}}},
        {"the whole bed", {{0, 0}, {0, 0}, kBedRight, kBedBottom}, TWRC_SUCCESS, {{0, 0}, {0, 0}, kBedRight, kBedBottom}},
        {"far beyond the bed", {{0, 0}, {0, 0}, {30000, 0}, {30000, 0}}, TWRC_CHECKSTATUS,
         {{0, 0}, {0, 0}, kBedRight, kBedBottom}},
        {"a fraction beyond the right", {{1, 0}, {1, 0}, {8, 0x8001}, {2, 0}}, TWRC_CHECKSTATUS,
         {{1, 0}, {1, 0}, kBedRight, {2, 0}}},
        {"above and left of the bed", {{-2, 0}, {-1, 0x8000}, {4, 0}, {5, 0}}, TWRC_CHECKSTATUS,
         {{0, 0}, {0, 0}, {4, 0}, {5, 0}}},
        {"edges swapped", {{4, 0}, {5, 0}, {1, 0}, {2, 0}}, TWRC_CHECKSTATUS, {{1, 0}, {2, 0}, {4, 0}, {5, 0}}},
        {"right edge 0", {{1, 0}, {1, 0}, {0, 0}, {30000, 0}}, TWRC_SUCCESS, {{1, 0}, {1, 0}, {0, 0}, {30000, 0}}},
        {"bottom edge 0", {{-5, 0}, {0, 0}, {30000, 0}, {0, 0}}, TWRC_SUCCESS, {{-5, 0}, {0, 0}, {30000, 0}, {0, 0}}},
        {"all 0", {}, TWRC_SUCCESS, {}},
        {"wholly right of the bed", {{9, 0}, {1, 0}, {10, 0}, {2, 0}}, TWRC_FAILURE, earlier},
        {"wholly left of the bed", {{-5, 0xFFFF}, {0x7FFF, 0xFFFF}, {-32768, 0}, {3, 0x8000}}, TWRC_FAILURE, earlier},
        {"no width", {{2, 0}, {1, 0}, {2, 0}, {3, 0}}, TWRC_FAILURE, earlier},
    };
    for (const Case& c : cases) {
        g_currentLayout.Frame = earlier;
        g_session.conditionCode = 0;
        TW_IMAGELAYOUT in{c.asked, 0, 0xFFFFFFFF, 7};
        EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_SET, &in), c.rc) << c.what;
        // TWRC_CHECKSTATUS tells the host that the frame was taken but altered. It is no failure,
        // so the condition code stays at success.
        EXPECT_EQ(g_session.conditionCode, c.rc == TWRC_FAILURE ? TWCC_BADVALUE : TWCC_SUCCESS) << c.what;
        // The altered frame is not handed back in the host's record; the host has to send MSG_GET
        // to learn what was kept.
        EXPECT_TRUE(SameFrame(in.Frame, c.asked)) << c.what << ": the host's own record is not written";
        TW_IMAGELAYOUT got{};
        EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_GET, &got), TWRC_SUCCESS) << c.what;
        EXPECT_TRUE(SameFrame(got.Frame, c.kept)) << c.what;
        // The page and frame numbers are stored along with an accepted frame. For a refused one
        // they are not compared, since only the frame was put in place beforehand.
        if (c.rc != TWRC_FAILURE) {
            EXPECT_EQ(got.PageNumber, 0xFFFFFFFFu) << c.what;
            EXPECT_EQ(got.FrameNumber, 7u) << c.what;
        }
    }
}

TEST_F(ControlTest, LayoutIsSetOnlyWhenOpenAndResetToTheDefault) {
    const TW_IMAGELAYOUT asked{{{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0, 0xFFFFFFFF, 7};
    TW_IMAGELAYOUT in = asked;
    EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_SET, &in), TWRC_SUCCESS);
    TW_IMAGELAYOUT got{};
    EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_GET, &got), TWRC_SUCCESS);
    // Compares the whole record, so the document, page and frame numbers must be kept exactly as
    // given, even a document number of 0.
    EXPECT_EQ(std::memcmp(&got, &asked, sizeof got), 0);

    g_session.state = kState500;
    // An all-zero layout is accepted in state 400, so the refusal here can only come from the
    // state.
    TW_IMAGELAYOUT other{};
    EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_SET, &other), TWRC_FAILURE);
    EXPECT_EQ(std::memcmp(&g_currentLayout, &asked, sizeof asked), 0);

    g_session.state = kState400;
    // The reset both answers with the default and makes it current. The default has a right edge
    // of 0, which stands for no chosen frame, and all three numbers at 1.
    EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_RESET, &got), TWRC_SUCCESS);
    EXPECT_EQ(got.Frame.Right.Whole, 0);
    EXPECT_EQ(got.DocumentNumber, 1u);
    EXPECT_EQ(got.PageNumber, 1u);
    EXPECT_EQ(got.FrameNumber, 1u);
    EXPECT_EQ(std::memcmp(&g_currentLayout, &g_defaultLayout, sizeof got), 0);
    EXPECT_EQ(Call(DAT_IMAGELAYOUT, MSG_GETDEFAULT, &got), TWRC_SUCCESS);
    EXPECT_EQ(got.FrameNumber, 1u);
}

TEST_F(ControlTest, ImageInformationOnlyForAnAnnouncedImage) {
    TW_IMAGEINFO info{};
    g_session.state = kState500;
    EXPECT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
    g_session.state = kState600;  // after MSG_ENDXFER, before the next image is planned
    EXPECT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    // SetUp left imagePending at 0, and state 600 alone is not enough to get an answer.
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(g_imageInfo.Planar, 1) << "open defaults";
    EXPECT_EQ(g_imageInfo.PixelType, TWPT_RGB);

    g_settings.scanMode = kModeGrey;
    g_settings.dpiScale = 0;
    SetScanRes(198);
    g_scanner.modelCode = 1200;
    g_plan.pixelsPerLine = 1683;
    g_plan.linesToScan = 2178;
    g_report1201Mark = 0;
    for (const char* name : {"WinFax PRO 3.0", "Delrina WinFax PRO 4.0", "Test Host"}) {
        // The name is changed in both places before FillImageInfo runs, because the resolution it
        // reports depends on the host.
        host = bench::HostIdentity(7, name);
        g_session.appIdentity = host;
        FillImageInfo();
        // The state is still 600; raising this flag is what makes the same request succeed now.
        g_session.imagePending = 1;
        // Cleared so that values left from the previous host cannot satisfy the checks.
        std::memset(&info, 0, sizeof info);
        EXPECT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS) << name;
        // A resolution of 198 is reported as 200 to the first two hosts and as it is to the third.
        // The width and length stay those of the plan for all three.
        EXPECT_EQ(info.XResolution.Whole, std::strcmp(name, "Test Host") == 0 ? 198 : 200) << name;
        EXPECT_EQ(info.ImageWidth, 1683);
        EXPECT_EQ(info.ImageLength, 2178);
        EXPECT_EQ(info.PixelType, TWPT_GRAY);
        EXPECT_EQ(info.Planar, 0);
    }
    // With the mark set, a resolution of 1200 is reported as 1201 and the mark is cleared. The
    // second fill therefore gives 1200 again with nothing else changed.
    g_report1201Mark = 1;
    SetScanRes(1200);
    FillImageInfo();
    EXPECT_EQ(g_imageInfo.XResolution.Whole, 1201);
    EXPECT_EQ(g_report1201Mark, 0u) << "the mark is used once";
    FillImageInfo();
    EXPECT_EQ(g_imageInfo.XResolution.Whole, 1200);
}

TEST_F(ControlTest, TransfersNeedAnAnnouncedImage) {
    // SetUp leaves no image pending, so the state is right for a transfer but there is nothing to
    // transfer. All three ways of transfer must refuse and leave the state at 600.
    g_session.state = kState600;
    TW_UINT32 bitmap = 0;
    EXPECT_EQ(Call(DAT_IMAGENATIVEXFER, MSG_GET, &bitmap), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(g_session.state, kState600);

    uint8_t buffer[64];
    TW_IMAGEMEMXFER strip{};
    // The strip has a proper buffer owned by the application, so the refusal cannot be put down to
    // a bad record.
    strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, sizeof buffer, buffer};
    EXPECT_EQ(Call(DAT_IMAGEMEMXFER, MSG_GET, &strip), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);

    // After the last strip: done again, with nothing in it and nothing ended twice.
    g_session.state = kState700;
    // Values other than zero show that the call itself clears the counts. A host that adds up rows
    // would otherwise count a strip that was never delivered.
    strip.Rows = 9;
    strip.BytesWritten = 99;
    EXPECT_EQ(Call(DAT_IMAGEMEMXFER, MSG_GET, &strip), TWRC_XFERDONE);
    EXPECT_EQ(strip.Rows, 0u);
    EXPECT_EQ(strip.BytesWritten, 0u);
    EXPECT_EQ(g_session.state, kState700);
}

TEST_F(ControlTest, EndAndResetOfTransfers) {
    struct Case {
        const char* what;
        TW_UINT16 msg;
        uint16_t state;
        uint32_t batch;
        int32_t jobs;
        uint32_t current;
        TW_UINT16 rc;
        TW_UINT16 count;
        uint16_t after;
    };
    // In batch mode the count is the number of jobs less the current one: 5 - 2 gives 3, while 2 -
    // 3 is held at 0 and does not wrap to a huge unsigned count. Outside batch and feeder use,
    // MSG_GET answers 1 and a successful end or reset answers 0. Refused calls leave the record as
    // it was, hence the 0x1234.
    const Case cases[] = {
        {"end without feeder or batch", MSG_ENDXFER, kState700, 0, 0, 0, TWRC_SUCCESS, 0, kState500},
        {"end from 600", MSG_ENDXFER, kState600, 0, 0, 0, TWRC_SUCCESS, 0, kState500},
        {"end in 500", MSG_ENDXFER, kState500, 0, 0, 0, TWRC_FAILURE, 0x1234, kState500},
        {"reset from 700", MSG_RESET, kState700, 0, 0, 0, TWRC_SUCCESS, 0, kState500},
        {"reset from 600", MSG_RESET, kState600, 0, 0, 0, TWRC_SUCCESS, 0, kState500},
        {"reset in 400", MSG_RESET, kState400, 0, 0, 0, TWRC_FAILURE, 0x1234, kState400},
        {"get in 400", MSG_GET, kState400, 0, 0, 0, TWRC_SUCCESS, 1, kState400},
        {"get in batch", MSG_GET, kState500, 1, 5, 2, TWRC_SUCCESS, 3, kState500},
        {"get past the batch's end", MSG_GET, kState500, 1, 2, 3, TWRC_SUCCESS, 0, kState500},
        // The scanner never gets ready in this bench: the next job is not started.
        {"end in batch, scanner not ready", MSG_ENDXFER, kState700, 1, 5, 2, TWRC_SUCCESS, 0, kState500},
        {"end past the batch's end", MSG_ENDXFER, kState700, 1, 2, 3, TWRC_SUCCESS, 0, kState500},
        {"unknown message", MSG_SET, kState700, 0, 0, 0, TWRC_FAILURE, 0x1234, kState700},
    };
    for (const Case& c : cases) {
        SetUp();
        g_session.state = c.state;
        // Raised for each row, so that the last check can see an end or reset take it down.
        g_session.imagePending = 1;
        g_window.batchMode = c.batch;
        g_batchJobCount = c.jobs;
        g_window.currentBatchJob = c.current;
        TW_PENDINGXFERS p{0x1234, 0x5678};
        EXPECT_EQ(Call(DAT_PENDINGXFERS, c.msg, &p), c.rc) << c.what;
        EXPECT_EQ(p.Count, c.count) << c.what;
        // Only a successful MSG_ENDXFER writes Reserved; MSG_GET and MSG_RESET leave the host's
        // value in it.
        EXPECT_EQ(p.Reserved, c.msg == MSG_ENDXFER && c.rc == TWRC_SUCCESS ? 0u : 0x5678u) << c.what;
        EXPECT_EQ(g_session.state, c.after) << c.what;
        if (c.rc == TWRC_SUCCESS && c.msg != MSG_GET) EXPECT_EQ(g_session.imagePending, 0u) << c.what;
    }
}

TEST_F(ControlTest, FeederPollIsBoundedAndEndsTheRunSilently) {
    g_settings.feederPresent = 1;
    g_settings.feederSelected = 1;
    g_session.feederHasPaper = 1;
    for (const TW_UINT16 msg : {MSG_GET, MSG_ENDXFER}) {
        // Set again for each message, because MSG_ENDXFER leaves 700 while MSG_GET does not.
        g_session.state = kState700;
        g_session.feederHasPaper = 1;
        const uint32_t start = bench::VirtualClock::Now();
        TW_PENDINGXFERS p{0x1234, 0};
        EXPECT_EQ(Call(DAT_PENDINGXFERS, msg, &p), TWRC_SUCCESS);
        const uint32_t waited = bench::VirtualClock::Now() - start;
        // The scanner never reports ready, so the poll must run for its full bound and then give
        // up. The 2100 ms of room above it limits how far the last steps may overrun.
        EXPECT_GE(waited, kReadyPollBoundMs);
        EXPECT_LT(waited, kReadyPollBoundMs + 2100);
        EXPECT_EQ(p.Count, 0);
        // Giving up counts as an empty feeder: the host is told that nothing is pending and the
        // paper flag is dropped, so the run does not go on.
        EXPECT_EQ(g_session.feederHasPaper, 0u);
    }
    // MSG_ENDXFER came last in the loop, so this is the state it leaves behind when no page
    // follows.
    EXPECT_EQ(g_session.state, kState500);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ControlTest, FollowOnScanKeepsTheHostsCodesAndOnlyFollowsSuccess) {
    // Paper left from an earlier look, feeder not in use: the follow-on scan without user
    // interface cannot start in this bench and reports a failure of its own.
    g_session.feederHasPaper = 1;
    g_session.feederLoadedAsked = 1;
    g_session.reportEmptyFeeder = 1;
    TW_PENDINGXFERS p{};
    // SetUp left the state at 400, where MSG_GET is allowed. The failure of the follow-on scan
    // must not replace the result of the host's own call, so the condition code stays 0 and the
    // count 1. The cleared reportEmptyFeeder shows that the feeder step did run.
    EXPECT_EQ(Call(DAT_PENDINGXFERS, MSG_GET, &p), TWRC_SUCCESS);
    EXPECT_EQ(g_session.conditionCode, 0);
    EXPECT_EQ(g_session.reportEmptyFeeder, 0u);
    EXPECT_EQ(p.Count, 1);

    // A refused call runs no feeder step.
    g_session.reportEmptyFeeder = 1;
    // The state is still 400, where ending a transfer is out of order. The flag raised again above
    // must survive, which shows that the feeder step runs only after a success.
    EXPECT_EQ(Call(DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(g_session.reportEmptyFeeder, 1u);

    // Reset forgets the paper.
    g_session.state = kState600;
    g_session.feederHasPaper = 1;
    EXPECT_EQ(Call(DAT_PENDINGXFERS, MSG_RESET, &p), TWRC_SUCCESS);
    EXPECT_EQ(g_session.feederHasPaper, 0u);
    // Still raised from before, so the reset drops the paper without starting a follow-on scan.
    EXPECT_EQ(g_session.reportEmptyFeeder, 1u);
}

TEST_F(ControlTest, EnablingThatCannotGoOnFailsHonestly) {
    struct Case {
        const char* what;
        uint16_t state;
        TW_BOOL showUI;
        uint32_t companion;
        TW_UINT16 cc;
    };
    const Case cases[] = {
        {"scan without user interface cannot start", kState400, 0, 0, TWCC_SEQERROR},
        {"already enabled", kState500, 1, 0, TWCC_SEQERROR},
        {"closed", kState300, 1, 0, TWCC_SEQERROR},
    };
    for (const Case& c : cases) {
        SetUp();
        g_session.state = c.state;
        g_session.companionInstalled = c.companion;
        // The handle is a made-up number that is only stored and compared. It differs from null,
        // so the check on the parent window below proves that it was taken over.
        TW_USERINTERFACE ui{c.showUI, 0, reinterpret_cast<TW_HANDLE>(0x4242)};
        EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE) << c.what;
        EXPECT_EQ(g_session.conditionCode, c.cc) << c.what;
        EXPECT_EQ(g_session.state, c.state) << c.what;
        EXPECT_EQ(ui.ModalUI, 0) << c.what;
        // In state 400 the request passes the state check, so the parent window and the choice of
        // user interface are stored even though enabling then fails. In the other states it is
        // turned away by its state, and these values are not checked.
        if (c.state == kState400) {
            EXPECT_EQ(g_hostParentWindow, reinterpret_cast<void*>(0x4242)) << c.what;
            EXPECT_EQ(g_session.showUserInterface, c.showUI) << c.what;
        }
    }
}

TEST_F(ControlTest, WithTheCompanionTheHiddenWindowTakesTheScannerWindowsPlace) {
    g_session.state = kState400;
    g_session.companionInstalled = 1;
    TW_USERINTERFACE ui{1, 0, nullptr};
    EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(g_session.state, kState500);
    // Enabling succeeds without a scanner window; the hidden window checked next stands in for it.
    EXPECT_EQ(g_session.scannerWindow, nullptr);
    const auto hidden = static_cast<HWND>(HiddenWindow());
    // Ends the test at once on a null handle, since the window calls below need a real one.
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden)) << "never shown";
    wchar_t name[32] = {};
    GetClassNameW(hidden, name, 32);
    EXPECT_STREQ(name, L"HiddenWnd");
    // The fixture has no TearDown, so the test removes the window itself and checks that the
    // stored handle is cleared with it.
    DestroyHiddenWindow();
    EXPECT_EQ(HiddenWindow(), nullptr);
    g_session.companionInstalled = 0;
}

TEST_F(ControlTest, DisablingReturnsTo400) {
    // Disabling goes straight back to 400 from any of the three enabled states, even in the middle
    // of a transfer, with no need to end or reset it first.
    for (const uint16_t state : {kState500, kState600, kState700}) {
        g_session.state = state;
        TW_USERINTERFACE ui{0, 0, nullptr};
        EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(g_session.state, kState400);
    }
    g_session.state = kState500;
    // Disabling does not depend on the host's record, so a null pointer must work as well.
    EXPECT_EQ(Call(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(g_session.state, kState400);
}

}  // namespace
