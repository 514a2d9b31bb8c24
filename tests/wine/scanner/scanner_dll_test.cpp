// ORBALUX.IOB as the data source sees it: loaded by name, called through its exports with
// real memory, observed through its log exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "outside/scanner/sim_blocks.h"
#include "scanner/chart.h"
#include "scanner/line_sequence.h"
#include "scanner/sim_api.h"
#include "scanner/sim_bytes.h"
#include "scanner/sim_exports_win.h"

namespace {

using AddrChkFn = uint32_t(__stdcall*)();
using SpiCallFn = uint32_t(__stdcall*)(void*, uint32_t, uint32_t);
using BufAddrFn = uint16_t(__stdcall*)(void*, uint32_t, void*, uint32_t);

// Loads the module by name and resolves three exports itself, the others through Bind. After a
// failed load the three pointers here stay null and observable stays false, so Complete() is false
// too. The pointers are good only while this object lives, because the destructor gives the module
// back.
struct Driver : sim::Exports {
    HMODULE module = nullptr;
    AddrChkFn addrChk = nullptr;
    SpiCallFn spiCall = nullptr;
    BufAddrFn bufAddr = nullptr;
    bool observable = false;

    template <typename F>
    void BindDriver(F& f, const char* name) {
        // The step through void* avoids compiler warnings about casting between unlike function
        // types. GetProcAddress gives null for a name the module lacks, and Complete() catches
        // that.
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    Driver() {
        module = LoadLibraryW(L"ORBALUX.IOB");
        if (!module) return;
        BindDriver(addrChk, "ADDR_CHK");
        BindDriver(spiCall, "SPI_CALL");
        BindDriver(bufAddr, "BUF_ADDR");
        observable = Bind(module);
    }
    ~Driver() {
        if (module) FreeLibrary(module);
    }
    bool Complete() const { return addrChk && spiCall && bufAddr && observable; }
};

using simtest::Block;

uint16_t Status(const Block& b) { return sim::GetU16(b.data(), 2); }

// The coordinates are in 1/1200 inch, so a right edge of 10200 at 200 dpi makes 10200 / 1200 * 200
// = 1700 pixels.
Block WindowBlock(uint16_t l, uint16_t t, uint16_t r, uint16_t btm, uint8_t source, uint8_t comp, uint16_t res) {
    return simtest::WindowBlock({l, t, r, btm, source, comp, res});
}

// The blocks and tables hold 32-bit addresses, so this keeps the whole pointer only in a 32-bit
// process.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The raw area and its table, sized in whole lines as the data source does.
struct RawArea {
    std::vector<uint8_t> memory;
    // Sized for the largest number of entries, because BUF_ADDR is not told how long the table is.
    std::vector<uint8_t> table = std::vector<uint8_t>(sim::kMaxSegmentEntries * sim::off::kSegEntryBytes, 0);
    uint16_t entries = 0;
    // The 0xCD fill makes untouched memory differ from the zeros that a delivered blank line must
    // hold.
    RawArea(const Driver& d, uint32_t bytes, uint32_t lineBytes) : memory(bytes, 0xCD) {
        // The table now holds addresses inside memory, so neither vector may be resized or
        // reallocated afterwards. BUF_ADDR has to fill the table before its entries can be fitted
        // to whole lines.
        entries = d.bufAddr(memory.data(), bytes, table.data(), lineBytes);
        simtest::FitEntriesToLines(table.data(), entries, lineBytes);
    }
    Block ReadBlock(uint32_t rawLineBytes, uint32_t lines, bool colour) {
        // The block takes the index of the last entry, not the count. With no entries the
        // subtraction would wrap to 65535, so BUF_ADDR must have succeeded first.
        return simtest::ReadBlock(rawLineBytes, lines, colour, static_cast<uint16_t>(entries - 1), Address(table.data()));
    }
    // Lines in landing order.
    std::vector<uint8_t> Landed(uint32_t lineBytes, uint32_t lines) const {
        // Collects the lines through the segment table instead of straight from memory, and the
        // lambda turns each 32-bit table address back into a pointer.
        return simtest::Landed(table.data(), lineBytes, lines,
                               [](uint32_t a) { return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(a)); });
    }
};

class ScannerModule : public ::testing::Test {
protected:
    Driver d;
    // A fatal failure in SetUp makes gtest skip the test body, which is why the tests call the
    // driver's pointers without checking them.
    void SetUp() override {
        ASSERT_TRUE(d.module) << "ORBALUX.IOB not found beside the test program";
        ASSERT_TRUE(d.Complete());
    }
    // Returns bytes per line and number of lines for the window set before. The block's own status
    // is not looked at, so callers check the two numbers.
    std::pair<uint32_t, uint32_t> ImageStatus() {
        Block b(256, 0);
        sim::PutU16(b.data(), 6, 1);
        d.spiCall(b.data(), 1, sim::kCmdImageStatus);
        return {sim::GetU16(b.data(), 16), sim::GetU16(b.data(), 18)};
    }
};

TEST_F(ScannerModule, IdentifiesWithHandleZeroAndOne) {
    ASSERT_EQ(d.configure("[Scanner]\nTransparency=1\nFeeder=1\nFeederPages=2\nFirmware=1.05\n"), 1);
    EXPECT_EQ(d.addrChk(), 1u);
    for (uint32_t handle : {0u, 1u}) {
        Block b(256, 0);
        d.spiCall(b.data(), handle, sim::kCmdTestUnitReady);
        EXPECT_EQ(Status(b), 0) << handle;
        EXPECT_EQ(b[10 + 63], 0x4C) << handle;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[42]), 4), "1.05") << handle;
    }
    // Two records for two SPI_CALLs show that ADDR_CHK adds none to the log, and that each record
    // keeps the handle it was called with.
    const auto log = d.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].handle, 0u);
    EXPECT_EQ(log[1].handle, 1u);
    EXPECT_EQ(d.pagesLeft(), 2u);
}

