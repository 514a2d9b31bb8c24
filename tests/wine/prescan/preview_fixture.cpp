/*
 * Loads the simulated scanner and the preview module for a test, and supplies both the bitmap
 * reader and the reference picture to compare with. ParseBitmap turns a file into top-down RGB
 * rows, the same layout RenderPreview produces from the simulator's own renderer, so the two can
 * be compared byte for byte. SetUp configures the scanner before it loads the preview module, and
 * TearDown unloads them in the opposite order.
 */
#include "preview_fixture.h"


#include "support/bench.h"
#include "support/tone_rule.h"

namespace previewbench {

namespace {
// Little-endian read; the caller makes sure that four bytes are there. The top byte is widened to
// unsigned first, because shifting 0x80 or more by 24 would not fit a signed int.
uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t U16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
}  // namespace

bool ParseBitmap(const Bytes& file, Bitmap& out) {
    out = Bitmap{};
    out.file = file;
    EXPECT_GE(file.size(), 54u);
    // EXPECT_GE only records the failure; this return keeps the header reads inside the buffer.
    if (file.size() < 54) return false;
    out.width = U32(file, 18);
    out.height = U32(file, 22);
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 colour bytes and takes 16.
    out.rowBytes = (3 * out.width + 3) / 4 * 4;
    const bool headers = file[0] == 'B' && file[1] == 'M' && U32(file, 2) == file.size() && U32(file, 6) == 0 &&
                         U32(file, 10) == 54 && U32(file, 14) == 40 && U16(file, 26) == 1 && U16(file, 28) == 24 &&
                         U32(file, 30) == 0 && U32(file, 34) == 0 && U32(file, 38) == 0 && U32(file, 42) == 0 &&
                         U32(file, 46) == 0 && U32(file, 50) == 0 &&
                         file.size() == 54 + size_t{out.rowBytes} * out.height;
    EXPECT_TRUE(headers) << "headers of a 24-bit bottom-up bitmap, " << out.width << " x " << out.height << ", "
                         << file.size() << " bytes";
    if (!headers) return false;
    out.rgb.resize(size_t{3} * out.width * out.height);
    for (uint32_t r = 0; r < out.height; ++r) {
        // The file stores the bottom row first, so with a height of 3 output row 0 comes from
        // stored row 2. The index 2 - c below turns blue, green, red into red, green, blue.
        const uint8_t* row = file.data() + 54 + size_t{out.height - 1 - r} * out.rowBytes;
        for (uint32_t x = 0; x < out.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) out.rgb[(size_t{r} * out.width + x) * 3 + c] = row[3 * x + 2 - c];
        // A non-zero padding byte clears the flag but does not make the parse fail; the caller has
        // to check it.
        for (uint32_t p = 3 * out.width; p < out.rowBytes; ++p) out.paddingZero = out.paddingZero && row[p] == 0;
    }
    return true;
}

std::optional<Bytes> ReadWholeFile(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Bytes bytes(GetFileSize(h, nullptr));
    DWORD read = 0;
    // An empty file is a valid result and skips the read; a short read gives nullopt, so partial
    // contents are not returned.
    const bool ok = bytes.empty() || (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                                      read == bytes.size());
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return bytes;
}

// Replaces an existing file. A short write returns false but leaves the file in place.
bool WriteWholeFile(const std::wstring& path, const Bytes& bytes) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(h);
    return ok;
}

