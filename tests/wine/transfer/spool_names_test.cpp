// Spool files next to the host's files: a host that keeps the default transfer name, or names
// its output like a spool file, gets its file; a file it wrote under the default name outlives
// the next spooled transfer.
#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
using namespace xfer;

constexpr char kDefaultName[] = "C:\\windows\\temp\\ORBALUX.TMP";  // the bench's default transfer name
constexpr char kColourSpool[] = "C:\\windows\\temp\\Xfer_C.Tmp";
constexpr char kGreySpool[] = "C:\\windows\\temp\\Xfer_G.Tmp";

const ScanRequest kColour{kModeColour, 100, {1200, 1200, 3600, 3000}};
const ScanRequest kColourInverted{kModeColour, 100, {1200, 1200, 3600, 3000}, 0, 1, 0, filter::kInvert};
const ScanRequest kGreyInverted{kModeGrey, 150, {0, 0, 2400, 1600}, 0, 1, 0, filter::kInvert};

// Compares full paths without regard to case, so "C:/windows/temp/xfer_g.tmp" matches kGreySpool
// although slashes and case differ. A path that cannot be resolved counts as different.
bool SameFile(const char* a, const char* b) {
    char fullA[MAX_PATH] = {}, fullB[MAX_PATH] = {};
    return GetFullPathNameA(a, MAX_PATH, fullA, nullptr) && GetFullPathNameA(b, MAX_PATH, fullB, nullptr) &&
           lstrcmpiA(fullA, fullB) == 0;
}

// Removes the three files before and after each test, so that an existence check sees only what
// that test left behind.
class SpoolNames : public Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        for (const char* f : {kDefaultName, kColourSpool, kGreySpool}) DeleteFileA(f);
    }
    void TearDown() override {
        for (const char* f : {kDefaultName, kColourSpool, kGreySpool}) DeleteFileA(f);
        Transfers::TearDown();
    }
    // Call after Acquire, because the line count comes from the plan it makes. Only the invert
    // filter is applied to the reference.
    Bytes Expected(const ScanRequest& r) const {
        Bytes expected = Reference(g_plan.linesToScan);
        if (r.filter == filter::kInvert) InvertLines(expected.data(), static_cast<uint32_t>(expected.size()), 1);
        return expected;
    }
};

TEST_F(SpoolNames, AFileTransferToADefaultOrSpoolLikeNameIsWhole) {
    struct Case {
        const char* name;
        Mech m;
        ScanRequest r;
        const char* output;
    };
    const Case cases[] = {
        {"colour BMP under the default name", Mech::kBmp, kColour, kDefaultName},
        {"filtered colour TIFF under the default name", Mech::kTiff, kColourInverted, kDefaultName},
        {"filtered grey BMP under the default name", Mech::kBmp, kGreyInverted, kDefaultName},
        {"colour BMP named like the colour spool", Mech::kBmp, kColour, "c:\\WINDOWS\\temp\\XFER_C.TMP"},
        {"filtered grey TIFF named like the grey spool", Mech::kTiff, kGreyInverted, "C:/windows/temp/xfer_g.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are counted from here, so one shown in an earlier case does not fail this one.
        const size_t shown = boxes.boxes().size();
        const Bytes image = Acquire(c.m, c.r, 37, c.output);
        EXPECT_EQ(rc, TWRC_XFERDONE);
        EXPECT_EQ(boxes.boxes().size(), shown) << "no error shown";
        EXPECT_TRUE(image == Expected(c.r)) << "the output holds the whole image";
        EXPECT_TRUE(Exists(c.output)) << "the output is kept";
        for (const char* spool : {kColourSpool, kGreySpool}) {
            // In the last two cases the output is itself one of the spool names and must stay, so
            // only the other name is checked.
            if (!SameFile(spool, c.output)) EXPECT_FALSE(Exists(spool)) << spool << " is gone";
        }
        // Three cases share the default name; a leftover file could pass for the next case's
        // output.
        DeleteFileA(c.output);
        g_session.state = kState500;
    }
}

TEST_F(SpoolNames, AnInterpolatedColourFileUnderTheDefaultNameIsWhole) {
    Acquire(Mech::kTiff, {kModeColour, 2400, {0, 0, 600, 300}, 1, 1}, 37, kDefaultName);
    ASSERT_EQ(rc, TWRC_XFERDONE);
    // Fetch has replaced lines and lineBytes with the sizes from the TIFF header, while g_plan
    // still holds those before the doubling.
    EXPECT_EQ(lines, 2u * g_plan.linesToScan);
    EXPECT_EQ(lineBytes, 2u * g_plan.outputBytesPerLine);
    // The exact size catches both a cut-off image and extra bytes after it.
    EXPECT_EQ(file.size(), 180u + size_t{lines} * lineBytes);
    EXPECT_FALSE(Exists(kColourSpool));
}

TEST_F(SpoolNames, AFileTheHostWroteUnderTheDefaultNameOutlivesASpooledMemoryTransfer) {
    for (const ScanRequest& r : {kColourInverted, kGreyInverted}) {
        SCOPED_TRACE(r.mode);
        const Bytes kept = {'h', 'o', 's', 't', 0, 1, 2, 3};
        {
            // The inner scope closes the stream, so the bytes are on disk and the file is released
            // before the transfer starts.
            std::ofstream f(kDefaultName, std::ios::binary);
            f.write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
        }
        const Bytes image = Acquire(Mech::kMemory, r);
        EXPECT_EQ(rc, TWRC_XFERDONE);
        EXPECT_TRUE(image == Expected(r));
        // ReadAll gives an empty result for a missing file, so this one comparison catches
        // deletion, truncation and overwriting.
        EXPECT_EQ(ReadAll(kDefaultName), kept) << "neither truncated nor deleted";
        g_session.state = kState500;
    }
}

}  // namespace
