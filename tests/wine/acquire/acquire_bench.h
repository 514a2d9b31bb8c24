// The data source's acquisition engine driven in-process against the simulated scanner: the
// driver is bound as the product binds it, the simulator is configured through its extra
// exports and its command log tells what the scanner received.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/disk_space.h"
#include "acquire/memory_seam.h"
#include "acquire/scan_plan.h"
#include "acquire/transfer_buffers.h"
#include "device/identify.h"
#include "device/io_driver.h"
#include "scanner/chart.h"
#include "scanner/sim_api.h"
#include "scanner/sim_exports_win.h"
#include "shared/capability_state.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/strings.h"
#include "shared/transfer_setup.h"
#include "support/bench.h"

namespace acqbench {

// A test name from a case's name: letters and digits kept, everything else '_'.
struct CaseName {
    // The result serves as a test name suffix, and googletest takes only letters, digits and
    // underscores there. Case names must still differ after the replacement: "a-b" and "a b" both
    // become "a_b", which googletest rejects as a duplicate.
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // above 127 can have.
        for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    }
};

// Whether a recorded box showed the text of string `id`.
inline bool Shown(const bench::MessageBoxRecorder& boxes, uint16_t id) {
    const std::wstring text = LoadText(id);
    // A box counts when the string appears anywhere in its text, so surrounding words do no harm;
    // a string that loads empty would match the first recorded box.
    for (const auto& b : boxes.boxes())
        if (b.text.find(text) != std::wstring::npos) return true;
    return false;
}

// Attach has to succeed before the log is read. Commands keeps the order and repeats of the log,
// while Count only tallies one command, so order checks need the former.
struct Simulator : sim::Exports {
    bool Attach() {
        // GetModuleHandleW finds only modules that are already loaded and adds no reference, so
        // the driver has to be bound first and stay loaded while its exports are in use. The bare
        // name is the fallback when the full path finds nothing.
        HMODULE m = GetModuleHandleW((bench::InstallDir() + L"ORBALUX.IOB").c_str());
        if (m == nullptr) m = GetModuleHandleW(L"ORBALUX.IOB");
        return Bind(m);
    }
    std::vector<uint32_t> Commands() const {
        std::vector<uint32_t> out;
        for (const auto& r : Log()) out.push_back(r.command);
        return out;
    }
    size_t Count(uint32_t command) const {
        size_t n = 0;
        for (const auto& r : Log()) n += r.command == command;
        return n;
    }
};

// What a scan asks for.
struct ScanRequest {
    uint16_t mode = kModeGrey;
    uint16_t res = 300;
    // Edges are in 1/1200 inch: 1200 units at 300 dpi make 1200 * 300 / 1200 = 300 pixels.
    ScanFrame frame{0, 0, 1200, 1200};
    uint16_t dpiScale = 0;
    uint8_t xferMech = 2;  // memory
    uint32_t deMoire = 0;
    uint16_t filter = 0;
};

// A test calls Plan first, since Reference and RunStrips both read the g_plan and blocks it leaves
// behind. The product state is global, so SetUp resets it for each test.
class AcquireBench : public ::testing::Test {
protected:
    void SetUp() override {
        bench::VirtualClock::Install();
        bench::AttachFreshModule();
        bench::ClearDsmCalls();
        for (const wchar_t* key : {L"DRIVER", L"DSLANGUAGE", L"SCANSETTING", L"AutoAlloc", L"AllocSize"})
            bench::SetProfile(L"ORBALUXINFO", key, nullptr);
        // Binding loads the driver that Attach then looks up, and Configure needs the exports
        // Attach binds; the order of these three cannot change.
        ASSERT_EQ(BindIoDriver(), 1) << "the simulated scanner is installed";
        ASSERT_TRUE(sim.Attach());
        Configure("");
        host = bench::HostIdentity(11, "Acquire Test Host");
        g_session.appIdentity = host;
        g_session.state = kState500;
        g_session.scannerWindow = nullptr;
        g_window = ScannerWindowState{};
        g_window.commandsEnabled = 1;
        g_plan = ScanPlan{};
        g_acq = AcquisitionState{};
        ResetMemorySeam();
        SetFreeSpaceOverride(1ull << 40);
        g_scanner.modelCode = 1200;
        const std::string temp = "C:\\windows\\temp\\ORBALUX.TMP";
        // The copy below leaves out the terminating zero, so this clearing supplies it.
        std::memset(g_defaultFileSetup.FileName, 0, sizeof g_defaultFileSetup.FileName);
        std::memcpy(g_defaultFileSetup.FileName, temp.data(), temp.size());
    }
    // Buffers are released while the memory seam and the driver are still in place.
    void TearDown() override {
        ReleaseTransferBuffers();
        ClearFreeSpaceOverride();
        ResetMemorySeam();
        UnbindIoDriver();
    }