Reference RenderPreview(uint32_t resolution, bool halved) {
    sim::ToneTables tables;
    // Four tables serve three channels: tables 0 and 1 both take the curve of channel 0.
    const int channelOfTable[4] = {0, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        const tonerule::Derived d = tonerule::MatchingCurve(channelOfTable[k]);
        EXPECT_TRUE(d.unambiguous) << "a curve entry lies on a rounding edge";
        const tonerule::WideTable wide = tonerule::Widen(d.table);
        tables.count[k] = 1024;
        for (size_t e = 0; e < wide.size(); ++e) tables.entry[k][e] = wide[e];
    }
    sim::RenderRequest req;
    req.window = {0, 0, sim::kBedWidth, sim::kBedLength};
    req.resolution = resolution;
    req.mode = sim::Mode::Colour;
    req.tables = &tables;
    sim::Geometry g;
    Reference ref;
    // On failure the caller gets an empty reference and the test is already marked as failed.
    if (!sim::ComputeGeometry(req.window, resolution, req.mode, g)) {
        ADD_FAILURE() << "no geometry at " << resolution << " dpi";
        return ref;
    }
    Bytes rows(size_t{g.bytesPerLine} * g.lines);
    EXPECT_EQ(sim::RenderRows(req, 0, g.lines, rows.data(), rows.size()), 1);
    if (!halved) {
        ref = {g.pixels, g.lines, std::move(rows)};
        return ref;
    }
    // Rounds up so an odd last column or line is kept: 5 pixels become 3, the last made from a
    // single source column.
    ref.width = (g.pixels + 1) / 2;
    ref.height = (g.lines + 1) / 2;
    ref.rgb.resize(size_t{3} * ref.width * ref.height);
    for (uint32_t r = 0; r < ref.height; ++r)
        for (uint32_t x = 0; x < ref.width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                // Averages up to 2 x 2 source pixels; at an odd edge the loops stop early and
                // count is 2 or 1.
                uint32_t sum = 0, count = 0;
                for (uint32_t dy = 0; dy < 2 && 2 * r + dy < g.lines; ++dy)
                    for (uint32_t dx = 0; dx < 2 && 2 * x + dx < g.pixels; ++dx, ++count)
                        sum += rows[(size_t{2 * r + dy} * g.pixels + 2 * x + dx) * 3 + c];
                // Rounds to the nearest integer with halves going up: sum 10 over 4 pixels gives
                // (20 + 4) / 8 = 3, and sum 9 gives 22 / 8 = 2.
                ref.rgb[(size_t{r} * ref.width + x) * 3 + c] = static_cast<uint8_t>((2 * sum + count) / (2 * count));
            }
    return ref;
}

void PreviewModule::SetUp() {
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);
    scanner = LoadLibraryW((bench::InstallDir() + L"ORBALUX.IOB").c_str());
    ASSERT_NE(scanner, nullptr) << "the simulated scanner is installed";
    ASSERT_TRUE(sim.Bind(scanner));
    Configure("");
    // Removes a bitmap left by an earlier run, so a test cannot mistake it for its own result.
    DeleteFileW(BitmapPath().c_str());
    module = LoadLibraryW((bench::InstallDir() + preview::kModuleFile).c_str());
    ASSERT_NE(module, nullptr) << "prescan.dll is installed";
    entry = reinterpret_cast<preview::PreScanImageFn>(
        reinterpret_cast<void*>(GetProcAddress(module, preview::kExportName)));
    ASSERT_NE(entry, nullptr);
}

// Also runs when SetUp stopped early, hence the null checks.
void PreviewModule::TearDown() {
    if (module) FreeLibrary(module);
    if (scanner) FreeLibrary(scanner);
    DeleteFileW(BitmapPath().c_str());
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);
}

// The extra lines continue the [Scanner] section unless they open one of their own. Clearing the
// log makes Commands() report only what was sent after this call.
void PreviewModule::Configure(const std::string& extra) {
    ASSERT_EQ(sim.configure(("[Scanner]\nBusyMs=0\n" + extra).c_str()), 1) << extra;
    sim.logClear();
}

std::vector<uint32_t> PreviewModule::Commands() const {
    std::vector<uint32_t> out;
    for (const auto& r : Log()) out.push_back(r.command);
    return out;
}

std::wstring PreviewModule::BitmapPath() { return bench::InstallDir() + preview::kBitmapFile; }

}  // namespace previewbench
