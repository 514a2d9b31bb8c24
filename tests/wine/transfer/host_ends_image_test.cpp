// A host that ends an image before its last strip: whatever operation it uses, the scanner
// is stopped, the image's buffers and files are released, and the next image starts afresh.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
using namespace xfer;

struct Ending {
    const char* name;
    TW_UINT16 dat;
    TW_UINT16 msg;
    uint16_t stateAfter;
};

class HostEndsImage : public Transfers, public ::testing::WithParamInterface<std::tuple<Ending, uint16_t>> {};

constexpr char kGreySpool[] = "C:\\windows\\temp\\Xfer_G.Tmp";

TEST_P(HostEndsImage, ReleasesEverythingAndTheNextImageIsWhole) {
    const auto& [ending, filterCode] = GetParam();
    DeleteFileA(kGreySpool);  // nothing left from an earlier run may stand in for this one's file
    SmallBuffers();
    const ScanRequest request{kModeGrey, 150, {0, 0, 2400, 4800}, 0, 2, 0, filterCode};
    ASSERT_EQ(Plan(request), 1);
    ASSERT_EQ(g_session.state, kState600);
    Bytes buffer(10 * g_plan.deliveredBytesPerRow);
    TW_IMAGEMEMXFER strip{};
    strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    ASSERT_EQ(Call(DAT_IMAGEMEMXFER, &strip), TWRC_SUCCESS);
    ASSERT_EQ(g_session.state, kState700);
    ASSERT_GT(g_memorySeam.held, 0u) << "the image holds its buffers while it runs";
    const size_t stopsBefore = sim.Count(6);

    TW_PENDINGXFERS pending{};
    TW_USERINTERFACE ui{};
    void* data = ending.dat == DAT_PENDINGXFERS ? static_cast<void*>(&pending)
                 : ending.dat == DAT_USERINTERFACE ? static_cast<void*>(&ui)
                                                   : nullptr;
    EXPECT_EQ(DsEntry(&host, DG_CONTROL, ending.dat, ending.msg, data), TWRC_SUCCESS);
    EXPECT_EQ(g_session.state, ending.stateAfter);
    EXPECT_EQ(g_memorySeam.held, 0u);
    EXPECT_FALSE(ImageTransferActive());
    EXPECT_FALSE(Exists(kGreySpool));
    EXPECT_EQ(g_session.imagePending, 0u);
    if (ending.stateAfter != kState300) {  // a closed source has unloaded the driver and its log
        EXPECT_GE(sim.Count(6), stopsBefore + 1) << "the scanner is stopped";
    }

    // A strip asked for now finds no image.
    TW_IMAGEMEMXFER late{};
    late.Memory = strip.Memory;
    EXPECT_EQ(Call(DAT_IMAGEMEMXFER, &late), TWRC_FAILURE);

    if (ending.stateAfter == kState300) {  // the host opens again
        ASSERT_EQ(BindIoDriver(), 1);
        ASSERT_TRUE(sim.Attach()) << "the driver was loaded anew";
        Configure("");
        g_session.appIdentity = host;
    }
    g_session.state = kState500;
    const Bytes image = Acquire(Mech::kMemory, {kModeGrey, 150, {0, 0, 2400, 4800}});
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_TRUE(image == Reference(g_plan.linesToScan)) << "the next image starts from its first line";
}

const Ending kEndings[] = {
    {"EndTransfer", DAT_PENDINGXFERS, MSG_ENDXFER, kState500},
    {"ResetPending", DAT_PENDINGXFERS, MSG_RESET, kState500},
    {"DisableSource", DAT_USERINTERFACE, MSG_DISABLEDS, kState400},
    {"CloseSource", DAT_IDENTITY, MSG_CLOSEDS, kState300},
};

INSTANTIATE_TEST_SUITE_P(Endings, HostEndsImage,
                         ::testing::Combine(::testing::ValuesIn(kEndings),
                                            ::testing::Values(uint16_t{0}, uint16_t{filter::kInvert})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Spooled" : "_Direct");
                         });

}  // namespace
