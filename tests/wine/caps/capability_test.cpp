// Capability negotiation as a host meets it through the entry point: answers and SETs of
// the standard path, the host rules, the list-answering hosts and hostile containers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquire/scan_plan.h"
#include "protocol/entry.h"
#include "shared/capability_state.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/transfer_setup.h"
#include "support/bench.h"

namespace {

// A container copied out by TakeAnswer, so a test can look at the answer after the block is freed.
// The index, count and items fields are filled for an enumeration and stay zero for a one-value
// answer.
struct Answered {
    TW_UINT16 conType;
    TW_UINT16 itemType;
    uint32_t item;  // one-value item, or the first list item
    uint32_t numItems, currentIndex, defaultIndex;
    std::vector<uint32_t> items;
    // Stays 0 when the source left the container null, which is how a test tells "no container"
    // from an answer whose value happens to be 0.
    SIZE_T blockBytes;
};

// Makes a movable global block with exactly these bytes, the kind of handle a host passes in
// hContainer. The caller frees it. The bytes must not be empty: a movable block of size 0 cannot
// be locked, and the copy would go to a null pointer.
HGLOBAL NewBlock(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    void* p = GlobalLock(h);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Lays out a one-value container by hand: the item type in bytes 0-1 and the 32-bit item in bytes
// 2-5, with no padding between them. The value 5 becomes 05 00 00 00 after the type. memcpy is
// used because the item sits at an offset that is not a multiple of four.
std::vector<uint8_t> OneValueBytes(TW_UINT16 itemType, uint32_t item) {
    std::vector<uint8_t> b(6);
    std::memcpy(b.data(), &itemType, 2);
    std::memcpy(b.data() + 2, &item, 4);
    return b;
}

// Builds an enumeration: type (2 bytes), item count (4), current index (4), default index (4),
// then the items from byte 14 on. The count written is the claimed one, not items.size(), so a
// header can contradict its block: 40000 claimed with one item gives a 16-byte block. Both indexes
// stay 0 and the items are 16-bit whatever itemType says.
std::vector<uint8_t> EnumBytes(TW_UINT16 itemType, uint32_t claimed, std::vector<uint16_t> items) {
    std::vector<uint8_t> b(14 + 2 * items.size());
    std::memcpy(b.data(), &itemType, 2);
    std::memcpy(b.data() + 2, &claimed, 4);
    for (size_t i = 0; i < items.size(); ++i) std::memcpy(b.data() + 14 + 2 * i, &items[i], 2);
    return b;
}

// Reads and frees the container the source handed over.
Answered TakeAnswer(TW_CAPABILITY& cap) {
    // Everything starts at zero, so a null container comes back as an answer with just its conType
    // set.
    Answered a{};
    a.conType = cap.ConType;
    auto* h = static_cast<HGLOBAL>(cap.hContainer);
    if (h == nullptr) return a;
    a.blockBytes = GlobalSize(h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::memcpy(&a.itemType, p, 2);
    if (cap.ConType == TWON_ONEVALUE) {
        // All four bytes are taken, whatever the item type. A FIX32 therefore shows its whole part
        // in the low 16 bits and its fraction in the high 16: 1000 with no fraction reads as 1000,
        // and -250 as 65286 (0xFF06).
        std::memcpy(&a.item, p + 2, 4);
    } else if (cap.ConType == TWON_ENUMERATION) {
        std::memcpy(&a.numItems, p + 2, 4);
        std::memcpy(&a.currentIndex, p + 6, 4);
        std::memcpy(&a.defaultIndex, p + 10, 4);
        // Items are packed at their own width, so the step depends on the type. In a UINT32 list,
        // item 3 starts at byte 14 + 3 * 4 = 26; in a UINT16 list it starts at byte 20. Types
        // other than UINT32 are read as two bytes wide.
        const uint32_t size = a.itemType == TWTY_UINT32 ? 4 : 2;
        for (uint32_t i = 0; i < a.numItems; ++i) {
            uint32_t v = 0;
            std::memcpy(&v, p + 14 + i * size, size);
            a.items.push_back(v);
        }
        if (!a.items.empty()) a.item = a.items[0];
    }
    GlobalUnlock(h);
    // The container of an answer belongs to the host, so the test frees it here. Clearing the
    // handle afterwards keeps a caller that still holds cap from using the freed block.
    GlobalFree(h);
    cap.hContainer = nullptr;
    return a;
}

// The values a refused call must leave alone.
struct Snapshot {
    // The condition code is not part of the snapshot, because a refused call is expected to change
    // it. Tests compare a snapshot taken before the call with one taken after it.
    CapabilityState caps;
    uint32_t feederSelected;
    uint8_t source;
    uint16_t pending;
    uint32_t spool;
    uint16_t state;
    bool operator==(const Snapshot& o) const {
        // memcmp covers the whole capability state, so a field added to CapabilityState is
        // compared without a change here. The remaining values are separate globals and must be
        // listed one by one.
        return std::memcmp(&caps, &o.caps, sizeof caps) == 0 && feederSelected == o.feederSelected &&
               source == o.source && pending == o.pending && spool == o.spool && state == o.state;
    }
};
Snapshot Take() {
    // The values are matched to the members of Snapshot by position, so the order here must follow
    // the order of the declarations.
    return {g_caps, g_settings.feederSelected, GetScanSource(), g_pendingXfers.Count, g_plan.spoolWholeImage,
            g_session.state};
}

// Fixture that plays the host: it puts the source's globals into a known state and then talks to
// the source through DsEntry alone. Tests write the globals directly to reach a starting point
// that would otherwise need a sequence of calls, and read them back to see side effects that the
// answers don't show.
class CapabilityTest : public ::testing::Test {
protected:
    // Also called by hand at the top of many table loops, so that each row starts from the same
    // values and no row depends on the one before it. It must therefore stay repeatable, and a
    // row's own settings must come after the call or they are overwritten.
    void SetUp() override {
        bench::VirtualClock::Install();
        bench::AttachFreshModule();
        UseHost("Test Host");
        g_session.state = kState400;
        g_session.conditionCode = 0;
        // The first six values are indexes, and they equal what MSG_RESET restores: mechanism 2
        // (memory), pixel type 2 (colour), units 0 (inches), file format 0, resolution 1 (100 dpi)
        // and page size 0. Brightness and contrast follow as plain values, both 0.
        g_caps = CapabilityState{2, 2, 0, 0, 1, 0, 0, 0, 0};
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
        SetScanSource(0);
        // 0xFFFF is -1 in 16 bits: an unknown number of images is still to come.
        g_pendingXfers = TW_PENDINGXFERS{0xFFFF, 0};
        g_plan.spoolWholeImage = 0;
    }
    // Changes who is calling. The identity passed to DsEntry and the one held in the session are
    // set together, because these tests do not open the source first and the two must not name
    // different hosts. The host rules are chosen by product name, and in some cases by product
    // family too.
    void UseHost(const char* product, const char* family = "Test Hosts") {
        host = bench::HostIdentity(7, product, family);
        g_session.appIdentity = host;
    }
    TW_UINT16 Call(TW_UINT16 msg, TW_CAPABILITY& cap) { return DsEntry(&host, DG_CONTROL, DAT_CAPABILITY, msg, &cap); }
    // Asks for a capability with an empty container and decodes what comes back. The return code
    // goes into lastRc because the function already returns the answer; read it before the next
    // Get overwrites it. The message is free, so some tests send MSG_SET or MSG_RESET this way to
    // hosts that are answered with a value.
    Answered Get(TW_UINT16 capId, TW_UINT16 msg = MSG_GET) {
        TW_CAPABILITY cap{capId, TWON_DONTCARE16, nullptr};
        lastRc = Call(msg, cap);
        return TakeAnswer(cap);
    }
    // Sends any bytes as a SET and returns the source's code. The block stays the host's property
    // throughout: the source must neither replace nor free it, so the handle is checked first and
    // then freed here.
    TW_UINT16 Set(TW_UINT16 capId, TW_UINT16 conType, const std::vector<uint8_t>& bytes) {
        HGLOBAL h = NewBlock(bytes);
        TW_CAPABILITY cap{capId, conType, h};
        const TW_UINT16 rc = Call(MSG_SET, cap);
        EXPECT_EQ(cap.hContainer, h) << "a SET keeps the host's container";
        GlobalFree(h);
        return rc;
    }
    TW_UINT16 SetOne(TW_UINT16 capId, TW_UINT16 itemType, uint32_t item) {
        return Set(capId, TWON_ONEVALUE, OneValueBytes(itemType, item));
    }
    TW_IDENTITY host{};
    TW_UINT16 lastRc = 0;
};

// Runs 18 capabilities through three states and three messages, 162 calls in all. On this path
// MSG_GETDEFAULT gives the current value too: brightness answers -250 and the resolution 300,
// although a reset would bring the resolution back to 100.
TEST_F(CapabilityTest, StandardAnswersAreOneValuesOfTheCurrentValue) {
    g_caps.brightness = -250;
    g_caps.contrast = 1000;
    // Index 4 in the list 75, 100, 150, 200, 300, 400, 500, 600 is 300 dpi, the value both
    // resolution rows expect.
    g_caps.resolutionIndex = 4;
    g_caps.fileFormatIndex = 2;
    // Written straight into the state, since a SET takes no unit but inches. An answer of 5 shows
    // that the units are read from the stored index and are not a constant.
    g_caps.unitsIndex = 5;
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 itemType;
        uint32_t item;
    };
    const Case cases[] = {
        {CAP_XFERCOUNT, TWTY_INT16, 0xFFFF},
        {ICAP_COMPRESSION, TWTY_UINT16, 0},
        {ICAP_PIXELTYPE, TWTY_UINT16, 2},
        {ICAP_UNITS, TWTY_UINT16, 5},
        {ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY},
        {CAP_FEEDERENABLED, TWTY_BOOL, 0},
        {CAP_AUTOFEED, TWTY_BOOL, 0},
        {CAP_INDICATORS, TWTY_BOOL, 0},
        {ICAP_BRIGHTNESS, TWTY_FIX32, static_cast<uint16_t>(-250)},
        {ICAP_CONTRAST, TWTY_FIX32, 1000},
        {ICAP_FILTER, TWTY_UINT16, 3},
        {ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_BMP},
        {ICAP_LIGHTSOURCE, TWTY_UINT16, 4},
        {ICAP_XRESOLUTION, TWTY_FIX32, 300},
        {ICAP_YRESOLUTION, TWTY_FIX32, 300},
        {ICAP_PIXELFLAVOR, TWTY_BOOL, 0},
        {ICAP_PLANARCHUNKY, TWTY_UINT16, 0},  // chunky, as delivered and as the image information says
        {ICAP_SUPPORTEDSIZES, TWTY_UINT16, 0},
    };
    for (const uint16_t state : {kState300, kState400, kState600}) {
        for (const TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
            for (const Case& c : cases) {
                g_session.state = state;
                const Answered a = Get(c.cap, msg);
                EXPECT_EQ(lastRc, TWRC_SUCCESS) << std::hex << c.cap;
                EXPECT_EQ(a.conType, TWON_ONEVALUE) << std::hex << c.cap;
                EXPECT_EQ(a.itemType, c.itemType) << std::hex << c.cap;
                EXPECT_EQ(a.item, c.item) << std::hex << c.cap;
                // Two bytes of type plus four of item: the block has no padding and no spare byte.
                EXPECT_EQ(a.blockBytes, 6u) << std::hex << c.cap;
                EXPECT_EQ(g_session.state, state);
            }
        }
    }
}

TEST_F(CapabilityTest, UnknownOrUnsupportedCapabilitiesAreRefused) {
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 msg;
        uint16_t state;
        TW_UINT16 condition;
    };
    // The two feeder-loaded rows differ in their state alone: with no feeder fitted, state 400
    // gives BADCAP but state 300 gives SEQERROR, so the state is checked before the feeder. The
    // last two rows use a supported capability with messages that are not served, and get
    // BADPROTOCOL instead of BADCAP.
    const Case cases[] = {
        {CAP_EXTENDEDCAPS, MSG_GET, kState400, TWCC_BADCAP},
        {CAP_CLEARPAGE, MSG_GET, kState400, TWCC_BADCAP},
        {CAP_FEEDPAGE, MSG_GETCURRENT, kState400, TWCC_BADCAP},
        {CAP_REWINDPAGE, MSG_GET, kState400, TWCC_BADCAP},
        {0x8123, MSG_GETDEFAULT, kState400, TWCC_BADCAP},
        {CAP_FEEDERLOADED, MSG_GET, kState400, TWCC_BADCAP},    // no feeder
        {CAP_FEEDERLOADED, MSG_GET, kState300, TWCC_SEQERROR},  // no driver bound yet
        {ICAP_PIXELTYPE, MSG_QUERYSUPPORT, kState400, TWCC_BADPROTOCOL},
        {ICAP_PIXELTYPE, MSG_GETFIRST, kState400, TWCC_BADPROTOCOL},
    };
    for (const Case& c : cases) {
        g_session.state = c.state;
        const Answered a = Get(c.cap, c.msg);
        EXPECT_EQ(lastRc, TWRC_FAILURE) << std::hex << c.cap;
        EXPECT_EQ(g_session.conditionCode, c.condition) << std::hex << c.cap;
        EXPECT_EQ(a.blockBytes, 0u) << "no container is handed out";
    }
}

// With feederPresent set, the question that was refused with BADCAP above is answered. The feeder
// does not have to be selected: feederSelected is still 0 here.
TEST_F(CapabilityTest, FeederLoadedAsksTheScannerAndNotesTheQuestion) {
    g_settings.feederPresent = 1;
    g_session.feederLoadedAsked = 0;
    const Answered a = Get(CAP_FEEDERLOADED);
    EXPECT_EQ(lastRc, TWRC_SUCCESS);
    EXPECT_EQ(a.itemType, TWTY_BOOL);
    EXPECT_EQ(a.item, 0u);  // the scanner does not report paper in this bench
    EXPECT_EQ(g_session.feederLoadedAsked, 1u);
}

TEST_F(CapabilityTest, SetsOfTheStandardPath) {
    // One SET, with the state and feeder it starts from and the result it must give. readBack may
    // name another capability than the one set, which is how the shared resolution is shown:
    // setting X to 150 must make Y answer 150.
    struct Case {
        const char* what;
        uint16_t state;
        uint32_t feederPresent, feederSelected;
        TW_UINT16 cap;
        TW_UINT16 itemType;
        uint32_t value;
        TW_UINT16 rc, cc;
        TW_UINT16 readBack;  // capability whose answer shows the effect (0: none)
        uint32_t readValue;
    };
    // FIX32 values are written as one number, fraction in the high half: 0x8000012C is 300.5 and
    // is taken as 300, and 0x4000000A is 10.25 and is taken as 10. Negative values are two's
    // complement of the item's width: 0xFC18 is -1000, 0xFF9C is -100 and the 32-bit 0xFFFFFC17 is
    // -1001, one below the lowest value allowed.
    const Case cases[] = {
        {"pixel type grey", kState400, 0, 0, ICAP_PIXELTYPE, TWTY_UINT16, 1, TWRC_SUCCESS, 0, ICAP_PIXELTYPE, 1},
        {"pixel type 5", kState400, 0, 0, ICAP_PIXELTYPE, TWTY_UINT16, 5, TWRC_FAILURE, TWCC_BADVALUE, ICAP_PIXELTYPE, 2},
        // Palette images are scanned as grey: the source takes grey and says so.
        {"pixel type palette", kState400, 0, 0, ICAP_PIXELTYPE, TWTY_UINT16, 3, TWRC_CHECKSTATUS, 0, ICAP_PIXELTYPE,
         1},
        {"pixel type before open", kState300, 0, 0, ICAP_PIXELTYPE, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_SEQERROR,
         ICAP_PIXELTYPE, 2},
        {"pixel type as INT8", kState600, 0, 0, ICAP_PIXELTYPE, TWTY_INT8, 1, TWRC_SUCCESS, 0, ICAP_PIXELTYPE, 1},
        // Frames and resolutions are inches and dots per inch: no other unit is taken.
        {"units inches", kState400, 0, 0, ICAP_UNITS, TWTY_UINT16, TWUN_INCHES, TWRC_SUCCESS, 0, ICAP_UNITS, 0},
        {"units inches as INT8", kState600, 0, 0, ICAP_UNITS, TWTY_INT8, TWUN_INCHES, TWRC_SUCCESS, 0, ICAP_UNITS, 0},
        {"units centimetres", kState400, 0, 0, ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS, TWRC_FAILURE,
         TWCC_BADVALUE, ICAP_UNITS, 0},
        {"units points", kState400, 0, 0, ICAP_UNITS, TWTY_UINT16, TWUN_POINTS, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_UNITS, 0},
        {"units pixels", kState400, 0, 0, ICAP_UNITS, TWTY_UINT16, TWUN_PIXELS, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_UNITS, 0},
        {"units 6", kState400, 0, 0, ICAP_UNITS, TWTY_UINT16, 6, TWRC_FAILURE, TWCC_BADVALUE, ICAP_UNITS, 0},
        {"file format BMP", kState400, 0, 0, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, 2, TWRC_SUCCESS, 0,
         ICAP_IMAGEFILEFORMAT, 2},
        {"file format 7", kState400, 0, 0, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, 7, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_IMAGEFILEFORMAT, 0},
        // Files are written as TIFF or BMP only.
        {"file format PICT", kState400, 0, 0, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_PICT, TWRC_FAILURE,
         TWCC_BADVALUE, ICAP_IMAGEFILEFORMAT, 0},
        {"file format XBM", kState400, 0, 0, ICAP_IMAGEFILEFORMAT, TWTY_UINT16, 3, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_IMAGEFILEFORMAT, 0},
        {"transfer native", kState400, 0, 0, ICAP_XFERMECH, TWTY_UINT16, 0, TWRC_SUCCESS, 0, ICAP_XFERMECH, 0},
        {"transfer 3", kState400, 0, 0, ICAP_XFERMECH, TWTY_UINT16, 3, TWRC_FAILURE, TWCC_BADVALUE, ICAP_XFERMECH, 2},
        {"X resolution 150 moves Y", kState400, 0, 0, ICAP_XRESOLUTION, TWTY_FIX32, 150, TWRC_SUCCESS, 0,
         ICAP_YRESOLUTION, 150},
        // A fraction is dropped, and the source says it took the whole part.
        {"Y resolution fraction dropped", kState400, 0, 0, ICAP_YRESOLUTION, TWTY_FIX32, 0x8000012C,
         TWRC_CHECKSTATUS, 0, ICAP_XRESOLUTION, 300},
        {"brightness fraction dropped", kState400, 0, 0, ICAP_BRIGHTNESS, TWTY_FIX32, 0x4000000A, TWRC_CHECKSTATUS,
         0, ICAP_BRIGHTNESS, 10},
        {"resolution 1200", kState400, 0, 0, ICAP_XRESOLUTION, TWTY_FIX32, 1200, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_XRESOLUTION, 100},
        {"brightness -1000", kState400, 0, 0, ICAP_BRIGHTNESS, TWTY_FIX32, 0xFC18, TWRC_SUCCESS, 0, ICAP_BRIGHTNESS,
         0xFC18},
        {"brightness as INT16", kState400, 0, 0, ICAP_BRIGHTNESS, TWTY_INT16, 0xFF9C, TWRC_SUCCESS, 0,
         ICAP_BRIGHTNESS, 0xFF9C},
        {"brightness 1001", kState400, 0, 0, ICAP_BRIGHTNESS, TWTY_FIX32, 1001, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_BRIGHTNESS, 0},
        {"contrast -1001", kState400, 0, 0, ICAP_CONTRAST, TWTY_INT32, 0xFFFFFC17, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_CONTRAST, 0},
        {"contrast 1000", kState400, 0, 0, ICAP_CONTRAST, TWTY_FIX32, 1000, TWRC_SUCCESS, 0, ICAP_CONTRAST, 1000},
        // The layout frames the scan: a page size would be kept and never used.
        {"supported size none", kState400, 0, 0, ICAP_SUPPORTEDSIZES, TWTY_UINT16, 0, TWRC_SUCCESS, 0,
         ICAP_SUPPORTEDSIZES, 0},
        {"supported size 4", kState400, 0, 0, ICAP_SUPPORTEDSIZES, TWTY_UINT16, 4, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_SUPPORTEDSIZES, 0},
        {"supported size 12", kState400, 0, 0, ICAP_SUPPORTEDSIZES, TWTY_UINT16, 12, TWRC_FAILURE, TWCC_BADVALUE,
         ICAP_SUPPORTEDSIZES, 0},
        // Fixed values: the same value is accepted, any other refused.
        {"compression 0", kState400, 0, 0, ICAP_COMPRESSION, TWTY_UINT16, 0, TWRC_SUCCESS, 0, 0, 0},
        {"compression 1", kState400, 0, 0, ICAP_COMPRESSION, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        {"filter 3", kState400, 0, 0, ICAP_FILTER, TWTY_UINT16, 3, TWRC_SUCCESS, 0, 0, 0},
        {"filter 0", kState400, 0, 0, ICAP_FILTER, TWTY_UINT16, 0, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        {"light source 4", kState400, 0, 0, ICAP_LIGHTSOURCE, TWTY_UINT16, 4, TWRC_SUCCESS, 0, 0, 0},
        {"light source 1", kState400, 0, 0, ICAP_LIGHTSOURCE, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        {"pixel flavor 0", kState400, 0, 0, ICAP_PIXELFLAVOR, TWTY_UINT16, 0, TWRC_SUCCESS, 0, 0, 0},
        {"pixel flavor 1", kState400, 0, 0, ICAP_PIXELFLAVOR, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        {"indicators 0", kState400, 0, 0, CAP_INDICATORS, TWTY_UINT16, 0, TWRC_SUCCESS, 0, 0, 0},
        {"indicators 1", kState400, 0, 0, CAP_INDICATORS, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        // Unknown and unsettable capabilities.
        {"unknown capability", kState400, 0, 0, 0x8001, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADCAP, 0, 0},
        {"extended caps", kState400, 0, 0, CAP_EXTENDEDCAPS, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADCAP, 0, 0},
        {"clear page", kState400, 0, 0, CAP_CLEARPAGE, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADCAP, 0, 0},
        {"feed page", kState400, 0, 0, CAP_FEEDPAGE, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADCAP, 0, 0},
        {"feeder loaded is read-only", kState400, 1, 1, CAP_FEEDERLOADED, TWTY_UINT16, 1, TWRC_FAILURE,
         TWCC_BADVALUE, 0, 0},
        // Images are delivered chunky, and planar/chunky is set only while no image is planned.
        {"planar chunky in 400", kState400, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 0, TWRC_SUCCESS, 0, 0, 0},
        {"planar chunky in 500", kState500, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 0, TWRC_SUCCESS, 0, 0, 0},
        {"planar", kState400, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        {"planar chunky in 600", kState600, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 0, TWRC_FAILURE, TWCC_SEQERROR, 0,
         0},
        {"planar chunky in 700", kState700, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 0, TWRC_FAILURE, TWCC_SEQERROR, 0,
         0},
        {"planar chunky in 300", kState300, 0, 0, ICAP_PLANARCHUNKY, TWTY_UINT16, 0, TWRC_FAILURE, TWCC_SEQERROR, 0,
         0},
        // Feeder and auto feed.
        {"feeder as BOOL", kState400, 1, 0, CAP_FEEDERENABLED, TWTY_BOOL, 1, TWRC_SUCCESS, 0, 0, 0},
        {"feeder as UINT16", kState400, 1, 0, CAP_FEEDERENABLED, TWTY_UINT16, 1, TWRC_SUCCESS, 0, 0, 0},
        {"feeder in 500", kState500, 1, 0, CAP_FEEDERENABLED, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_SEQERROR, 0, 0},
        {"feeder in 300", kState300, 1, 0, CAP_FEEDERENABLED, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_SEQERROR, 0, 0},
        {"other BOOL sets", kState400, 0, 0, ICAP_PIXELTYPE, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_BADVALUE, 0, 0},
        // The feeder goes on while it holds paper: auto feed stays the 0 it answers.
        {"auto feed on", kState400, 1, 1, CAP_AUTOFEED, TWTY_BOOL, 1, TWRC_CHECKSTATUS, 0, CAP_AUTOFEED, 0},
        {"auto feed off", kState400, 1, 1, CAP_AUTOFEED, TWTY_BOOL, 0, TWRC_SUCCESS, 0, CAP_AUTOFEED, 0},
        {"auto feed in 600", kState600, 1, 1, CAP_AUTOFEED, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_SEQERROR, 0, 0},
        {"auto feed in 300", kState300, 1, 1, CAP_AUTOFEED, TWTY_BOOL, 0, TWRC_FAILURE, TWCC_SEQERROR, 0, 0},
        // The source delivers what it has (-1): a count is not taken.
        {"transfer count", kState400, 0, 0, CAP_XFERCOUNT, TWTY_INT16, 3, TWRC_CHECKSTATUS, 0, CAP_XFERCOUNT, 0xFFFF},
        {"transfer count -1", kState400, 0, 0, CAP_XFERCOUNT, TWTY_INT16, 0xFFFF, TWRC_SUCCESS, 0, CAP_XFERCOUNT,
         0xFFFF},
    };
    for (const Case& c : cases) {
        SetUp();
        g_session.state = c.state;
        g_settings.feederPresent = c.feederPresent;
        g_settings.feederSelected = c.feederSelected;
        const Snapshot before = Take();
        EXPECT_EQ(SetOne(c.cap, c.itemType, c.value), c.rc) << c.what;
        EXPECT_EQ(g_session.conditionCode, c.cc) << c.what;
        EXPECT_EQ(g_session.state, c.state) << c.what;
        // BADCAP refusals are left out because some of them do change state: refusing the feeder
        // when none is fitted moves the scan source to 0, and refusing auto feed while the feeder
        // is not in use clears autoFeed. The two feeder tests below check this.
        if (c.rc == TWRC_FAILURE && c.cc != TWCC_BADCAP) EXPECT_TRUE(Take() == before) << c.what;
        if (c.cap == CAP_XFERCOUNT || c.cap == ICAP_PLANARCHUNKY)
            EXPECT_TRUE(Take() == before) << c.what << ": what the source does anyway needs no record";
        if (c.readBack != 0) {
            // Back to state 400, so the effect is read under the same conditions whichever state
            // the SET was tried in.
            g_session.state = kState400;
            EXPECT_EQ(Get(c.readBack).item, c.readValue) << c.what;
        }
    }
}

// Follows a feeder SET into both places that record it: the feederSelected flag and the scan
// source, which becomes 3 for on and 0 for off.
TEST_F(CapabilityTest, FeederSelectionFollowsTheHost) {
    struct Case {
        const char* what;
        uint16_t state;
        uint32_t present;
        TW_UINT16 itemType;
        uint32_t value;
        TW_UINT16 rc, cc;
        uint32_t selected;
        uint8_t source;
    };
    const Case cases[] = {
        {"on as BOOL", kState400, 1, TWTY_BOOL, 1, TWRC_SUCCESS, 0, 1, 3},
        {"on as UINT16", kState400, 1, TWTY_UINT16, 1, TWRC_SUCCESS, 0, 1, 3},
        {"off", kState400, 1, TWTY_BOOL, 0, TWRC_SUCCESS, 0, 0, 0},
        {"no feeder fitted", kState400, 0, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_BADCAP, 0, 0},
        {"state 300 is refused", kState300, 1, TWTY_BOOL, 1, TWRC_FAILURE, TWCC_SEQERROR, 0, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        g_session.state = c.state;
        g_settings.feederPresent = c.present;
        g_settings.feederSelected = 0;
        // The starting source is a value that neither on (3) nor off (0) produces, so a write
        // cannot go unnoticed. The row without a feeder starts at 1 and ends at 0, so that refusal
        // still resets the source; the row in state 300 starts at 2 and stays there, because the
        // state check comes before any write.
        SetScanSource(c.state == kState300 ? 2 : 1);
        EXPECT_EQ(SetOne(CAP_FEEDERENABLED, c.itemType, c.value), c.rc) << c.what;
        EXPECT_EQ(g_session.conditionCode, c.cc) << c.what;
        EXPECT_EQ(g_settings.feederSelected, c.selected) << c.what;
        EXPECT_EQ(GetScanSource(), c.source) << c.what;
    }
}

TEST_F(CapabilityTest, AutoFeedNeedsTheFeederInUseAndStaysOff) {
    // Set by hand, since no SET leaves auto feed on. Starting from 1 makes it visible that the
    // refused SET clears the flag instead of leaving it alone.
    g_caps.autoFeed = 1;
    g_settings.feederPresent = 1;
    g_settings.feederSelected = 0;
    EXPECT_EQ(SetOne(CAP_AUTOFEED, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADCAP);
    EXPECT_EQ(g_caps.autoFeed, 0u);
    g_settings.feederSelected = 1;
    // With the feeder in use the same request is no longer refused but answered with CHECKSTATUS,
    // which tells the host to read the value back. It then finds 0.
    EXPECT_EQ(SetOne(CAP_AUTOFEED, TWTY_BOOL, 1), TWRC_CHECKSTATUS);
    EXPECT_EQ(g_caps.autoFeed, 0u);
    EXPECT_EQ(Get(CAP_AUTOFEED).item, 0u);
}

// Page sizes act for one host only, which asks for the companion's preview with size 9.
TEST_F(CapabilityTest, PageSizesAreTakenOnlyWhereTheyAct) {
    struct Case {
        const char* host;
        uint32_t size;
        TW_UINT16 rc;
        uint32_t after;
    };
    // Even the one host that may ask for size 9 is refused sizes 4 and 12. The lower-case row
    // shows that the host's name is compared with regard to case.
    const Case cases[] = {
        {"Panel Office", 9, TWRC_SUCCESS, 9},  {"Panel Office", 0, TWRC_SUCCESS, 0},
        {"Panel Office", 4, TWRC_FAILURE, 0},  {"Panel Office", 12, TWRC_FAILURE, 0},
        {"Test Host", 9, TWRC_FAILURE, 0},     {"panel office", 9, TWRC_FAILURE, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        UseHost(c.host);
        EXPECT_EQ(SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, c.size), c.rc) << c.host << " " << c.size;
        EXPECT_EQ(g_session.conditionCode, c.rc == TWRC_FAILURE ? TWCC_BADVALUE : 0) << c.host << " " << c.size;
        EXPECT_EQ(Get(ICAP_SUPPORTEDSIZES).item, c.after) << c.host << " " << c.size;
    }
}

// While the source's window is shown, its settings make every scan: the values only the scan
// without user interface reads are refused until the host disables it.
TEST_F(CapabilityTest, WhileTheWindowIsShownItsSettingsScan) {
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 itemType;
        uint32_t value;
    };
    // The last row asks for page size 0, which is already the current value. It is still refused
    // while the window is shown, so the check does not depend on whether the SET would change
    // anything.
    const Case scanValues[] = {
        {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW}, {ICAP_XRESOLUTION, TWTY_FIX32, 150}, {ICAP_YRESOLUTION, TWTY_FIX32, 150},
        {ICAP_BRIGHTNESS, TWTY_FIX32, 10},      {ICAP_CONTRAST, TWTY_FIX32, 10},     {ICAP_SUPPORTEDSIZES, TWTY_UINT16, 0},
    };
    for (const uint16_t state : {kState500, kState600, kState700}) {
        // Each state is tried with the window and without it. The same SET must fail in one case
        // and succeed in the other, which ties the refusal to the window and not to states 500 to
        // 700 themselves.
        for (const uint32_t shown : {1u, 0u}) {
            for (const Case& c : scanValues) {
                SetUp();
                // State and window flag are set after SetUp, which puts the state back to 400.
                g_session.state = state;
                g_session.showUserInterface = shown;
                const Snapshot before = Take();
                const TW_UINT16 rc = SetOne(c.cap, c.itemType, c.value);
                if (shown) {
                    EXPECT_EQ(rc, TWRC_FAILURE) << state << " " << std::hex << c.cap;
                    EXPECT_EQ(g_session.conditionCode, TWCC_SEQERROR) << state << " " << std::hex << c.cap;
                    EXPECT_TRUE(Take() == before) << state << " " << std::hex << c.cap;
                } else {
                    // Without the window the next page of the feeder is scanned from them.
                    EXPECT_EQ(rc, TWRC_SUCCESS) << state << " " << std::hex << c.cap;
                }
            }
        }
    }
    // The transfer mechanism still chooses how the window's scan is delivered.
    SetUp();
    // Same state and window flag as in the refused rows above, so the mechanism is an exception to
    // the rule and not a case the rule never reaches.
    g_session.state = kState500;
    g_session.showUserInterface = 1;
    EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
    EXPECT_EQ(Get(ICAP_XFERMECH).item, TWSX_FILE);
}

TEST_F(CapabilityTest, ChunkyAndTheTransferCountAreWhatTheSourceDoesAnyway) {
    g_plan.spoolWholeImage = 0;
    EXPECT_EQ(SetOne(ICAP_PLANARCHUNKY, TWTY_UINT16, 0), TWRC_SUCCESS);
    EXPECT_EQ(g_plan.spoolWholeImage, 0u) << "the route of the spool follows the filter at every plan";
    EXPECT_EQ(SetOne(ICAP_PLANARCHUNKY, TWTY_UINT16, 1), TWRC_FAILURE);
    EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE);
    EXPECT_EQ(Get(ICAP_PLANARCHUNKY).item, 0u);
    // A count of 2 differs both from the 3 that is sent and from the -1 that is answered. It must
    // survive the SET, and the GET must still say 0xFFFF, so the answer does not come from the
    // pending count.
    g_pendingXfers.Count = 2;
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 3), TWRC_CHECKSTATUS);
    EXPECT_EQ(g_pendingXfers.Count, 2);
    EXPECT_EQ(Get(CAP_XFERCOUNT).item, 0xFFFFu);
}

TEST_F(CapabilityTest, ResetOfAnyCapabilityResetsAllSixIndexes) {
    // The six indexes all start away from their reset values. Brightness 400 and contrast 300 are
    // values, not indexes, and the reset leaves brightness as it is, which the answer of 400 below
    // confirms.
    g_caps = CapabilityState{0, 1, 3, 2, 6, 8, 400, 300, 0};
    TW_CAPABILITY cap{ICAP_BRIGHTNESS, TWON_DONTCARE16, nullptr};
    EXPECT_EQ(Call(MSG_RESET, cap), TWRC_SUCCESS);
    // A successful RESET hands over a container with the capability's value, just as a GET does,
    // so it has to be taken and freed.
    const Answered a = TakeAnswer(cap);
    EXPECT_EQ(a.itemType, TWTY_FIX32);
    EXPECT_EQ(a.item, 400u);
    EXPECT_EQ(g_caps.xferMechIndex, 2);
    EXPECT_EQ(g_caps.pixelTypeIndex, 2);
    EXPECT_EQ(g_caps.unitsIndex, 0);
    EXPECT_EQ(g_caps.fileFormatIndex, 0);
    EXPECT_EQ(g_caps.resolutionIndex, 1);
    EXPECT_EQ(g_caps.supportedSizeIndex, 0);
}

TEST_F(CapabilityTest, AResetThatFailsResetsNothing) {
    const CapabilityState held{0, 1, 3, 2, 6, 8, 400, 300, 0};
    // Three ways to fail: an unsupported capability, one that needs a feeder when none is fitted,
    // and an unknown number. Since a reset of one capability resets all six indexes, the source
    // must know that the call will succeed before it touches any of them.
    for (const TW_UINT16 capId : {CAP_EXTENDEDCAPS, CAP_FEEDERLOADED, static_cast<TW_UINT16>(0x4242)}) {
        g_caps = held;
        TW_CAPABILITY cap{capId, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(Call(MSG_RESET, cap), TWRC_FAILURE) << std::hex << capId;
        EXPECT_EQ(cap.hContainer, nullptr) << std::hex << capId;
        // Turns the state into a list of numbers, so that a failed comparison prints the values
        // and shows which field moved. A comparison of raw bytes would just say that something
        // differs.
        const auto fields = [](const CapabilityState& c) {
            return std::vector<int>{c.xferMechIndex, c.pixelTypeIndex, c.unitsIndex, c.fileFormatIndex,
                                    c.resolutionIndex, c.supportedSizeIndex, c.brightness, c.contrast};
        };
        EXPECT_EQ(fields(g_caps), fields(held)) << std::hex << capId << ": the indexes were reset";
    }
}

// Reading the status hands over the condition and clears it: the first call reports BADCAP, the
// second SUCCESS. A host that needs the code must keep it from the first read.
TEST_F(CapabilityTest, FailedSetReportsItsConditionOnceThroughStatus) {
    EXPECT_EQ(SetOne(0x8001, TWTY_UINT16, 1), TWRC_FAILURE);
    TW_STATUS status{};
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_BADCAP);
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, TWCC_SUCCESS);
}

TEST_F(CapabilityTest, HostRulesOfTheTransferMechanism) {
    struct Case {
        const char* product;
        const char* family;
        uint32_t value;
        TW_UINT16 rc, cc;
        uint32_t after;
    };
    // Every row starts from file transfer (index 1). The first host reads back memory even after a
    // refused SET, while the second keeps file when it asks for 3. Product and family count
    // together for the second host: another product of that family is refused memory, and the same
    // product in another family follows the standard path and gets native.
    const Case cases[] = {
        // Held to memory: another mechanism is not taken, and the host is told.
        {"iPhoto Plus 4", "Test Hosts", TWSX_FILE, TWRC_CHECKSTATUS, 0, TWSX_MEMORY},
        {"iPhoto Plus 4", "Test Hosts", TWSX_MEMORY, TWRC_SUCCESS, 0, TWSX_MEMORY},
        {"iPhoto Plus 4", "Test Hosts", TWSX_NATIVE, TWRC_FAILURE, TWCC_BADVALUE, TWSX_MEMORY},
        {"iPhoto Plus 4", "Test Hosts", 3, TWRC_FAILURE, TWCC_BADVALUE, TWSX_MEMORY},
        {"Acquire Image Plugin", "Adobe PageMaker", TWSX_NATIVE, TWRC_CHECKSTATUS, 0, TWSX_MEMORY},
        {"Acquire Image Plugin", "Adobe PageMaker", TWSX_MEMORY, TWRC_SUCCESS, 0, TWSX_MEMORY},
        {"Acquire Image Plugin", "Adobe PageMaker", 3, TWRC_FAILURE, TWCC_BADVALUE, TWSX_FILE},
        {"Other Plugin", "Adobe PageMaker", TWSX_MEMORY, TWRC_FAILURE, TWCC_BADVALUE, TWSX_FILE},
        {"Acquire Image Plugin", "Test Hosts", TWSX_NATIVE, TWRC_SUCCESS, 0, TWSX_NATIVE},
    };
    for (const Case& c : cases) {
        SetUp();
        UseHost(c.product, c.family);
        g_caps.xferMechIndex = 1;
        EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, c.value), c.rc) << c.product;
        EXPECT_EQ(g_session.conditionCode, c.cc) << c.product;
        EXPECT_EQ(Get(ICAP_XFERMECH).item, c.after) << c.product;
    }
}

// For this host a GET is not a pure read: it puts the mechanism index back to native. The index
// goes from 2 to 0 at the first GET, to memory by the SET, which is accepted, and to native again
// at the next GET. After the change of host the standard path still answers native, because the
// stored index itself was changed.
TEST_F(CapabilityTest, JascHostAlwaysStartsFromNative) {
    UseHost("JASC, Inc.");
    EXPECT_EQ(Get(ICAP_XFERMECH).item, TWSX_NATIVE);
    EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
    EXPECT_EQ(Get(ICAP_XFERMECH).item, TWSX_NATIVE);
    UseHost("Test Host");
    EXPECT_EQ(Get(ICAP_XFERMECH).item, TWSX_NATIVE);  // the index stays where that host left it
}

// A value wider than the capability's own type is refused whole, not taken by its low 16 bits;
// values that fit are taken whatever integer type carries them.
TEST_F(CapabilityTest, ValuesOutsideTheCapabilitysTypeAreRefusedNotCut) {
    struct Case {
        const char* what;
        TW_UINT16 cap;
        TW_UINT16 conType;
        TW_UINT16 itemType;
        uint32_t value;
        TW_UINT16 rc;
        TW_UINT16 readBack;  // capability whose answer shows the effect (0: the snapshot shows it)
        uint32_t readValue;
    };
    // Most refused values have low 16 bits that would be legal by themselves: 65836 is 65536 +
    // 300, 65538 is 65536 + 2, and 0x101F4 is 65536 + 500. The UINT16 contrast 0xFC18 has the same
    // bits as -1000 but means 64536, so the item's type decides its value before the range is
    // checked.
    const Case cases[] = {
        {"resolution 65836 is no 300", ICAP_XRESOLUTION, TWON_ONEVALUE, TWTY_UINT32, 65836, TWRC_FAILURE,
         ICAP_YRESOLUTION, 100},
        {"pixel type 65538 is no colour", ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_UINT32, 65538, TWRC_FAILURE,
         ICAP_PIXELTYPE, 1},
        {"pixel type -65534 is no colour", ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_INT32, 0xFFFF0002, TWRC_FAILURE,
         ICAP_PIXELTYPE, 1},
        {"pixel type list of 65538", ICAP_PIXELTYPE, TWON_ENUMERATION, TWTY_UINT32, 65538, TWRC_FAILURE,
         ICAP_PIXELTYPE, 1},
        {"mechanism 0x10002 is no memory", ICAP_XFERMECH, TWON_ONEVALUE, TWTY_UINT32, 0x10002, TWRC_FAILURE,
         ICAP_XFERMECH, TWSX_NATIVE},
        {"units 0x10000 are no inches", ICAP_UNITS, TWON_ONEVALUE, TWTY_UINT32, 0x10000, TWRC_FAILURE, 0, 0},
        {"file format 0x10002 is no BMP", ICAP_IMAGEFILEFORMAT, TWON_ONEVALUE, TWTY_UINT32, 0x10002, TWRC_FAILURE,
         ICAP_IMAGEFILEFORMAT, 0},
        {"supported size 0x10004", ICAP_SUPPORTEDSIZES, TWON_ONEVALUE, TWTY_UINT32, 0x10004, TWRC_FAILURE,
         ICAP_SUPPORTEDSIZES, 0},
        {"brightness 65536+500", ICAP_BRIGHTNESS, TWON_ONEVALUE, TWTY_UINT32, 0x101F4, TWRC_FAILURE,
         ICAP_BRIGHTNESS, 0},
        {"contrast 64536 is no -1000", ICAP_CONTRAST, TWON_ONEVALUE, TWTY_UINT16, 0xFC18, TWRC_FAILURE,
         ICAP_CONTRAST, 0},
        {"compression 0x10000 is not 0", ICAP_COMPRESSION, TWON_ONEVALUE, TWTY_UINT32, 0x10000, TWRC_FAILURE, 0, 0},
        {"planar chunky 0x10000 is not chunky", ICAP_PLANARCHUNKY, TWON_ONEVALUE, TWTY_UINT32, 0x10000,
         TWRC_FAILURE, 0, 0},
        {"feeder 0x10000 is not off", CAP_FEEDERENABLED, TWON_ONEVALUE, TWTY_UINT32, 0x10000, TWRC_FAILURE, 0, 0},
        {"transfer count 0x10003", CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_INT32, 0x10003, TWRC_FAILURE, 0, 0},
        {"transfer count 65535 is no -1", CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_UINT32, 0xFFFF, TWRC_FAILURE, 0, 0},
        // Values that fit are taken from any integer type.
        {"resolution 300 as UINT32", ICAP_XRESOLUTION, TWON_ONEVALUE, TWTY_UINT32, 300, TWRC_SUCCESS,
         ICAP_YRESOLUTION, 300},
        {"pixel type 0 as INT32", ICAP_PIXELTYPE, TWON_ONEVALUE, TWTY_INT32, 0, TWRC_SUCCESS, ICAP_PIXELTYPE, 0},
        {"pixel type list of 0", ICAP_PIXELTYPE, TWON_ENUMERATION, TWTY_UINT32, 0, TWRC_SUCCESS, ICAP_PIXELTYPE, 0},
        {"brightness -1000 as INT32", ICAP_BRIGHTNESS, TWON_ONEVALUE, TWTY_INT32, 0xFFFFFC18, TWRC_SUCCESS,
         ICAP_BRIGHTNESS, 0xFC18},
        {"transfer count -1 as INT32", CAP_XFERCOUNT, TWON_ONEVALUE, TWTY_INT32, 0xFFFFFFFF, TWRC_SUCCESS, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // The feeder is on and its source is 3, so a feeder value of 0x10000 cut to 0 would switch
        // it off and show in the snapshot.
        g_settings.feederPresent = 1;
        g_settings.feederSelected = 1;
        SetScanSource(3);
        g_caps.pixelTypeIndex = 1;  // grey, so that a value cut to colour shows
        g_caps.xferMechIndex = 0;   // native, so that a value cut to memory shows
        // Neither -1 nor 3, so a transfer count that was written to the pending transfers would
        // show, including 0x10003 cut to 3.
        g_pendingXfers.Count = 2;
        const Snapshot before = Take();
        std::vector<uint8_t> bytes = OneValueBytes(c.itemType, c.value);
        if (c.conType == TWON_ENUMERATION) {
            // EnumBytes writes 16-bit items and cannot carry 65538, so the list is built here: 14
            // bytes of header, one 32-bit item and one more byte, 19 in all. The two indexes stay
            // 0 and so point to that single item.
            bytes.assign(14 + 4 + 1, 0);
            const uint32_t count = 1;
            std::memcpy(bytes.data(), &c.itemType, 2);
            std::memcpy(bytes.data() + 2, &count, 4);
            std::memcpy(bytes.data() + 14, &c.value, 4);
        }
        EXPECT_EQ(Set(c.cap, c.conType, bytes), c.rc) << c.what;
        if (c.rc == TWRC_FAILURE) {
            EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE) << c.what;
            EXPECT_TRUE(Take() == before) << c.what << ": a refused SET changes nothing";
        } else {
            EXPECT_EQ(g_session.conditionCode, 0) << c.what;
        }
        if (c.readBack != 0) EXPECT_EQ(Get(c.readBack).item, c.readValue) << c.what;
    }
}

// A transfer count is -1 (as many as the host wants) or a positive number of images.
TEST_F(CapabilityTest, TransferCountIsMinusOneOrPositive) {
    struct Case {
        TW_UINT16 itemType;
        uint32_t value;
        TW_UINT16 rc;  // a positive count is not taken: the source keeps -1
    };
    // Read in their own types, 0xFFFE is -2 as INT16 and 65534 as UINT16, 0x8000 is -32768 and
    // 0xFFFFFFF0 is -16; all are refused. 0x7FFF (32767) is the largest INT16 and still counts as
    // a positive number. 0xFFFF is taken as -1 when sent as UINT16, but the same number in a
    // UINT32 is refused, as the table above shows.
    const Case cases[] = {
        {TWTY_INT16, 0xFFFF, TWRC_SUCCESS},      {TWTY_INT16, 1, TWRC_CHECKSTATUS},
        {TWTY_INT16, 0x7FFF, TWRC_CHECKSTATUS},  {TWTY_UINT8, 5, TWRC_CHECKSTATUS},
        {TWTY_INT16, 0, TWRC_FAILURE},           {TWTY_UINT32, 0, TWRC_FAILURE},
        {TWTY_INT16, 0xFFFE, TWRC_FAILURE},      {TWTY_INT16, 0x8000, TWRC_FAILURE},
        {TWTY_INT32, 0xFFFFFFF0, TWRC_FAILURE},  {TWTY_UINT16, 0xFFFF, TWRC_SUCCESS},
        {TWTY_UINT16, 0xFFFE, TWRC_FAILURE},
    };
    for (const Case& c : cases) {
        SetUp();
        g_pendingXfers.Count = 2;
        const Snapshot before = Take();
        EXPECT_EQ(SetOne(CAP_XFERCOUNT, c.itemType, c.value), c.rc) << c.itemType << " " << std::hex << c.value;
        EXPECT_EQ(g_session.conditionCode, c.rc == TWRC_FAILURE ? TWCC_BADVALUE : 0) << std::hex << c.value;
        EXPECT_TRUE(Take() == before) << std::hex << c.value << ": the pending count is the source's own";
        EXPECT_EQ(Get(CAP_XFERCOUNT).item, 0xFFFFu) << std::hex << c.value;
    }
}

// Sends 11 bad containers to each of 21 capabilities. The answer is BADVALUE even for the
// clear-page and the unknown capability, which get BADCAP when their container is good, so the
// container is checked before the capability is looked up.
TEST_F(CapabilityTest, HostileContainersAreRefusedOnEverySetPath) {
    const TW_UINT16 setCaps[] = {CAP_XFERCOUNT, ICAP_COMPRESSION, ICAP_PIXELTYPE, ICAP_UNITS, ICAP_XFERMECH,
                                 CAP_FEEDERENABLED, CAP_FEEDERLOADED, CAP_AUTOFEED, CAP_INDICATORS, ICAP_BRIGHTNESS,
                                 ICAP_CONTRAST, ICAP_FILTER, ICAP_IMAGEFILEFORMAT, ICAP_LIGHTSOURCE,
                                 ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_PIXELFLAVOR, ICAP_PLANARCHUNKY,
                                 ICAP_SUPPORTEDSIZES, CAP_CLEARPAGE, 0x8001};
    // The bytes form a valid one-value container holding 1 as UINT16. If the source used the
    // handle as a plain pointer, it would find a believable value, and the SETs that accept 1
    // would succeed.
    uint8_t notABlock[32] = {TWTY_UINT16, 0, 1, 0, 0, 0};
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 6);
    // From here on the handle is just a number to pass in. The loop must not free it again, which
    // is why it frees nothing but the blocks it made itself.
    GlobalFree(freed);
    struct Hostile {
        const char* what;
        TW_UINT16 conType;
        std::vector<uint8_t> bytes;  // empty: use `handle`
        HGLOBAL handle;
    };
    // Rows with empty bytes pass their handle as it is; the others get a real block. The claimed
    // 40000 items would need 14 + 2 * 40000 = 80014 bytes in a block of 16, and the cut-short
    // header has 10 of its 14 bytes. The range and the string item are large enough to read, but
    // their kind is not accepted.
    const Hostile hostile[] = {
        {"null container", TWON_ONEVALUE, {}, nullptr},
        {"pointer that is no global block", TWON_ONEVALUE, {}, reinterpret_cast<HGLOBAL>(notABlock)},
        {"freed handle", TWON_ONEVALUE, {}, freed},
        {"small integer as handle", TWON_ONEVALUE, {}, reinterpret_cast<HGLOBAL>(0x1234)},
        {"two-byte block", TWON_ONEVALUE, {TWTY_UINT16, 0}, nullptr},
        {"one-value cut short", TWON_ONEVALUE, {TWTY_UINT16, 0, 1, 0}, nullptr},
        {"enumeration of no items", TWON_ENUMERATION, EnumBytes(TWTY_UINT16, 0, {1}), nullptr},
        {"enumeration claiming more than its block", TWON_ENUMERATION, EnumBytes(TWTY_UINT16, 40000, {1}), nullptr},
        {"enumeration header cut short", TWON_ENUMERATION, std::vector<uint8_t>(10, 1), nullptr},
        {"range container", TWON_RANGE, std::vector<uint8_t>(22, 0), nullptr},
        {"string item", TWON_ONEVALUE, OneValueBytes(TWTY_STR32, 0), nullptr},
    };
    for (const TW_UINT16 capId : setCaps) {
        for (const Hostile& h : hostile) {
            SetUp();
            // With the feeder fitted and selected in state 400, the feeder capabilities have no
            // reason of their own to refuse, so the BADVALUE must come from the container.
            g_settings.feederPresent = 1;
            g_settings.feederSelected = 1;
            g_session.state = kState400;
            const Snapshot before = Take();
            HGLOBAL block = h.bytes.empty() ? h.handle : NewBlock(h.bytes);
            TW_CAPABILITY cap{capId, h.conType, block};
            EXPECT_EQ(Call(MSG_SET, cap), TWRC_FAILURE) << std::hex << capId << " " << h.what;
            EXPECT_EQ(g_session.conditionCode, TWCC_BADVALUE) << std::hex << capId << " " << h.what;
            EXPECT_TRUE(Take() == before) << std::hex << capId << " " << h.what;
            if (!h.bytes.empty()) GlobalFree(block);
        }
    }
}

// Some hosts, known by their product name, get enumerations from MSG_GET for the pixel type and
// the resolution, where the standard path gives one value. MSG_GETCURRENT and MSG_GETDEFAULT still
// answer them with one value.
TEST_F(CapabilityTest, ListedHostsGetListsAndValues) {
    UseHost("Microsoft Photo Editor");
    g_caps.resolutionIndex = 3;
    g_caps.pixelTypeIndex = 1;
    const Answered pixel = Get(ICAP_PIXELTYPE);
    EXPECT_EQ(lastRc, TWRC_SUCCESS);
    EXPECT_EQ(pixel.conType, TWON_ENUMERATION);
    EXPECT_EQ(pixel.itemType, TWTY_UINT16);
    EXPECT_EQ(pixel.items, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pixel.currentIndex, 1u);
    EXPECT_EQ(pixel.defaultIndex, 2u);
    // 14 bytes of header, four 16-bit items and one byte more than the layout needs: 23 in all.
    EXPECT_EQ(pixel.blockBytes, 14u + 8u + 1u);

    const Answered res = Get(ICAP_XRESOLUTION);
    EXPECT_EQ(res.itemType, TWTY_UINT32);
    EXPECT_EQ(res.items, (std::vector<uint32_t>{75, 100, 150, 200, 300, 400, 500, 600}));
    // The index counts from 0 in the list above, so 3 means 200 dpi, and the default index 1 means
    // 100 dpi.
    EXPECT_EQ(res.currentIndex, 3u);
    EXPECT_EQ(res.defaultIndex, 1u);

    struct Case {
        TW_UINT16 cap;
        TW_UINT16 msg;
        TW_UINT16 itemType;
        uint32_t item;
    };
    // MSG_GETDEFAULT differs by capability: the pixel type gives its default 2 while the current
    // one is 1, but the resolution gives the current 200 and not the 100 that its list names as
    // default. The transfer count and the filter are answered with a value even for MSG_SET and
    // MSG_RESET.
    const Case cases[] = {
        {ICAP_PIXELTYPE, MSG_GETCURRENT, TWTY_UINT16, 1},  {ICAP_PIXELTYPE, MSG_GETDEFAULT, TWTY_UINT16, 2},
        {ICAP_XFERMECH, MSG_GETCURRENT, TWTY_UINT16, 2},   {ICAP_UNITS, MSG_GETDEFAULT, TWTY_UINT16, 0},
        {ICAP_YRESOLUTION, MSG_GETCURRENT, TWTY_UINT32, 200}, {ICAP_YRESOLUTION, MSG_GETDEFAULT, TWTY_UINT32, 200},
        {CAP_XFERCOUNT, MSG_SET, TWTY_INT16, 0xFFFF},      {ICAP_COMPRESSION, MSG_GET, TWTY_UINT16, 0},
        {ICAP_FILTER, MSG_RESET, TWTY_UINT16, 3},          {ICAP_LIGHTSOURCE, MSG_GET, TWTY_UINT16, 4},
        {ICAP_PIXELFLAVOR, MSG_GETCURRENT, TWTY_BOOL, 0},
    };
    for (const Case& c : cases) {
        const Answered a = Get(c.cap, c.msg);
        EXPECT_EQ(lastRc, TWRC_SUCCESS) << std::hex << c.cap;
        EXPECT_EQ(a.conType, TWON_ONEVALUE) << std::hex << c.cap;
        EXPECT_EQ(a.itemType, c.itemType) << std::hex << c.cap;
        EXPECT_EQ(a.item, c.item) << std::hex << c.cap;
    }
}

TEST_F(CapabilityTest, ListedHostsRefusalsAndUntakenSets) {
    struct Case {
        const char* host;
        uint16_t state;
        TW_UINT16 cap;
        TW_UINT16 msg;
        TW_UINT16 rc, cc;
    };
    const Case cases[] = {
        {"Xscan Module", kState300, ICAP_PIXELTYPE, MSG_GET, TWRC_FAILURE, TWCC_SEQERROR},
        {"Xscan Module", kState400, ICAP_BRIGHTNESS, MSG_GET, TWRC_FAILURE, TWCC_BADVALUE},
        {"Xscan Module", kState400, ICAP_PLANARCHUNKY, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE},
        {"Xscan Module", kState700, 0x112B, MSG_GETCURRENT, TWRC_FAILURE, TWCC_BADVALUE},
        {"Microsoft Publisher", kState400, 0x8001, MSG_GET, TWRC_FAILURE, TWCC_BADCAP},
        {"Microsoft Publisher", kState400, CAP_FEEDERENABLED, MSG_GETCURRENT, TWRC_FAILURE, TWCC_BADCAP},
        // Their SETs are never taken, and they are told to read the value back.
        {"Microsoft Publisher", kState400, ICAP_PIXELTYPE, MSG_SET, TWRC_CHECKSTATUS, 0},
        {"Microsoft Publisher", kState400, ICAP_UNITS, MSG_SET, TWRC_CHECKSTATUS, 0},
        {"Microsoft Publisher", kState400, 0x8001, MSG_SET, TWRC_FAILURE, TWCC_BADCAP},
        {"Microsoft Photo Editor", kState500, ICAP_XFERMECH, MSG_RESET, TWRC_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        UseHost(c.host);
        g_session.state = c.state;
        // Grey and native both differ from what an obeyed call would leave: the SET below carries
        // 0, which would turn grey into black and white, and a reset would turn native into
        // memory. The unchanged snapshot therefore proves that neither took effect, though the
        // RESET reports success.
        g_caps.pixelTypeIndex = 1;
        g_caps.xferMechIndex = 0;
        const Snapshot before = Take();
        // The container a listed host sends with SET is never read.
        HGLOBAL h = NewBlock(OneValueBytes(TWTY_UINT16, 0));
        // A filled container goes in with the GET and RESET messages too, so that the check below
        // can tell an untouched handle from one replaced by an answer.
        TW_CAPABILITY cap{c.cap, TWON_ONEVALUE, h};
        EXPECT_EQ(Call(c.msg, cap), c.rc) << c.host << " " << std::hex << c.cap;
        EXPECT_EQ(g_session.conditionCode, c.cc) << c.host << " " << std::hex << c.cap;
        EXPECT_EQ(cap.hContainer, h) << "nothing is answered";
        EXPECT_TRUE(Take() == before) << c.host;
        GlobalFree(h);
    }
}

// For text, the item of the one-value container is itself the handle of a second global block,
// which holds the string. Get frees the outer container, and the text block remains for the host
// to free.
TEST_F(CapabilityTest, ListedHostsGetTextBlocksTheyFree) {
    UseHost("Microsoft Photo Editor");
    struct Case {
        TW_UINT16 cap;
        SIZE_T bytes;
        const char* text;  // null: checked by form
    };
    const Case cases[] = {
        {CAP_AUTHOR, 130, "Tavrin_ Inc."},
        {CAP_CAPTION, 256, "Tavrin Scanners"},
        {CAP_TIMEDATE, 66, nullptr},
    };
    for (const uint16_t base : {0, 1000, 6000}) {
        for (const Case& c : cases) {
            g_session.languageBase = base;
            const Answered a = Get(c.cap, MSG_GETCURRENT);
            ASSERT_EQ(lastRc, TWRC_SUCCESS) << std::hex << c.cap;
            EXPECT_EQ(a.itemType, TWTY_UINT32);
            // The handle travels as a 32-bit item, so it is widened through uintptr_t before it
            // becomes a pointer type again.
            auto* text = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(a.item));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(GlobalSize(text), c.bytes) << std::hex << c.cap;
            const auto* p = static_cast<const char*>(GlobalLock(text));
            // Copied while the block is still locked, because the checks use the text and the
            // block is released at the end of the pass.
            const std::string s(p);
            if (c.cap == CAP_CAPTION && base != 0) {
                EXPECT_FALSE(s.empty()) << base;  // the caption is translated
            } else if (c.text != nullptr) {
                EXPECT_EQ(s, c.text) << base;  // the author is the same in every language
            } else {
                // The form of the C library's ctime, such as "Mon Jan 01 12:34:56 2001" with a
                // newline: 24 characters plus one. The blank after the weekday is at 3 and the
                // colons of the time are at 13 and 16. The text itself changes with the clock, so
                // its shape is checked instead.
                ASSERT_EQ(s.size(), 25u) << s;
                EXPECT_EQ(s.back(), '\n');
                EXPECT_EQ(s[3], ' ');
                EXPECT_EQ(s[13], ':');
                EXPECT_EQ(s[16], ':');
            }
            GlobalUnlock(text);
            // GlobalFree returns null when it succeeds and the handle itself when it fails. The
            // block is unlocked first, so no lock of the test is left on it when it is freed.
            EXPECT_EQ(GlobalFree(text), nullptr) << "the host can free it";
        }
    }
}

}  // namespace
