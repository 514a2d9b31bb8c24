// The installed data source, loaded as a host loads it: from the install directory, called
// only through its exported DS_Entry.
#include <gtest/gtest.h>

#include <windows.h>

#include "shared/twain.h"
#include "support/bench.h"

namespace {
using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// SetUp loads the module from the install directory and finds the entry by name at run time; each
// test then calls through that pointer with the same host identity.
class InstalledSource : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryW((bench::InstallDir() + L"ORBALUX.ds").c_str());
        ASSERT_NE(module, nullptr) << "ORBALUX.ds is not installed in the prefix";
        entry = reinterpret_cast<DsEntryFn>(GetProcAddress(module, "DS_Entry"));
        ASSERT_NE(entry, nullptr);
    }
    // A failed assertion in SetUp still leads here, so the handle can be null when the load
    // failed.
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    HMODULE module = nullptr;
    DsEntryFn entry = nullptr;
    TW_IDENTITY host = bench::HostIdentity(3, "Bench Host");
};

TEST_F(InstalledSource, ExportsDsEntryByItsPlainName) {
    // A 32-bit stdcall function may be exported with its argument bytes in the name: five
    // arguments of 4 bytes give @20. Neither decorated form may be found; SetUp has already found
    // the plain one.
    EXPECT_EQ(GetProcAddress(module, "DS_Entry@20"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_DS_Entry@20"), nullptr);
}

TEST_F(InstalledSource, AnswersAHostInState300) {
    TW_IDENTITY id{};
    ASSERT_EQ(entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.Version.Info, "Tavrin Flatbed Scanners Twain DS ");
    EXPECT_STREQ(id.Manufacturer, "Tavrin_ Inc.");
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 5);

    MSG message{};
    // The message field starts at 0x4444, so MSG_NULL afterwards shows that the entry wrote it.
    TW_EVENT event{&message, 0x4444};
    EXPECT_EQ(entry(&host, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);

    TW_UINT32 parent = 0;
    EXPECT_EQ(entry(&host, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_FAILURE);
    EXPECT_EQ(entry(&host, DG_IMAGE, 0x0199, MSG_GET, &parent), TWRC_FAILURE);
}

}  // namespace
