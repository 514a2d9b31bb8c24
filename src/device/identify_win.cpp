// Identification at open, the feeder and the transparency unit, and the lamp warm-up.
#include <windows.h>

#include <cstring>
#include <string>

#include "device/identify.h"
#include "device/identify_rules.h"
#include "device/io_driver.h"
#include "device/polling.h"
#include "imaging/tone_tables.h"
#include "shared/capability_state.h"
#include "shared/clock.h"
#include "shared/command_blocks.h"
#include "shared/host_name.h"
#include "shared/message_box.h"
#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/transfer_setup.h"

// Asks the scanner what it is and spreads the answer over the session. IdentifyScanner obtains the
// scanner handle, sends a test unit ready and, on a good status, copies the reply's facts into
// g_inquiry, g_settings, g_scanner and the source identity. HasTransparencyUnit and
// HasDocumentFeeder later answer from the stored copy, whereas FeederHasPaper sends the command
// again, because paper comes and goes.
ScannerIdentity g_scanner;

namespace {

InquiryFacts g_inquiry{};  // the last good test unit ready reply

uint16_t SendTestUnitReady() { return SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady); }
}  // namespace

void SelectFeeder(bool selected) {
    if (selected) {
        g_settings.filterMode = 2;  // flip: the feeder delivers the page upside down
        g_settings.feederSelected = 1;
        SetScanSource(3);
    } else {
        g_settings.feederSelected = 0;
        SetScanSource(0);
    }
}

int IdentifyScanner(uint16_t& messageId) {
    messageId = 0;
    ResetToneTables();
    g_scanner.scannerHandle = CheckScannerAddress();
    Block& tur = g_blocks.testUnitReady;
    // Clears the shared block's data area, so that facts of an earlier reply cannot pass for this
    // one's.
    std::memset(tur.data() + cmd::test_unit_ready::kDataArea, 0, cmd::test_unit_ready::kDataBytes);
    const uint16_t status = SendTestUnitReady();
    if (status != kStatusGood) {
        MarkIdentityNotFound(g_session.sourceIdentity);
        // Only the not-ready status gets its own message; any other failure, a missing driver
        // included, is reported as not found.
        messageId = status == kStatusNotReady ? str::kScannerNotReady : str::kScannerNotFound;
        return 0;
    }
    const InquiryFacts facts = ReadInquiry(tur);
    g_inquiry = facts;
    g_settings.transparencyUnitPresent = facts.transparencyUnit;
    if (facts.feeder) {
        g_settings.feederPresent = 1;
        // Paper is judged from a second reply; if that send fails, the feeder counts as present
        // but is not selected, and identification still succeeds.
        const bool paper = SendTestUnitReady() == kStatusGood && ReadInquiry(tur).feederPaper;
        SelectFeeder(paper);
    } else {
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
    }
    g_scanner.bedType = 0;
    std::memcpy(g_scanner.modelWords, facts.modelWords, sizeof g_scanner.modelWords);
    std::memcpy(g_scanner.firmwareRevision, facts.firmware, sizeof g_scanner.firmwareRevision);
    RefreshModelData();
    MarkIdentityFound(g_session.sourceIdentity, facts);
    WriteFirmwareRevision(facts.firmware);
    return 1;
}

void RefreshModelData() { g_scanner.modelCode = kModelCode; }

// False until a first identification succeeds, since g_inquiry starts zeroed.
bool HasTransparencyUnit() { return g_inquiry.transparencyUnit != 0; }
bool HasDocumentFeeder() { return g_inquiry.feeder != 0; }

bool FeederHasPaper() {
    // The data area of a failed reply is not the scanner's word on the feeder.
    if (SendTestUnitReady() != kStatusGood) return false;
    return ReadInquiry(g_blocks.testUnitReady).feederPaper != 0;
}

void WarmUp() {
    g_blocks.lamp.setU8(cmd::lamp::kZero, 0);
    SendCommand(g_blocks.lamp.data(), cmd::kLamp);
    // The wait runs whatever status the lamp command returned.
    BusyWait(ReadWarmUpTicks());
}
