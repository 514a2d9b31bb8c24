// Scan planning against the simulated scanner: the commands it sends, the plan it derives from
// the reply, the disk check with the temporary-drive box, the set-window faults, pacing, and
// the host that enables the source without its user interface.
#include "acquire_bench.h"

#include <algorithm>
#include <cstring>

#include "acquire/image_info.h"
#include "acquire/tmp_drive.h"
#include "protocol/entry.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

namespace {

using acqbench::AcquireBench;
using acqbench::ScanRequest;
using acqbench::Shown;

// Searches the calls recorded since the last clearing, so a test that plans several times has to
// clear them in between or it finds an earlier notice.
bool ToldHost() {
    for (const DsmCall& c : bench::DsmCalls())
        if (c.dat == DAT_NULL && c.msg == MSG_XFERREADY) return true;
    return false;
}

// The request and what the plan must make of it. The resolution scanned at may differ from the one
// asked for, either because rows are interpolated or because a descreened image is reduced
// afterwards.
struct PlanCase {
    const char* name;
    ScanRequest request;
    uint32_t scanResolution;
    uint32_t interpolating;
    uint32_t highRes;
    uint32_t factor;  // rows per scanned line
};

// Colour at 2400 dpi is scanned at 1200 with a factor of 2, so its 600 lines become an image of
// 1200 rows. Grey at 900 is widened but not interpolated, and grey at 200 with descreening is
// scanned at 300.
const PlanCase kCases[] = {
    {"grey 300", {kModeGrey, 300, {1200, 1200, 2400, 2400}}, 300, 0, 0, 1},
    {"colour 300", {kModeColour, 300, {0, 0, 1200, 600}}, 300, 0, 0, 1},
    {"line art 300", {kModeLineArt, 300, {0, 0, 2400, 600}}, 300, 0, 0, 1},
    {"grey 900 widened", {kModeGrey, 900, {0, 0, 1200, 600}}, 900, 0, 1, 1},
    {"colour 2400 memory", {kModeColour, 2400, {0, 0, 600, 600}, 1, 2}, 1200, 1, 1, 2},
    {"grey 200 descreen", {kModeGrey, 200, {0, 0, 1200, 1200}, 0, 2, 1}, 300, 0, 0, 1},
};

class PlanAgainstScanner : public AcquireBench, public ::testing::WithParamInterface<PlanCase> {};

// The comparison covers the complete list of commands, so an additional, missing or reordered one
// fails. The plan must then hold the line length and line count that the scanner reported, not
// values worked out from the frame.
TEST_P(PlanAgainstScanner, SendsTheSetUpAndPlansWhatTheScannerReports) {
    const PlanCase& c = GetParam();
    ASSERT_EQ(Plan(c.request), 1) << c.name;
    const std::vector<uint32_t> expected{sim::kCmdTestUnitReady, sim::kCmdSetWindow, sim::kCmdImageStatus,
                                         sim::kCmdToneTables, sim::kCmdGetParameters};
    EXPECT_EQ(sim.Commands(), expected);
    const auto log = sim.Log();
    const auto status =
        std::find_if(log.begin(), log.end(), [](const auto& r) { return r.command == sim::kCmdImageStatus; });
    ASSERT_NE(status, log.end());
    // In this record field 1 is the bytes per line and field 2 the lines; the fields of a read
    // record are laid out differently.
    EXPECT_EQ(g_plan.scannerBytesPerLine, static_cast<uint32_t>(status->field[1]));
    EXPECT_EQ(g_plan.scannerLines, static_cast<uint32_t>(status->field[2]));
    EXPECT_EQ(g_plan.linesToScan, g_plan.scannerLines);
    EXPECT_EQ(g_plan.scanResolution, c.scanResolution);
    EXPECT_EQ(g_plan.interpolating, c.interpolating);
    EXPECT_EQ(g_plan.highResolutionMode, c.highRes);
    EXPECT_EQ(g_plan.imageLength, c.factor * g_plan.scannerLines);
    // Reduction needs both the descreen setting and a request below 300 dpi.
    EXPECT_EQ(g_plan.deMoireReduction, c.request.deMoire && c.request.res < 300 ? 1u : 0u);
    EXPECT_TRUE(ToldHost());
    EXPECT_EQ(g_session.state, kState600);
    EXPECT_EQ(g_window.commandsEnabled, 0u) << "the window stays busy until the transfer ends";
    EXPECT_TRUE(boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanAgainstScanner, ::testing::ValuesIn(kCases), acqbench::CaseName());

// The same 200 dpi request is planned twice, without and with a filter. Without it the window is
// set to 300 dpi and the lines are reduced while being delivered; with it the window keeps 200 dpi
// and the whole image is spooled.
TEST_F(AcquireBench, DescreenBelowTheBandScansAtItAndReducesToTheRequest) {
    ASSERT_EQ(Plan({kModeGrey, 200, {0, 0, 1200, 1200}, 0, 2, 1}), 1);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kResolution), 300);
    // The line map keeps the first line and then two of every three: 300 lines give 201.
    EXPECT_EQ(g_plan.reducedLines, 201);
    EXPECT_GT(g_plan.reducedLineBytes, 0);
    EXPECT_LT(g_plan.reducedLineBytes, g_plan.rawLineBytes);
    // With a filter the image is spooled at the resolution asked for and not reduced.
    ASSERT_EQ(Plan({kModeGrey, 200, {0, 0, 1200, 1200}, 0, 2, 1, 3}), 1);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kResolution), 200);
    EXPECT_EQ(g_plan.deMoireReduction, 0u);
    EXPECT_EQ(g_plan.spoolWholeImage, 1u);
}

