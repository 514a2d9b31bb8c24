// Memory strips into buffers a host got wrong: handles smaller than the Length they claim, and
// buffers too small for a row. Such a call is refused before anything of the image moves, so
// the host's next proper call goes on with the rows it would have had.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
using namespace xfer;

// Grey at 150 dpi, two inches across: 300-byte rows.
const ScanRequest kGrey{kModeGrey, 150, {0, 0, 2400, 1600}};
constexpr uint32_t kGreyRow = 300;
constexpr uint8_t kUntouched = 0xA5;

class HostBuffers : public Transfers {
protected:
    // What a refused call must leave: codes, state, the host's record and buffer, the
    // scanner, the user and the source manager all as they were.
    struct Before {
        uint16_t state;
        size_t stops, boxes, dsmCalls;
    };
    Before Snapshot() const { return {g_session.state, sim.Count(sim::kCmdStop), boxes.boxes().size(), bench::DsmCalls().size()}; }

    void ExpectRefused(TW_IMAGEMEMXFER& mx, const Before& before, TW_UINT16 condition) {
        TW_IMAGEMEMXFER sent = mx;
        EXPECT_EQ(Call(DAT_IMAGEMEMXFER, &mx), TWRC_FAILURE);
        TW_STATUS status{};
        EXPECT_EQ(DsEntry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        EXPECT_EQ(status.ConditionCode, condition);
        EXPECT_EQ(std::memcmp(&mx, &sent, sizeof mx), 0) << "the host's record is left alone";
        EXPECT_EQ(g_session.state, before.state);
        EXPECT_EQ(sim.Count(sim::kCmdStop), before.stops) << "the scan goes on";
        EXPECT_EQ(boxes.boxes().size(), before.boxes) << "the host's mistake is not the user's";
        EXPECT_EQ(bench::DsmCalls().size(), before.dsmCalls) << "no request to close";
        EXPECT_EQ(g_session.imagePending, 1u);
    }
};

// Refused calls come first or after two strips; then the host carries on with proper buffers.
constexpr int kMoments[] = {0, 2};

TEST_F(HostBuffers, AHandleMustHoldTheLengthItClaims) {
    struct Case {
        const char* name;
        SIZE_T blockBytes;
        TW_UINT32 length;
    };
    const Case refused[] = {
        {"one byte short of its Length", 10 * kGreyRow - 1, 10 * kGreyRow},
        {"16 bytes claiming 64 KB", 16, 65536},
    };
    for (const Case& c : refused) {
        for (const int moment : kMoments) {
            SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(moment));
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, c.blockBytes);
            ASSERT_NE(block, nullptr);
            const SIZE_T blockBytes = GlobalSize(block);
            ASSERT_LT(blockBytes, SIZE_T{c.length});
            std::memset(GlobalLock(block), kUntouched, blockBytes);
            GlobalUnlock(block);
            beforeCall = [&](int call) {
                if (call != moment) return;
                TW_IMAGEMEMXFER mx{};
                mx.Memory = {TWMF_APPOWNS | TWMF_HANDLE, c.length, block};
                ExpectRefused(mx, Snapshot(), TWCC_BADVALUE);
            };
            const Bytes image = Acquire(Mech::kMemory, kGrey);
            EXPECT_EQ(rc, TWRC_XFERDONE);
            EXPECT_TRUE(image == Reference(g_plan.linesToScan)) << "the whole image, every row once";
            const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
            EXPECT_EQ(std::count(p, p + blockBytes, kUntouched), static_cast<ptrdiff_t>(blockBytes))
                << "nothing written into the block";
            GlobalUnlock(block);
            EXPECT_EQ(GlobalSize(block), blockBytes);
            EXPECT_EQ(GlobalFree(block), nullptr);
            beforeCall = nullptr;
            g_session.state = kState500;
        }
    }
    // Handles that hold their Length (37 rows) carry the whole image.
    for (const SIZE_T blockBytes : {SIZE_T{37 * kGreyRow}, SIZE_T{65536}}) {
        SCOPED_TRACE(blockBytes);
        handleBlockBytes = blockBytes;
        const Bytes image = Acquire(Mech::kMemory, kGrey);
        EXPECT_EQ(rc, TWRC_XFERDONE);
        EXPECT_TRUE(image == Reference(g_plan.linesToScan));
        g_session.state = kState500;
    }
}

TEST_F(HostBuffers, ABufferTooSmallForOneRowChangesNothing) {
    struct Case {
        const char* name;
        ScanRequest r;
        std::vector<TW_UINT32> lengths;  // each too small for one strip
    };
    const Case cases[] = {
        {"straight from the scan", kGrey, {0, 1, kGreyRow - 1}},
        {"read back from the spool file", {kModeGrey, 150, {0, 0, 2400, 1600}, 0, 2, 0, filter::kInvert},
         {0, 1, kGreyRow - 1}},
        // Line art keeps two rows back: 50-byte rows, three of them.
        {"line art", {kModeLineArt, 200, {0, 0, 2400, 1200}}, {0, 1, 3 * 50 - 1}},
    };
    for (const Case& c : cases) {
        for (const TW_UINT32 length : c.lengths) {
            for (const int moment : kMoments) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes, call " +
                             std::to_string(moment));
                Bytes small(length + 1, kUntouched);  // one guard byte past the Length
                beforeCall = [&](int call) {
                    if (call != moment) return;
                    TW_IMAGEMEMXFER mx{};
                    mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, length, small.data()};
                    ExpectRefused(mx, Snapshot(), TWCC_LOWMEMORY);
                };
                const Bytes image = Acquire(Mech::kMemory, c.r);
                EXPECT_EQ(rc, TWRC_XFERDONE);
                Bytes expected = Reference(g_plan.linesToScan);
                if (c.r.filter == filter::kInvert) InvertLines(expected.data(), static_cast<uint32_t>(expected.size()), 1);
                EXPECT_TRUE(image == expected) << "the next proper call delivers the next rows";
                EXPECT_EQ(std::count(small.begin(), small.end(), kUntouched), static_cast<ptrdiff_t>(small.size()));
                beforeCall = nullptr;
                g_session.state = kState500;
            }
        }
    }
}

}  // namespace
