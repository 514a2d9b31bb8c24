// The installed preview module (prescan.dll), loaded as the data source loads it: from the
// install directory, called only through PreScan_Image, against the installed simulated
// scanner. This program holds the scanner module too, so that its configuration and command
// log outlast the preview module's own load and unload of it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/chart.h"
#include "scanner/sim_api.h"
#include "scanner/sim_exports_win.h"
#include "shared/preview_module.h"

namespace previewbench {

using Bytes = std::vector<uint8_t>;

// The bitmap as a reader sees it: header fields and the rows top-down as R G B.
struct Bitmap {
    Bytes file;
    uint32_t width = 0, height = 0, rowBytes = 0;
    Bytes rgb;               // width x 3 bytes per row, first row = top of the bed
    bool paddingZero = true; // the bytes that pad each row
};
// Parses a 24-bit bottom-up bitmap; false (with a test failure) when the headers are not
// those of the preview bitmap.
bool ParseBitmap(const Bytes& file, Bitmap& out);

std::optional<Bytes> ReadWholeFile(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const Bytes& bytes);

// The rows the scanner renders of the whole bed at `resolution` through the tables the tests
// derive from the written curve rule (tables 0 and 1 red, 2 green, 3 blue), as R G B rows;
// halved (the doubled preview) each 2 x 2 pixels give their rounded mean.
struct Reference {
    uint32_t width = 0, height = 0;
    Bytes rgb;
};
Reference RenderPreview(uint32_t resolution, bool halved);

class PreviewModule : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the simulator's configuration ([Scanner] with BusyMs=0 and `extra`) and clears
    // its log.
    void Configure(const std::string& extra);
    uint16_t Run(uint32_t film = 0, uint32_t source = 0) { return entry(film, source, 0, 0x5A5A); }
    std::vector<sim::LogRecord> Log() const { return sim.Log(); }
    std::vector<uint32_t> Commands() const;

    static std::wstring BitmapPath();

    HMODULE scanner = nullptr;
    HMODULE module = nullptr;
    preview::PreScanImageFn entry = nullptr;
    sim::Exports sim;
};

}  // namespace previewbench