// The status given to the set-window command, the state of the feeder, and the box expected.
// Status 0x8321 appears in three rows because what is shown for it depends on the feeder and on
// reportEmpty.
struct WindowFault {
    const char* name;
    uint16_t status;
    bool feeder;
    uint32_t reportEmpty;
    uint16_t shownId;  // 0: nothing shown
};

// Every refusal of the window fails the scan with the device's condition; the empty feeder is
// kept quiet only for a host that reads the feeder's paper itself.
const WindowFault kWindowFaults[] = {
    {"paper jam", 0x8217, false, 0, str::kPaperJam},
    {"cover open", 0x8414, false, 0, str::kCoverOpen},
    {"other status", 0x8526, false, 0, str::kScannerNotReady},
    {"empty feeder not in use", 0x8321, false, 1, str::kNoPaper},
    {"empty feeder without its report", 0x8321, true, 0, 0},
    {"empty feeder reported", 0x8321, true, 1, str::kNoPaper},
};

class SetWindowFaults : public AcquireBench, public ::testing::WithParamInterface<WindowFault> {};

// Calls PrepareScan directly, so that the feeder settings can be changed between applying the
// request and planning. Silence affects the box alone: the row that shows nothing still has to
// return the failure and its condition, stop the scanner and free the window.
TEST_P(SetWindowFaults, AreReportedByTheirSenseAndStopTheScanner) {
    const WindowFault& f = GetParam();
    // Command 1 is the set-window, failing the first time it is sent. The status goes in as a
    // decimal number, 0x8217 as 33303.
    Configure("[Faults]\nFault1=1,1," + std::to_string(f.status) + "\n");
    ApplyRequest({});
    g_settings.feederPresent = f.feeder;
    g_settings.feederSelected = f.feeder;
    g_session.reportEmptyFeeder = f.reportEmpty;
    ScanFrame frame{0, 0, 1200, 1200};
    EXPECT_EQ(PrepareScan(nullptr, SourceSelection{0, 0, 0}, frame), 0);
    EXPECT_GE(sim.Count(sim::kCmdStop), 1u);
    // Planning must not carry on to the later commands once the window is refused.
    EXPECT_EQ(sim.Count(sim::kCmdGetParameters), 0u);
    if (f.shownId != 0) {
        EXPECT_TRUE(Shown(boxes, f.shownId)) << f.name;
    } else {
        EXPECT_TRUE(boxes.boxes().empty()) << f.name;
    }
    EXPECT_FALSE(ToldHost());
    EXPECT_EQ(g_window.commandsEnabled, 1u) << "the window is usable again";
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE) << f.name;
    EXPECT_EQ(g_session.conditionCode, TWCC_OPERATIONERROR) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SetWindowFaults, ::testing::ValuesIn(kWindowFaults), acqbench::CaseName());