    void Configure(const std::string& extra) {
        // `extra` follows the section header, so bare key lines land in [Scanner]; it may also
        // open sections of its own.
        const std::string ini = "[Scanner]\nBusyMs=0\n" + extra;
        ASSERT_EQ(configure(ini), 1);
        sim.logClear();
    }
    // Passes the text unchanged and returns the raw result, without the assertion, the BusyMs line
    // or the log clearing of Configure.
    int configure(const std::string& text) { return sim.configure(text.c_str()); }

    void ApplyRequest(const ScanRequest& r) {
        // Start values go in first; applied later they could overwrite the request's fields.
        ApplySettingsStartValues();
        g_settings.scanMode = r.mode;
        g_settings.dpiScale = r.dpiScale;
        g_settings.deMoire = r.deMoire;
        g_settings.filterMode = r.filter;
        g_settings.feederPresent = 0;
        g_settings.feederSelected = 0;
        g_caps.xferMechIndex = r.xferMech;
        g_caps.fileFormatIndex = 0;
        SetScanRes(r.res);
        // The width in pixels keeps its fraction: 1201 units at 300 dpi give 300.25.
        g_scanner.frameWidthValue = static_cast<double>(r.frame.right - r.frame.left) * r.res / 1200.0;
    }

    int Plan(const ScanRequest& r) {
        // From here the log holds only what this plan and the transfer after it send.
        sim.logClear();
        ApplyRequest(r);
        ScanFrame frame = r.frame;
        planned = frame;
        const int ok = PrepareScan(nullptr, SourceSelection{0, 0, 0}, frame);
        // Keeps the frame as it stands after PrepareScan, for comparison with the requested one.
        planned = frame;
        return ok;
    }

    // The scanner's own rendering of the planned window, as the lines it delivers.
    std::vector<uint8_t> Reference(uint32_t rows) const {
        sim::RenderRequest req;
        const Block& w = g_blocks.setWindow;
        req.window = {w.u16(cmd::set_window::kLeft), w.u16(cmd::set_window::kTop), w.u16(cmd::set_window::kRight),
                      w.u16(cmd::set_window::kBottom)};
        req.resolution = w.u16(cmd::set_window::kResolution);
        req.mode = static_cast<sim::Mode>(w.u8(cmd::set_window::kComposition));
        sim::ToneTables tables = sim::IdentityTables();
        const ToneBlock& t = g_blocks.toneTables;
        for (unsigned i = 0; i < 4; ++i) {
            // Each table is a 16-bit count followed by its entries, hence the + 2 below. Entries
            // beyond the count keep their identity values.
            const size_t at = cmd::send_tone_tables::kFirstCount + i * cmd::send_tone_tables::kTableStride;
            tables.count[i] = t.u16(at);
            for (size_t e = 0; e < tables.count[i] && e < sim::kToneEntries; ++e) tables.entry[i][e] = t.u8(at + 2 + e);
        }
        tables.threshold = t.u8(cmd::send_tone_tables::kThreshold);
        tables.kind = t.u8(cmd::send_tone_tables::kKind);
        req.tables = &tables;
        std::vector<uint8_t> out(size_t{rows} * g_plan.scannerBytesPerLine);
        // A failed rendering is recorded without ending the test, and the buffer is still
        // returned.
        EXPECT_EQ(sim::RenderRows(req, 0, rows, out.data(), out.size()), 1);
        return out;
    }

    // Runs the memory loop to its end with host buffers of `rowsPerStrip` rows; returns the
    // rows of every strip and appends the image bytes.
    std::vector<uint32_t> RunStrips(uint32_t rowsPerStrip, std::vector<uint8_t>& image, uint32_t maxCalls = 100000) {
        std::vector<uint32_t> strips;
        // Reduced rows are shorter than the scanned lines.
        const uint32_t rowBytes = g_plan.deMoireReduction ? g_plan.reducedLineBytes : g_plan.deliveredBytesPerRow;
        std::vector<uint8_t> buffer(size_t{rowsPerStrip} * rowBytes);
        // The limit ends the loop even if the transfer never reports completion.
        for (uint32_t call = 0; call < maxCalls; ++call) {
            // The descriptor is rebuilt for every call because the transfer reports its row count
            // in it, and the same buffer is reused, so each strip must be copied out before the
            // next call.
            g_hostStrip = HostStrip{buffer.data(), static_cast<uint32_t>(buffer.size()), buffer.data(), 0,
                                    g_plan.deliveredBytesPerRow};
            // A failed call also ends the loop and returns the strips so far; callers tell the two
            // apart by g_session.returnCode.
            if (!TransferMemoryStrip()) break;
            strips.push_back(g_hostStrip.rows);
            // Only the rows reported are appended: 44 rows of 900 bytes add 39600 bytes, even from
            // a buffer sized for 128 rows.
            image.insert(image.end(), buffer.begin(),
                         buffer.begin() + size_t{g_hostStrip.rows} * rowBytes);
            // Checked after the append, so the strip that completes the image is included.
            if (g_session.returnCode == TWRC_XFERDONE) break;
        }
        return strips;
    }

    Simulator sim;
    TW_IDENTITY host{};
    bench::MessageBoxRecorder boxes;
    ScanFrame planned{};
};

}  // namespace acqbench
