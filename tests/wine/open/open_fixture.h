// The open and close fixture: a fresh module, the simulated scanner loaded beside the data
// source, no watch.ini and no "PageWise" section, and the virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "device/io_driver.h"
#include "protocol/entry.h"
#include "scanner/sim_exports_win.h"
#include "shared/command_blocks.h"
#include "shared/session.h"
#include "support/bench.h"

namespace open_bench {

inline std::wstring WatchIni() { return bench::WindowsDir() + L"\\watch.ini"; }

// The companion program counts as installed while this lives: UI.EXE in the install directory
// (the test fails if a real one is there) and its window title BRAND + " " + DSNAME, given by
// `brand` and `dsName`, in the profile.
class CompanionInstalled {
public:
    CompanionInstalled(const wchar_t* brand, const wchar_t* dsName) {
        EXPECT_EQ(GetFileAttributesW(file_.c_str()), INVALID_FILE_ATTRIBUTES) << "a real UI.EXE is installed";
        const HANDLE file = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", brand);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", dsName);
    }
    ~CompanionInstalled() {
        DeleteFileW(file_.c_str());
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", nullptr);
    }
    CompanionInstalled(const CompanionInstalled&) = delete;
    CompanionInstalled& operator=(const CompanionInstalled&) = delete;

private:
    std::wstring file_ = bench::InstallDir() + L"UI.EXE";
};

class OpenClose : public ::testing::Test {
protected:
    void SetUp() override {
        bench::VirtualClock::Install();
        bench::AttachFreshModule();
        DeleteFileW(WatchIni().c_str());
        for (const wchar_t* key : {L"DRIVER", L"LANGUAGE", L"FIRMWAREVER"}) bench::SetProfile(L"ORBALUXINFO", key, nullptr);
        WriteProfileStringW(L"PageWise", nullptr, nullptr);
        sim_ = LoadLibraryW((bench::InstallDir() + L"ORBALUX.IOB").c_str());
        ASSERT_NE(sim_, nullptr) << "ORBALUX.IOB is not installed";
        ASSERT_TRUE(exports_.Bind(sim_)) << "ORBALUX.IOB is the simulated scanner";
        Configure("");
        dsId_ = g_session.sourceIdentity;
    }
    void TearDown() override {
        if (g_session.state != kState300) {
            TW_IDENTITY host = host_;
            DsEntry(&host, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        }
        if (sim_) FreeLibrary(sim_);
        DeleteFileW(WatchIni().c_str());
    }
    void Configure(const char* ini) {
        exports_.configure(ini);
    }
    TW_UINT16 Open(TW_IDENTITY& host) { return DsEntry(&host, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsId_); }
    TW_UINT16 Open() { return Open(host_); }
    TW_UINT16 Close() { return DsEntry(&host_, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr); }
    void ExpectClosedAndReleased() {
        EXPECT_EQ(g_session.state, kState300);
        EXPECT_EQ(g_session.appIdentity.Id, 0u);
        EXPECT_EQ(g_session.hostBound, 0u);
        EXPECT_FALSE(IoDriverBound());
        EXPECT_EQ(SendCommand(g_blocks.stop.data(), 6), kStatusNoDriver) << "no driver is called after the close";
    }

    HMODULE sim_ = nullptr;
    sim::Exports exports_;
    TW_IDENTITY host_ = bench::HostIdentity(7, "Bench Host");
    TW_IDENTITY dsId_{};
};

}  // namespace open_bench