// Each way the planning can fail: what the user is shown and the condition the host gets.
struct PlanningFailure {
    // The faults text makes a command fail or falsifies the reply; it is empty where the frame
    // alone is the cause. Texts that come from the string table are named by shownId, a fixed text
    // by shownText.
    const char* name;
    const char* faults;
    ScanRequest request;
    uint16_t shownId;           // 0: the text below
    const wchar_t* shownText;
    uint16_t condition;
    bool scannerUntouched;      // refused before any command
};

// The commands made to fail are 0 test unit ready, 7 image status, 4 tone tables and 5 get
// parameters. The frames at the end are too small by arithmetic: at 300 dpi a line is 1200 / 300 =
// 4 units, so 3 units hold none; at 75 dpi a pixel is 16 units, so 100 units give 6 pixels, less
// than the 8 of a line art byte.
const PlanningFailure kPlanningFailures[] = {
    {"not ready", "[Faults]\nFault1=0,1,255\n", {}, str::kScannerNotReady, nullptr, TWCC_OPERATIONERROR, false},
    {"not found", "[Faults]\nFault1=0,1,0x8520\n", {}, str::kScannerNotReady, nullptr, TWCC_OPERATIONERROR, false},
    {"image status refused", "[Faults]\nFault1=7,1,0x852C\n", {}, 0, L"Get Image Status Failed!",
     TWCC_OPERATIONERROR, false},
    {"tone tables refused", "[Faults]\nFault1=4,1,0x8527\n", {}, str::kScannerNotReady, nullptr,
     TWCC_OPERATIONERROR, false},
    {"tone tables jammed", "[Faults]\nFault1=4,1,0x8217\n", {}, str::kPaperJam, nullptr, TWCC_OPERATIONERROR,
     false},
    {"parameters refused", "[Faults]\nFault1=5,1,0x852C\n", {}, str::kScannerNotReady, nullptr,
     TWCC_OPERATIONERROR, false},
    {"parameters cover open", "[Faults]\nFault1=5,1,0x8414\n", {}, str::kCoverOpen, nullptr, TWCC_OPERATIONERROR,
     false},
    {"no lines", "[Faults]\nLines=0\n", {}, str::kScannerNotReady, nullptr, TWCC_OPERATIONERROR, false},
    {"no bytes", "[Faults]\nBytesPerLine=0\n", {}, str::kScannerNotReady, nullptr, TWCC_OPERATIONERROR, false},
    {"colour line of two bytes", "[Faults]\nBytesPerLine=2\n", {kModeColour, 300, {0, 0, 1200, 600}},
     str::kScannerNotReady, nullptr, TWCC_OPERATIONERROR, false},
    {"line too long", "[Faults]\nBytesPerLine=65535\n", {kModeGrey, 900, {0, 0, 1200, 600}},
     str::kInsufficientMemory, nullptr, TWCC_LOWMEMORY, false},
    {"frame below one line", "", {kModeGrey, 300, {0, 0, 1200, 3}}, str::kScanAreaTooSmall, nullptr, TWCC_BADVALUE,
     true},
    {"frame below one byte of line art", "", {kModeLineArt, 75, {0, 0, 100, 1200}}, str::kScanAreaTooSmall, nullptr,
     TWCC_BADVALUE, true},
    {"empty frame", "", {kModeGrey, 300, {600, 0, 600, 1200}}, str::kBadScanArea, nullptr, TWCC_BADVALUE, true},
};

class PlanningFailures : public AcquireBench, public ::testing::WithParamInterface<PlanningFailure> {};

// A failed plan shows exactly one box, so an inner step and its caller must not both report. The
// host is not told of an image, and the window accepts commands again.
TEST_P(PlanningFailures, SayWhyAndLeaveTheConditionThatSaysIt) {
    const PlanningFailure& f = GetParam();
    Configure(f.faults);
    EXPECT_EQ(Plan(f.request), 0);
    const std::wstring text = f.shownId != 0 ? LoadText(f.shownId) : std::wstring(f.shownText);
    // An assertion rather than an expectation, because the next line takes the first box.
    ASSERT_EQ(boxes.boxes().size(), 1u) << f.name;
    EXPECT_NE(boxes.boxes()[0].text.find(text), std::wstring::npos) << f.name;
    EXPECT_EQ(g_session.returnCode, TWRC_FAILURE) << f.name;
    EXPECT_EQ(g_session.conditionCode, f.condition) << f.name;
    EXPECT_FALSE(ToldHost()) << f.name;
    EXPECT_EQ(g_window.commandsEnabled, 1u) << f.name;
    // A frame that can be refused by arithmetic must be refused before the first command.
    if (f.scannerUntouched) EXPECT_TRUE(sim.Commands().empty()) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanningFailures, ::testing::ValuesIn(kPlanningFailures), acqbench::CaseName());