TEST_F(ScannerModule, ColourScanDeliversTheReferenceInTheAccumulatorOrder) {
    ASSERT_EQ(d.configure("[Scanner]\nBaseLineRate=1200\nDelays=0,8,16\n"), 1);
    const sim::Window w{0, 0, 10200, 3600};
    Block win = WindowBlock(0, 0, 10200, 3600, 0, 3, 200);
    d.spiCall(win.data(), 1, sim::kCmdSetWindow);
    ASSERT_EQ(Status(win), 0);
    const auto [bpl, lines] = ImageStatus();
    ASSERT_EQ(bpl, 1700u * 3);
    ASSERT_EQ(lines, 600u);
    sim::RenderRequest r;
    r.window = w;
    r.resolution = 200;
    std::vector<uint8_t> ref(size_t{bpl} * lines);
    ASSERT_EQ(sim::RenderRows(r, 0, lines, ref.data(), ref.size()), 1);
    // One read lands 300 lines of 1700 bytes, 510000 in all, which fits the 524288 bytes here. The
    // line length is a third of bpl because each landed line carries a single channel.
    RawArea raw(d, 8 * 65536, bpl / 3);
    const uint8_t delays[3] = {0, 8, 16};
    sim::LineSequence seq;
    // The expected order is computed from the same rate and delays that were given to configure
    // above; changing one without the other makes the comparison fail.
    sim::StartSequence(seq, 200, 1200, delays);
    uint32_t mismatches = 0, blue = 0;
    // Channel 2 has the longest delay, so the loop counts its lines to decide when the scan has
    // been read. Blocks are compared whole, so the count may pass 600 within the last one.
    while (blue < lines) {
        Block rd = raw.ReadBlock(bpl, 300, true);
        d.spiCall(rd.data(), 1, sim::kCmdRead);
        ASSERT_EQ(Status(rd), 0);
        const auto landed = raw.Landed(bpl / 3, 300);
        for (uint32_t l = 0; l < 300; ++l) {
            const auto line = sim::NextLine(seq);
            if (line.channel == 2) ++blue;
            for (uint32_t i = 0; i < bpl / 3; i += 3) {
                // The reference interleaves three channels while a landed line has one: row 1,
                // pixel 3, channel 2 is byte 5100 + 9 + 2 = 5111. Rows past the end of the window
                // must arrive as zeros.
                const uint8_t want = line.row < lines ? ref[size_t{line.row} * bpl + 3 * i + line.channel] : 0;
                mismatches += landed[size_t{l} * (bpl / 3) + i] != want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    Block stop(256, 0);
    d.spiCall(stop.data(), 1, sim::kCmdStop);
    size_t stops = 0;
    for (const auto& rec : d.Log()) stops += rec.command == sim::kCmdStop;
    EXPECT_EQ(stops, 1u);
}

TEST_F(ScannerModule, BadInputGetsAStatusAndNoCrash) {
    ASSERT_EQ(d.configure(""), 1);
    // Without a block there is nowhere to write a status, so it has to come back as the return
    // value.
    EXPECT_EQ(d.spiCall(nullptr, 1, sim::kCmdTestUnitReady), sim::kStatusBadBlock);
    Block win = WindowBlock(0, 0, 1200, 1200, 0, 2, 100);
    d.spiCall(win.data(), 1, sim::kCmdSetWindow);
    ASSERT_EQ(Status(win), 0);
    RawArea raw(d, 65536, 100);
    // Segment addresses that are not the caller's memory.
    for (uint32_t address : {0x10u, 0xFFFF0000u}) {
        // Replaces a segment address after BUF_ADDR has built a valid table, so the read is what
        // has to notice it.
        sim::PutU32(raw.table.data(), 8, address);
        Block rd = raw.ReadBlock(100, 10, false);
        d.spiCall(rd.data(), 1, sim::kCmdRead);
        EXPECT_EQ(Status(rd), sim::kStatusBadBlock) << address;
    }
    Block rd = raw.ReadBlock(100, 10, false);
    sim::PutU32(rd.data(), 28, 0x20);   // table address not the caller's
    d.spiCall(rd.data(), 1, sim::kCmdRead);
    EXPECT_EQ(Status(rd), sim::kStatusBadBlock);
    // A table that cannot be written yields zero entries, which is how BUF_ADDR reports failure.
    EXPECT_EQ(d.bufAddr(raw.memory.data(), 65536, nullptr, 100), 0);
    EXPECT_EQ(d.bufAddr(raw.memory.data(), 65536, reinterpret_cast<void*>(0x30), 100), 0);
    Block b(256, 0);
    d.spiCall(b.data(), 1, 12);
    EXPECT_EQ(Status(b), sim::kStatusBadCommand);
}

// A global, because the tick source is a plain function pointer that carries no context.
uint32_t g_now = 5000;
uint32_t __stdcall VirtualNow() { return g_now; }

// The stop comes at tick 5000 and BusyMs is 2000, so the scanner is busy at 5000 and ready at
// exactly 7000: the end of the interval already counts as ready.
TEST_F(ScannerModule, BusyAfterAScanOnTheTestsClock) {
    ASSERT_EQ(d.configure("[Scanner]\nBusyMs=2000\n"), 1);
    d.setTickSource(VirtualNow);
    Block win = WindowBlock(0, 0, 1200, 1200, 0, 2, 50);
    d.spiCall(win.data(), 1, sim::kCmdSetWindow);
    RawArea raw(d, 65536, 50);
    Block rd = raw.ReadBlock(50, 50, false);
    d.spiCall(rd.data(), 1, sim::kCmdRead);
    ASSERT_EQ(Status(rd), 0);
    Block stop(256, 0);
    d.spiCall(stop.data(), 1, sim::kCmdStop);
    Block ready(256, 0);
    d.spiCall(ready.data(), 1, sim::kCmdReadyTest);
    EXPECT_EQ(Status(ready), sim::kStatusNotReady);
    g_now += 2000;
    d.spiCall(ready.data(), 1, sim::kCmdReadyTest);
    EXPECT_EQ(Status(ready), 0);
    d.setTickSource(nullptr);
}

// GetTempPathW ends its result with a backslash, so the name is appended without one.
std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}
// Keeps the low byte of each character, so only a path of plain ASCII characters is sure to
// survive.
std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += static_cast<char>(c);
    return s;
}

TEST_F(ScannerModule, LogFileAndLogLinesTellTheSameCommands) {
    const std::wstring path = TempPath(L"scansim_test.log");
    // Lines left by an earlier run could otherwise satisfy the searches below.
    DeleteFileW(path.c_str());
    ASSERT_EQ(d.configure(("[Scanner]\nLogFile=" + Narrow(path) + "\n").c_str()), 1);
    Block b(256, 0);
    d.spiCall(b.data(), 0, sim::kCmdTestUnitReady);
    Block lamp(256, 0);
    d.spiCall(lamp.data(), 1, sim::kCmdLamp);
    char line[256];
    // The index counts from zero, so 1 is the lamp command; an index past the last record, such as
    // 7, gives length 0.
    ASSERT_GT(d.logLine(1, line, sizeof line), 0u);
    EXPECT_NE(std::string(line).find("cmd=14"), std::string::npos) << line;
    EXPECT_EQ(d.logLine(7, line, sizeof line), 0u);
    // Sharing for writing lets this open succeed even while the driver still holds the log open.
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char text[1024] = {};
    DWORD got = 0;
    ReadFile(f, text, sizeof text - 1, &got, nullptr);
    CloseHandle(f);
    const std::string file(text, got);
    EXPECT_NE(file.find("seq=1 cmd=0 status=0x0000 handle=0"), std::string::npos) << file;
    EXPECT_NE(file.find(line), std::string::npos) << file;
    d.logClear();
    EXPECT_EQ(d.logCount(), 0u);
    // Drops the log file from the configuration before the file itself is deleted.
    d.configure("");
    DeleteFileW(path.c_str());
}

TEST_F(ScannerModule, BedPictureReplacesTheChart) {
    // 2 x 1 picture: left half red, right half blue.
    std::vector<uint8_t> bmp = simtest::Bmp24(2, 1);
    // Bitmap pixels are stored blue, green, red, and start after the 54 header bytes.
    const uint8_t px[6] = {0, 0, 255, 255, 0, 0};
    std::copy(px, px + 6, bmp.begin() + 54);
    const std::wstring path = TempPath(L"scansim_bed.bmp");
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr);
    // The file was opened without sharing, so the driver could not read it until this handle is
    // closed.
    CloseHandle(f);
    ASSERT_EQ(d.configure(("[Scanner]\nBedImage=" + Narrow(path) + "\n").c_str()), 1);
    Block win = WindowBlock(0, 0, 10200, 1200, 0, 2, 10);
    d.spiCall(win.data(), 1, sim::kCmdSetWindow);
    ASSERT_EQ(Status(win), 0);
    RawArea raw(d, 65536, 85);
    Block rd = raw.ReadBlock(85, 1, false);
    d.spiCall(rd.data(), 1, sim::kCmdRead);
    ASSERT_EQ(Status(rd), 0);
    const auto row = raw.Landed(85, 1);
    const uint16_t red[3] = {1023, 0, 0}, blue[3] = {0, 0, 1023};
    // At 10 dpi the 8.5 inch line has 85 pixels and the picture's halves meet near 42, so 10 lies
    // in the red and 80 in the blue. The shift takes 10-bit luminance to 8 bits, 1023 to 255.
    EXPECT_EQ(row[10], sim::Luminance10(red) >> 2);
    EXPECT_EQ(row[80], sim::Luminance10(blue) >> 2);
    EXPECT_EQ(d.configure("[Scanner]\nBedImage=no such file.bmp\n"), 0);
    DeleteFileW(path.c_str());
    d.configure("");
}

}  // namespace
