// The standard capability path's rules on the session's records: what a host's SET changes or
// refuses, by session state, feeder and host, and what the current values report.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/capability_negotiation.h"
#include "shared/capability_state.h"
#include "shared/scan_plan.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"

namespace {

// The defaults describe an open source without a feeder and a host with no special handling.
// Members are filled in order, so `{kState500}` changes only the state, while naming a host means
// spelling out the state and the feeder first.
struct Start {
    uint16_t state = kState400;
    bool feeder = false;
    const char* host = "Generic Host";
};

// Rebuilds the global records before each case, since SETs write to globals and one case would
// otherwise leak into the next. The host name is copied one byte short of its field, so the copy
// never touches the last byte of the fresh session. The feeder flags come after
// `ApplySettingsStartValues` so that the case's choice is what stands.
void Prepare(const Start& s) {
    g_session = DataSourceSession{};
    g_session.state = s.state;
    std::strncpy(g_session.appIdentity.ProductName, s.host, sizeof g_session.appIdentity.ProductName - 1);
    ApplySettingsStartValues();
    g_settings.feederPresent = s.feeder ? 1 : 0;
    g_settings.feederSelected = 0;
    // This restores only the table indexes; brightness, contrast and auto feed are not among them.
    ResetCapabilityIndexes();
    g_plan = ScanPlan{};
    Succeed();
}

// Applies one SET and gives the condition code (0 when it was not refused).
uint16_t Set(TW_UINT16 cap, uint32_t value, TW_UINT16 itemType = TWTY_UINT16) {
    // Success is recorded first, so a refusal found afterwards can only come from this SET and not
    // from an earlier call.
    Succeed();
    g_session.conditionCode = TWCC_SUCCESS;
    SetCapabilityValue(cap, SetValue{itemType, value});
    // Only TWRC_FAILURE counts as refused. A SET answered with TWRC_CHECKSTATUS also gives 0 here,
    // so a test that cares about the difference must look at `g_session.returnCode` itself.
    return g_session.returnCode == TWRC_FAILURE ? g_session.conditionCode : 0;
}

// Calls `Succeed` first and so wipes the return code of a preceding SET; check that code before
// calling this. A capability without a value fails the test but still returns a recognisable
// number, so the remaining cases run on without reading an empty optional.
uint32_t Current(TW_UINT16 cap, bool feederPaper = false) {
    Succeed();
    const auto v = CurrentCapabilityValue(cap, feederPaper);
    EXPECT_TRUE(v.has_value()) << "capability " << cap;
    return v ? v->item : 0xDEADBEEF;
}

// Marks a case that expects the value read before the SET. It must differ from every real
// expectation in the table; the transfer count's 0xFFFF is a different number.
constexpr uint32_t kUnchanged = 0xFFFFFFFF;

TEST(CapabilityRules, SetsChangeTheirValueOrAreRefusedWithoutChange) {
    struct Case {
        const char* what;
        Start start;
        TW_UINT16 cap;
        uint32_t value;
        uint16_t condition;  // 0: accepted
        // This can differ from `cap` to show a shared effect: setting ICAP_XRESOLUTION to 150 is
        // read back through ICAP_YRESOLUTION, so both directions follow one value.
        TW_UINT16 readBack;  // capability whose current value shows the effect
        uint32_t expected;  // kUnchanged: what it was before the SET
        TW_UINT16 itemType = TWTY_UINT16;
    };
    // For brightness, 0x101F4 cut to 16 bits would be 0x01F4, an acceptable 500, so its refusal
    // proves that the range is checked on the full carried value. The limit case carries -1000 as
    // 0xFC18, the whole part in the low half of a FIX32 with a zero fraction, and reads back as
    // the same 16 bits.
    const Case cases[] = {
        {"pixel type grey", {}, ICAP_PIXELTYPE, TWPT_GRAY, 0, ICAP_PIXELTYPE, TWPT_GRAY},
        {"unlisted pixel type", {}, ICAP_PIXELTYPE, 5, TWCC_BADVALUE, ICAP_PIXELTYPE, kUnchanged},
        {"resolution 150", {}, ICAP_XRESOLUTION, 150, 0, ICAP_YRESOLUTION, 150},
        {"unlisted resolution", {}, ICAP_XRESOLUTION, 1234, TWCC_BADVALUE, ICAP_XRESOLUTION, kUnchanged},
        {"units inches", {}, ICAP_UNITS, TWUN_INCHES, 0, ICAP_UNITS, TWUN_INCHES},
        {"units centimetres", {}, ICAP_UNITS, TWUN_CENTIMETERS, TWCC_BADVALUE, ICAP_UNITS, kUnchanged},
        {"memory transfer", {}, ICAP_XFERMECH, TWSX_MEMORY, 0, ICAP_XFERMECH, TWSX_MEMORY},
        {"this host is held to memory", {kState400, false, "iPhoto Plus 4"}, ICAP_XFERMECH, TWSX_NATIVE,
         TWCC_BADVALUE, ICAP_XFERMECH, TWSX_MEMORY},
        {"brightness at the limit", {}, ICAP_BRIGHTNESS, static_cast<uint16_t>(-1000), 0, ICAP_BRIGHTNESS,
         static_cast<uint16_t>(-1000), TWTY_FIX32},
        {"brightness cut from a wider value", {}, ICAP_BRIGHTNESS, 0x101F4, TWCC_BADVALUE, ICAP_BRIGHTNESS,
         kUnchanged, TWTY_UINT32},
        {"brightness past the limit", {}, ICAP_BRIGHTNESS, 1001, TWCC_BADVALUE, ICAP_BRIGHTNESS, kUnchanged},
        {"fixed compression, same value", {}, ICAP_COMPRESSION, 0, 0, ICAP_COMPRESSION, 0},
        {"fixed compression, other value", {}, ICAP_COMPRESSION, 1, TWCC_BADVALUE, ICAP_COMPRESSION, 0},
        {"feeder on without a feeder", {}, CAP_FEEDERENABLED, 1, TWCC_BADCAP, CAP_FEEDERENABLED, 0},
        {"feeder on when open", {kState400, true}, CAP_FEEDERENABLED, 1, 0, CAP_FEEDERENABLED, 1},
        {"feeder on once enabled", {kState500, true}, CAP_FEEDERENABLED, 1, TWCC_SEQERROR, CAP_FEEDERENABLED, 1},
        {"feeder loaded is read-only", {kState400, true}, CAP_FEEDERLOADED, 1, TWCC_BADVALUE, CAP_XFERCOUNT,
         0xFFFF},
        {"unknown capability", {}, 0x7777, 1, TWCC_BADCAP, ICAP_PIXELTYPE, kUnchanged},
    };
    for (const Case& c : cases) {
        Prepare(c.start);
        // The feeder cases compare with fixed numbers instead of an earlier reading: 0 without a
        // feeder, and 1 for the case in kState500 even though its SET is refused with
        // TWCC_SEQERROR.
        const uint32_t before = c.readBack == CAP_FEEDERENABLED ? 0 : Current(c.readBack);
        EXPECT_EQ(Set(c.cap, c.value, c.itemType), c.condition) << c.what;
        if (c.condition != 0 && c.readBack != CAP_FEEDERENABLED) {
            EXPECT_EQ(Current(c.readBack), before) << c.what << ": a refused SET changes nothing";
        }
        EXPECT_EQ(Current(c.readBack), c.expected == kUnchanged ? before : c.expected) << c.what;
    }
}

TEST(CapabilityRules, OnlyChunkyIsTakenAndOnlyBeforeAnImageIsPlanned) {
    struct Case {
        uint16_t state;
        uint32_t value;
        uint16_t condition;
    };
    // The value 0 is accepted in kState400 and kState500 but refused in the other three states, so
    // there the state alone decides. The value 1 in kState400 fails for the value itself.
    const Case cases[] = {
        {kState400, 0, 0},           {kState500, 0, 0},           {kState400, 1, TWCC_BADVALUE},
        {kState600, 0, TWCC_SEQERROR}, {kState700, 0, TWCC_SEQERROR}, {kState300, 0, TWCC_SEQERROR},
    };
    for (const Case& c : cases) {
        Prepare({c.state});
        EXPECT_EQ(Set(ICAP_PLANARCHUNKY, c.value), c.condition) << c.state << " " << c.value;
        // Checked after accepted and refused SETs alike: taking chunky must not write to the plan
        // that `Prepare` cleared.
        EXPECT_EQ(g_plan.spoolWholeImage, 0u) << "the filter chooses the spool at every plan";
    }
}

TEST(CapabilityRules, FeederLoadedIsAskedOnlyWhenItCanBeAnswered) {
    struct Case {
        Start start;
        uint16_t refusal;
    };
    // The first two rows each break one condition only: a feeder is present but the state is too
    // early, then the state is right but there is no feeder. That ties each condition code to its
    // cause.
    const Case cases[] = {
        {{kState300, true}, TWCC_SEQERROR},
        {{kState400, false}, TWCC_BADCAP},
        {{kState400, true}, 0},
        {{kState600, true}, 0},
    };
    for (const Case& c : cases) {
        Prepare(c.start);
        EXPECT_EQ(FeederLoadedRefusal(), c.refusal) << c.start.state;
        // The refusal rule and the value query must agree, so both are called for each start. The
        // `true` stands for paper in the feeder and has to come back as item 1; a refused query
        // must leave `feederLoadedAsked` at 0.
        const auto answer = CurrentCapabilityValue(CAP_FEEDERLOADED, true);
        EXPECT_EQ(answer.has_value(), c.refusal == 0) << c.start.state;
        if (answer) {
            EXPECT_EQ(answer->itemType, TWTY_BOOL);
            EXPECT_EQ(answer->item, 1u);
            EXPECT_EQ(g_session.feederLoadedAsked, 1u) << "the answer is remembered for the feeder step";
        } else {
            EXPECT_EQ(g_session.conditionCode, c.refusal);
            EXPECT_EQ(g_session.feederLoadedAsked, 0u);
        }
    }
}

// What a SET answers when the source cannot take the value as asked: CHECKSTATUS when it took
// another (the host reads it back), the value it did take, and nothing recorded that would
// pretend otherwise.
TEST(CapabilityRules, ValuesTakenOtherThanAskedAreAnsweredWithCheckStatus) {
    struct Case {
        const char* what;
        Start start;
        TW_UINT16 cap;
        uint32_t value;
        TW_UINT16 itemType;
        TW_UINT16 rc;
        uint32_t current;
    };
    // A FIX32 keeps its whole part in the low half: 0x0001012C is 300 and 1/65536, so 300 is
    // taken, and 0xC0000005 is 5.75, taken as 5. A transfer count of 0xFFFFFFFF is -1 as INT16 and
    // matches the 0xFFFF in force, hence plain success. For the host held to memory, asking for
    // file transfer gets memory with CHECKSTATUS, whereas asking for native is refused outright.
    const Case cases[] = {
        {"a count of images", {}, CAP_XFERCOUNT, 3, TWTY_INT16, TWRC_CHECKSTATUS, 0xFFFF},
        {"as many as there are", {}, CAP_XFERCOUNT, 0xFFFFFFFF, TWTY_INT16, TWRC_SUCCESS, 0xFFFF},
        {"palette", {}, ICAP_PIXELTYPE, TWPT_PALETTE, TWTY_UINT16, TWRC_CHECKSTATUS, TWPT_GRAY},
        {"a resolution with a fraction", {}, ICAP_XRESOLUTION, 0x0001012C, TWTY_FIX32, TWRC_CHECKSTATUS, 300},
        {"a whole resolution", {}, ICAP_XRESOLUTION, 300, TWTY_FIX32, TWRC_SUCCESS, 300},
        {"contrast with a fraction", {}, ICAP_CONTRAST, 0xC0000005, TWTY_FIX32, TWRC_CHECKSTATUS, 5},
        {"held to memory", {kState400, false, "iPhoto Plus 4"}, ICAP_XFERMECH, TWSX_FILE, TWTY_UINT16,
         TWRC_CHECKSTATUS, TWSX_MEMORY},
        {"the same fixed value with a fraction", {}, ICAP_COMPRESSION, 0x80000000, TWTY_FIX32, TWRC_CHECKSTATUS, 0},
    };
    for (const Case& c : cases) {
        Prepare(c.start);
        // `Prepare` does not assign this count directly, so it is noted per case and compared
        // afterwards: asking for 3 images must not alter the pending count.
        const uint16_t pending = g_pendingXfers.Count;
        EXPECT_EQ(Set(c.cap, c.value, c.itemType), 0) << c.what;
        // Both codes have to be checked before `Current` below, which resets them through
        // `Succeed`.
        EXPECT_EQ(g_session.returnCode, c.rc) << c.what;
        EXPECT_EQ(g_session.conditionCode, TWCC_SUCCESS) << c.what;
        EXPECT_EQ(Current(c.cap), c.current) << c.what;
        EXPECT_EQ(g_pendingXfers.Count, pending) << c.what;
    }
}

TEST(CapabilityRules, SetsThatCannotActAreRefused) {
    struct Case {
        const char* what;
        Start start;
        TW_UINT16 cap;
        uint32_t value;
        uint16_t condition;
        // Comes last with a default so that cases without the source's window can omit it. With it
        // set to 1, a pixel type SET in kState500 is refused; with 0, the same SET passes even in
        // kState600.
        uint32_t showUserInterface = 0;
    };
    const Case cases[] = {
        {"before open", {kState300}, ICAP_PIXELTYPE, TWPT_GRAY, TWCC_SEQERROR},
        {"feeder before open", {kState300, true}, CAP_FEEDERENABLED, 1, TWCC_SEQERROR},
        {"PICT files", {}, ICAP_IMAGEFILEFORMAT, TWFF_PICT, TWCC_BADVALUE},
        {"a page size", {}, ICAP_SUPPORTEDSIZES, 3, TWCC_BADVALUE},
        {"planar images", {}, ICAP_PLANARCHUNKY, 1, TWCC_BADVALUE},
        {"pixel type under the window", {kState500}, ICAP_PIXELTYPE, TWPT_GRAY, TWCC_SEQERROR, 1},
        {"brightness under the window", {kState600}, ICAP_BRIGHTNESS, 10, TWCC_SEQERROR, 1},
        {"pixel type of the next page without the window", {kState600}, ICAP_PIXELTYPE, TWPT_GRAY, 0, 0},
    };
    for (const Case& c : cases) {
        Prepare(c.start);
        // Must follow `Prepare`, which replaces the whole session and would clear the flag again.
        g_session.showUserInterface = c.showUserInterface;
        const CapabilityState before = g_caps;
        EXPECT_EQ(Set(c.cap, c.value, c.cap == ICAP_BRIGHTNESS ? TWTY_FIX32 : TWTY_UINT16), c.condition) << c.what;
        // Compares the whole record rather than one value, so a refused SET that disturbs a
        // neighbouring capability is noticed too.
        if (c.condition != 0) EXPECT_EQ(std::memcmp(&g_caps, &before, sizeof before), 0) << c.what;
    }
}

}  // namespace