// The whole exchange is one question and one stop; no window may be set on a scanner that is not
// ready.
TEST_F(AcquireBench, NotReadyScannerIsStoppedAndNothingIsSet) {
    Configure("[Faults]\nFault1=0,1,255\n");
    EXPECT_EQ(Plan({}), 0);
    EXPECT_EQ(sim.Commands(), (std::vector<uint32_t>{sim::kCmdTestUnitReady, sim::kCmdStop}));
    EXPECT_TRUE(Shown(boxes, str::kScannerNotReady));
}

// Answers the temporary-drive box when it opens: cancels it, or types a directory and confirms.
struct DriveBoxAnswer {
    // Static, because the hook procedure is a plain callback without a pointer to the object. So
    // one answer can be in use at a time, and the constructor sets the values anew.
    static inline std::string typed;
    static inline bool confirm = false;
    static inline int opened = 0;
    static inline HHOOK hook = nullptr;
    // Runs on the thread's window events. The box is recognised by having both control 7 and
    // control 8, so other windows that are activated pass through untouched.
    static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
        if (code == HCBT_ACTIVATE) {
            HWND dlg = reinterpret_cast<HWND>(wp);
            if (GetDlgItem(dlg, 7) != nullptr && GetDlgItem(dlg, 8) != nullptr) {
                ++opened;
                if (confirm) {
                    // The text is set at once, but the commands are posted: the box is still being
                    // activated inside this call, and its own message loop takes them afterwards,
                    // first the change of the text, then the confirmation.
                    SetDlgItemTextA(dlg, 7, typed.c_str());
                    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(7, EN_CHANGE), 0);
                    PostMessageW(dlg, WM_COMMAND, 8, 0);
                } else {
                    PostMessageW(dlg, WM_COMMAND, 9, 0);
                }
            }
        }
        return CallNextHookEx(hook, code, wp, lp);
    }
    // Fills the statics before installing the hook, which may run as soon as it exists. It is
    // limited to the current thread, where the planning opens its box.
    DriveBoxAnswer(bool ok, std::string dir) {
        typed = std::move(dir);
        confirm = ok;
        opened = 0;
        hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
    }
    // The hook must go with the object, or later boxes in other tests would be answered as well.
    ~DriveBoxAnswer() { UnhookWindowsHookEx(hook); }
};

// Uses the same two functions as the disk check, so the tests below pin the comparison to the byte
// and stay valid if the estimate changes; they do not check the estimate itself.
uint64_t NeedOf(const ScanFrame& f, uint16_t res, uint16_t mode) {
    return DiskNeedBytes(kFileFormatTiff, EstimateImageBytes(f, res, mode));
}

// Free space equal to the need is enough. The answer is installed although no box should open: if
// one did, it would be cancelled and counted instead of leaving the test waiting.
TEST_F(AcquireBench, ExactlyTheNeededFreeSpacePasses) {
    const ScanRequest r{};
    SetFreeSpaceOverride(NeedOf(r.frame, r.res, r.mode));
    DriveBoxAnswer answer(false, "");
    EXPECT_EQ(Plan(r), 1);
    EXPECT_EQ(DriveBoxAnswer::opened, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// The other side of the limit: one byte short opens the box once. After the cancel the plan fails,
// but the window remains locked and waiting for a drive, with nothing sent to the scanner.
TEST_F(AcquireBench, OneByteLessOpensTheDriveBoxAndCancelLeavesTheWindowWaiting) {
    const ScanRequest r{};
    const uint64_t need = NeedOf(r.frame, r.res, r.mode);
    SetFreeSpaceOverride(need - 1);
    DriveBoxAnswer answer(false, "");
    EXPECT_EQ(Plan(r), 0);
    EXPECT_EQ(DriveBoxAnswer::opened, 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(LoadText(str::kDiskRequires)), std::wstring::npos);
    EXPECT_EQ(g_window.previewLock, 1u);
    EXPECT_EQ(g_waitingForDrive, 1u);
    EXPECT_STREQ(g_defaultFileSetup.FileName, "C:\\windows\\temp\\ORBALUX.TMP") << "the old name is put back";
    EXPECT_TRUE(sim.Commands().empty()) << "nothing is sent to the scanner";
    EXPECT_FALSE(ToldHost());
}

// The measurement before the box must find too little and the one after it enough, though both go
// through the same override. A second hook changes the value at the moment the box opens.
TEST_F(AcquireBench, ADriveWithRoomMovesTheTemporaryFileAndTheScanGoesOn) {
    const ScanRequest r{};
    // Too little on the old drive, plenty once the user has named another place.
    SetFreeSpaceOverride(NeedOf(r.frame, r.res, r.mode) - 1);
    DriveBoxAnswer answer(true, "D:\\SPACE\\");
    // The box measures again after OK; the seam answers for every drive alike, so let it
    // answer "enough" from the box on.
    struct Later {
        static LRESULT CALLBACK Enough(int code, WPARAM wp, LPARAM lp) {
            // 1ull << 40 is one terabyte, well over the need of a one-inch grey scan.
            if (code == HCBT_ACTIVATE) SetFreeSpaceOverride(1ull << 40);
            return CallNextHookEx(nullptr, code, wp, lp);
        }
    };
    // Installed after the answer's hook and therefore called before it, so the space is already
    // sufficient when the answer is posted.
    HHOOK enough = SetWindowsHookExW(WH_CBT, Later::Enough, nullptr, GetCurrentThreadId());
    EXPECT_EQ(Plan(r), 1);
    // Taken off before the answer's own hook, which goes at the end of the scope.
    UnhookWindowsHookEx(enough);
    EXPECT_EQ(DriveBoxAnswer::opened, 1);
    // The typed directory replaces the old one, and the file's name is kept.
    EXPECT_STREQ(g_defaultFileSetup.FileName, "D:\\SPACE\\ORBALUX.TMP");
    EXPECT_EQ(g_tempDriveConfirmed, 1);
    EXPECT_TRUE(ToldHost());
}

// A drive that cannot be measured is not the same as a full one: it is reported as a write error
// and planning ends before the first command.
TEST_F(AcquireBench, UnreadableFreeSpaceIsAWriteError) {
    SetFreeSpaceOverride(kFreeSpaceUnreadable);
    EXPECT_EQ(Plan({}), 0);
    EXPECT_TRUE(Shown(boxes, str::kWriteDiskError));
    EXPECT_TRUE(sim.Commands().empty());
}

TEST_F(AcquireBench, MoreThanFourGigabytesFreeIsNotReadAsLittle) {
    SetFreeSpaceOverride((5ull << 30) + 12);
    EXPECT_EQ(Plan({}), 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A null setting or language stands for a key that is not in the profile.
struct PacingCase {
    const char* name;
    const wchar_t* scanSetting;
    const wchar_t* language;
    uint16_t mode;
    uint16_t res;
    uint32_t pacing;
    uint8_t speedBits;
};

// The first row is the one that is paced. Each row after it changes a single thing, the scan
// setting, the language, the mode or the resolution, and that alone must switch pacing off.
const PacingCase kPacing[] = {
    {"grey 300 paced", nullptr, nullptr, kModeGrey, 300, 1, 1},
    {"NMLSPD", L"NMLSPD", nullptr, kModeGrey, 300, 0, 0},
    {"English edition", nullptr, L"english", kModeGrey, 300, 0, 0},
    {"colour never", nullptr, nullptr, kModeColour, 300, 0, 0},
    {"grey 600 never", nullptr, nullptr, kModeGrey, 600, 0, 0},
};

class Pacing : public AcquireBench, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(Pacing, FollowsTheProfileAndTheMode) {
    const PacingCase& c = GetParam();
    bench::SetProfile(L"ORBALUXINFO", L"SCANSETTING", c.scanSetting);
    bench::SetProfile(L"ORBALUXINFO", L"DSLANGUAGE", c.language);
    // Set to 1 on purpose, so that the rows expecting 0 show that planning clears the value and
    // does not merely leave it alone.
    g_plan.pacing = 1;  // what an earlier scan left
    ASSERT_EQ(Plan({c.mode, c.res, {0, 0, 1200, 600}}), 1);
    EXPECT_EQ(g_plan.pacing, c.pacing) << c.name;
    // The low four bits of the velocity must agree with the pacing, 1 when paced and 0 otherwise.
    EXPECT_EQ(GetVelocity() & 0x0F, c.speedBits) << c.name;
    // Period and wait are compared for a paced plan alone; for the others the test makes no demand
    // on them.
    if (c.pacing) {
        EXPECT_EQ(g_plan.pacingPeriod, 6);
        EXPECT_EQ(g_plan.pacingWaitMs, 11u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pacing, ::testing::ValuesIn(kPacing), acqbench::CaseName());

// Widened from 600 to 900 dpi, 65535 bytes would become about 98302, more than 16 bits can hold.
// Cut to 16 bits that would be 32766, a plausible length that leads to buffers too small for the
// line, so the plan has to be refused.
TEST_F(AcquireBench, OversizedProductsAreRefusedInsteadOfWrapping) {
    // The scanner answers more bytes per line than any 16-bit line length holds.
    Configure("[Faults]\nBytesPerLine=65535\n");
    EXPECT_EQ(Plan({kModeGrey, 900, {0, 0, 1200, 600}}), 0);
    EXPECT_TRUE(Shown(boxes, str::kInsufficientMemory));
    EXPECT_FALSE(ToldHost());
}

TEST_F(AcquireBench, AReplyOfNoLinesOrNoBytesEndsThePlanning) {
    for (const char* fault : {"[Faults]\nLines=0\n", "[Faults]\nBytesPerLine=0\n"}) {
        Configure(fault);
        // ToldHost looks through the recorded calls, so a notice from before this pass must not
        // count for it.
        bench::ClearDsmCalls();
        EXPECT_EQ(Plan({}), 0) << fault;
        EXPECT_FALSE(ToldHost()) << fault;
        EXPECT_EQ(g_window.commandsEnabled, 1u) << fault;
    }
    // Two bytes are not zero, yet they hold no complete colour pixel of three bytes.
    Configure("[Faults]\nBytesPerLine=2\n");
    EXPECT_EQ(Plan({kModeColour, 300, {0, 0, 1200, 600}}), 0);
}

// A bed-wide colour line at 600 dpi is 5100 pixels or 15300 bytes, and a delayed colour needs
// lines held back until the others arrive. With delays as large as 200 and 255 that area would not
// do, and this has to show during planning, before the first read.
TEST_F(AcquireBench, DelaysBeyondTheHoldingAreaAreRefusedBeforeScanning) {
    Configure("BaseLineRate=1200\nDelays=0,200,255\n");
    EXPECT_EQ(Plan({kModeColour, 600, {0, 0, 10200, 600}}), 0);
    EXPECT_TRUE(Shown(boxes, str::kInsufficientMemory));
    EXPECT_EQ(sim.Count(sim::kCmdRead), 0u);
}

// Takes the way a real host takes, through DsEntry, instead of the bench's Plan. With ShowUI 0 the
// enabling call plans the scan at once, so on its return the host has been told, the state is
// kState600, and the image information can be asked for.
TEST_F(AcquireBench, AHostWithoutUserInterfaceGetsTheImageReadyAndItsInformation) {
    TW_IDENTITY h = bench::HostIdentity(21, "Headless Host");
    g_session.state = kState400;
    g_session.appIdentity = h;
    g_caps.pixelTypeIndex = 1;  // grey
    g_caps.resolutionIndex = 4;  // 300 dpi
    g_caps.xferMechIndex = 2;
    // Left, top, right and bottom in inches, each a whole part and a fraction: one square inch,
    // which at 300 dpi gives the 300 lines checked at the end.
    g_currentLayout.Frame = TW_FRAME{{1, 0}, {1, 0}, {2, 0}, {2, 0}};
    // Zeroed so that a value above 0 afterwards must come from this planning.
    g_window.imageBytes = 0;
    TW_USERINTERFACE ui{};
    ui.ShowUI = 0;
    ASSERT_EQ(DsEntry(&h, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_TRUE(ToldHost());
    EXPECT_EQ(g_session.state, kState600);
    EXPECT_GT(g_window.imageBytes, 0u) << "the estimate is made without the window too";
    TW_IMAGEINFO info{};
    ASSERT_EQ(DsEntry(&h, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, g_plan.pixelsPerLine);
    EXPECT_EQ(info.ImageLength, static_cast<TW_INT32>(g_plan.imageLength));
    EXPECT_EQ(info.XResolution.Whole, 300);
    EXPECT_EQ(info.PixelType, TWPT_GRAY);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(g_plan.scannerLines, 300u);
}

// The layout a host reads back after a SET beyond the bed is the window the scanner is given.
TEST_F(AcquireBench, TheLayoutReadBackIsTheFrameTheScannerIsGiven) {
    // The frame asked for starts an inch left of the bed and ends far beyond it. It is accepted
    // with a changed value, which TWRC_CHECKSTATUS says, and what MSG_GET returns then has to
    // agree with the window that is sent.
    TW_IDENTITY h = bench::HostIdentity(21, "Headless Host");
    g_session.state = kState400;
    g_session.appIdentity = h;
    g_caps.pixelTypeIndex = 1;
    g_caps.resolutionIndex = 0;  // 75 dpi
    g_caps.xferMechIndex = 2;
    TW_IMAGELAYOUT asked{{{-1, 0}, {13, 0}, {30000, 0}, {30000, 0}}, 1, 1, 1};
    ASSERT_EQ(DsEntry(&h, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &asked), TWRC_CHECKSTATUS);
    TW_IMAGELAYOUT got{};
    ASSERT_EQ(DsEntry(&h, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &got), TWRC_SUCCESS);
    // Clipped to left 0, top 13, right 8.5 and bottom 14 inches; the fraction counts 65536ths, so
    // 0x8000 is one half.
    const TW_FRAME expected{{0, 0}, {13, 0}, {8, 0x8000}, {14, 0}};
    EXPECT_EQ(std::memcmp(&got.Frame, &expected, sizeof expected), 0);
    TW_USERINTERFACE ui{};
    ui.ShowUI = 0;
    ASSERT_EQ(DsEntry(&h, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_TRUE(ToldHost());
    const Block& w = g_blocks.setWindow;
    // Window positions are in 1/1200 inch, so 13 inches are 15600 and 14 inches 16800.
    EXPECT_EQ(w.u16(cmd::set_window::kTop), 13 * 1200);
    EXPECT_EQ(w.u16(cmd::set_window::kBottom), 14 * 1200);
    EXPECT_EQ(w.u16(cmd::set_window::kLeft), 0);
    // The width test trims a wide window by a few units from the right.
    EXPECT_LE(w.u16(cmd::set_window::kRight), 10200);
    EXPECT_GE(w.u16(cmd::set_window::kRight), 10200 - 8);
}

// A host without user interface gets the planning's own condition, and is asked to close.
struct HeadlessFailure {
    const char* name;
    const char* faults;
    TW_FRAME layout;
    uint16_t shownId;
    uint16_t condition;
};

// The conditions have to be the same ones the planning gives with its window. In the last row 66 /
// 65536 is about 0.001 inch, little more than one unit of 1/1200 inch, while a line at 300 dpi
// needs four.
const HeadlessFailure kHeadlessFailures[] = {
    {"paper jam", "[Faults]\nFault1=1,1,0x8217\n", {{1, 0}, {1, 0}, {2, 0}, {2, 0}}, str::kPaperJam,
     TWCC_OPERATIONERROR},
    {"cover open", "[Faults]\nFault1=1,1,0x8414\n", {{1, 0}, {1, 0}, {2, 0}, {2, 0}}, str::kCoverOpen,
     TWCC_OPERATIONERROR},
    // The first test unit ready is the readiness poll, the second the planning's own.
    {"not ready", "[Faults]\nFault1=0,2,255\n", {{1, 0}, {1, 0}, {2, 0}, {2, 0}}, str::kScannerNotReady,
     TWCC_OPERATIONERROR},
    {"tone tables refused", "[Faults]\nFault1=4,1,0x8527\n", {{1, 0}, {1, 0}, {2, 0}, {2, 0}},
     str::kScannerNotReady, TWCC_OPERATIONERROR},
    {"frame of a thousandth inch", "", {{0, 0}, {0, 0}, {0, 66}, {0, 66}}, str::kScanAreaTooSmall, TWCC_BADVALUE},
};

class HeadlessFailures : public AcquireBench, public ::testing::WithParamInterface<HeadlessFailure> {};

// A failed enabling must leave the source where it was, in kState400, so that the host may try
// again. The box is shown even without the source's window, and the last call to the source
// manager asks the host to close.
TEST_P(HeadlessFailures, AnswerTheConditionOfTheirCause) {
    const HeadlessFailure& f = GetParam();
    Configure(f.faults);
    TW_IDENTITY h = bench::HostIdentity(21, "Headless Host");
    g_session.state = kState400;
    g_session.appIdentity = h;
    g_caps.pixelTypeIndex = 1;
    g_caps.resolutionIndex = 4;
    g_caps.xferMechIndex = 2;
    g_currentLayout.Frame = f.layout;
    TW_USERINTERFACE ui{};
    ui.ShowUI = 0;
    EXPECT_EQ(DsEntry(&h, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE) << f.name;
    EXPECT_EQ(g_session.conditionCode, f.condition) << f.name;
    EXPECT_TRUE(Shown(boxes, f.shownId)) << f.name;
    EXPECT_EQ(g_session.state, kState400) << f.name;
    EXPECT_FALSE(ToldHost()) << f.name;
    const auto calls = bench::DsmCalls();
    // Taking the last element of an empty list is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(calls.empty()) << f.name;
    EXPECT_EQ(calls.back().msg, MSG_CLOSEDSREQ) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessFailures, ::testing::ValuesIn(kHeadlessFailures), acqbench::CaseName());

// PLC01 names the profile section from which the companion scan takes its values. The section is
// emptied first, so the test sees the built-in values: 78 / 36 inch is 78 x 1200 / 36 = 2600
// units, and 81 / 36 inch is 2700.
TEST_F(AcquireBench, CompanionScanPlansFromTheProfileSection) {
    bench::SetProfile(L"ORBALUXINFO", L"PLC01", L"AcqTestModel");
    // A null key removes the whole section, including keys left by another test.
    bench::SetProfile(L"AcqTestModel", nullptr, nullptr);
    ApplySettingsStartValues();
    g_caps.xferMechIndex = 2;
    g_scanner.frameWidthValue = 1000;
    EXPECT_EQ(StartCompanionScan(nullptr), 1);
    EXPECT_TRUE(ToldHost());
    // A section without keys: "ScanMode" 1011 is the companion's colour, 400 dpi, and the
    // frame 78, 81, 150, 145 in 1/36 inch.
    EXPECT_EQ(g_settings.scanMode, kModeColour);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kResolution), 400);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kLeft), 2600);
    EXPECT_EQ(g_blocks.setWindow.u16(cmd::set_window::kTop), 2700);
    EXPECT_EQ(g_settings.dpiScale, 0);
    // Removes the reference to the test's section again, so that other tests do not find it in the
    // profile.
    bench::SetProfile(L"ORBALUXINFO", L"PLC01", nullptr);
}

// The built-in frame is 150 - 78 = 72 thirty-sixths, two inches, so 9600 dpi means 19200 pixels or
// 57600 bytes per colour line. The refusal must come before the scanner is asked whether it is
// ready.
TEST_F(AcquireBench, CompanionScanRefusesAFrameTooWideForItsLines) {
    bench::SetProfile(L"ORBALUXINFO", L"PLC01", L"AcqTestModel");
    bench::SetProfile(L"AcqTestModel", nullptr, nullptr);
    bench::SetProfile(L"AcqTestModel", L"ScanRes", L"9600");  // 2 inches of colour at 9600 dpi
    ApplySettingsStartValues();
    g_caps.xferMechIndex = 2;
    EXPECT_EQ(StartCompanionScan(nullptr), 0);
    EXPECT_TRUE(Shown(boxes, str::kInsufficientMemory));
    // Only the error path's stop reaches the scanner: it is never set up.
    EXPECT_EQ(sim.Count(sim::kCmdTestUnitReady), 0u);
    EXPECT_EQ(sim.Count(sim::kCmdSetWindow), 0u);
    EXPECT_FALSE(ToldHost());
    // Deletes the section as a whole, so that the 9600 dpi does not reach another companion scan.
    bench::SetProfile(L"AcqTestModel", nullptr, nullptr);
    bench::SetProfile(L"ORBALUXINFO", L"PLC01", nullptr);
}

}  // namespace
