// The preview image under Windows: the bitmap file read into a moveable global block, and drawn
// into device contexts of 8 and 24 bits per pixel, compared pixel for pixel.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/preview_bitmaps.h"
#include "imaging/byte_ops.h"
#include "imaging/document_area.h"
#include "imaging/frame_balance.h"
#include "imaging/preview_image.h"
#include "imaging/preview_win.h"
#include "imaging/tone_tables.h"
#include "support/bench.h"
#include "support/import_patch.h"

namespace {

using previewbmp::Rgb;
using Bytes = std::vector<uint8_t>;

// GetTempPathW returns a path that already ends in a backslash. The name is fixed, so all tests
// here share one file and TearDown removes it.
std::wstring TestFile() {
    wchar_t dir[MAX_PATH]{};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"orbalux_preview_test.bmp";
}

// The loaded block's bytes.
Bytes LoadedBlock() {
    // Locked only while the bytes are copied. The copy stays valid after the block is unlocked,
    // freed or replaced.
    const LockedPreviewImage locked;
    return Bytes(locked.bytes().begin(), locked.bytes().end());
}

// A memory device context on a top-down DIB section, every byte 0x77 until drawn on.
class Surface {
public:
    // Rows are rounded up to whole 32-bit words, as a DIB needs: 37 pixels of 24 bits are 888
    // bits, which gives 112 bytes, one of them padding.
    Surface(int32_t width, int32_t height, uint16_t bits, const std::array<PaletteColour, 256>* palette = nullptr)
        : width_(width), height_(height), rowBytes_((bits * width + 31) / 32 * 4) {
        // A BITMAPINFO declares a single colour; this adds room for the 256 that must follow the
        // header directly on an 8-bit surface.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = width;
        // The negative height makes the first row in memory the top one, so at() can use y as it
        // is.
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = bits;
        if (palette) {
            info.header.biClrUsed = 256;
            for (size_t e = 0; e < 256; ++e)
                info.colours[e] = RGBQUAD{(*palette)[e].blue, (*palette)[e].green, (*palette)[e].red, 0};
        }
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        // Neither black nor white, so a pixel the drawing missed does not pass for one it painted
        // in those colours.
        std::memset(bits_, 0x77, static_cast<size_t>(rowBytes_) * height);
    }
    ~Surface() {
        // A bitmap must not be selected into a device context when it is deleted, so the original
        // one is put back first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would release the same device context and bitmap a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    HDC dc() const { return dc_; }
    // To be checked before at(), which reads through the pixel pointer without a test of its own.
    bool ready() const { return bitmap_ != nullptr && bits_ != nullptr; }
    // Pixel (x, y) from the top: the index of an 8-bit surface, or B, G, R of a 24-bit one.
    Bytes at(int32_t x, int32_t y, uint32_t bytes) const {
        // The last argument is the size of a pixel, 1 or 3, and must fit the depth of the surface;
        // on 24 bits pixel (2, 1) of a 37-pixel row starts at byte 112 + 6.
        const auto* p = static_cast<const uint8_t*>(bits_) + static_cast<size_t>(y) * rowBytes_ + bytes * x;
        return Bytes(p, p + bytes);
    }

private:
    int32_t width_, height_, rowBytes_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// With this setting in all four groups the drawing leaves colours as they are, which the tests
// that compare with the source pixels rely on.
constexpr ToneGroup kNeutral{0, 0, 10, 0};

// A whole-bed drawing whose client area has the image's own size (border 5, caption 20).
PreviewDrawRequest Request(uint16_t mode, int32_t width, int32_t height) {
    PreviewDrawRequest r{};
    r.scanMode = mode;
    r.toneGroups = {kNeutral, kNeutral, kNeutral, kNeutral};
    SetIdentityColourBalance(r.balance);
    // Image and client area have the same size, so one image pixel falls on one surface pixel and
    // no scaling blurs the comparison. The zeros stand for a view that is neither zoomed nor
    // scrolled; the zoom test changes them afterwards.
    r.view = PreviewWindowView{width + 10, height + 29, 5, 5, 20, 0, 0, 0, false};
    return r;
}

// Colours that differ in every channel from pixel to pixel.
Rgb Mixed(int32_t x, int32_t y) {
    // The sums wrap at 256 through the casts: (10, 2) gives 136, 16 and 124. Since the colour
    // depends on the position alone, tests compute the expected value again instead of keeping the
    // image.
    return Rgb{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 13 + y * 71),
               static_cast<uint8_t>((x * 7) ^ (y * 29))};
}

// The loaded image and the tone tables are global. Both are cleared before and after each test,
// because LoadPreviewImage keeps an image that is already loaded and would ignore the test's own
// file.
class PreviewOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        FreePreviewImage();
        ResetToneTables();
    }
    void TearDown() override {
        FreePreviewImage();
        ResetToneTables();
        DeleteFileW(TestFile().c_str());
    }
    // Writes and loads a 24-bit preview drawn by `pixel`.
    void Load(int32_t w, int32_t h, const std::function<Rgb(int32_t, int32_t)>& pixel) {
        // A failed ASSERT leaves only this helper; the test goes on without an image and its own
        // checks then fail.
        ASSERT_TRUE(bench::WriteWholeFile(TestFile(), previewbmp::Colour(w, h, pixel)));
        ASSERT_EQ(LoadPreviewImage(TestFile()), 1);
    }
};

TEST_F(PreviewOnWindows, FileIsLoadedIntoAMoveableBlockOnceUntilFreed) {
    const Bytes first = previewbmp::Colour(9, 5, Mixed);
    ASSERT_TRUE(bench::WriteWholeFile(TestFile(), first));
    // Starts with a refusal so that kNone below proves that the call set it.
    PreviewRefusal why = PreviewRefusal::kShortRead;
    ASSERT_EQ(LoadPreviewImage(TestFile(), &why), 1);
    EXPECT_EQ(why, PreviewRefusal::kNone);
    const auto handle = static_cast<HGLOBAL>(g_previewImage.handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u) << "the block is unlocked between uses";
    {
        const LockedPreviewImage locked;
        // For fixed memory the handle and the pointer are the same value, so a difference shows
        // that the block is moveable.
        EXPECT_NE(static_cast<const void*>(locked.bytes().data()), static_cast<void*>(handle)) << "a moveable block";
    }
    Bytes want;
    // The expected block is built from the same file bytes in memory, so this compares the file
    // reading and not the conversion.
    ASSERT_EQ(BuildPreviewBlock(first, want), 1);
    EXPECT_EQ(LoadedBlock(), want);

    // A new file is not read while an image is loaded.
    const Bytes second = previewbmp::Colour(4, 4, [](int32_t, int32_t) { return Rgb{1, 2, 3}; });
    ASSERT_TRUE(bench::WriteWholeFile(TestFile(), second));
    // The call reports success although the file has changed; the unchanged block below shows that
    // the first image was kept.
    EXPECT_EQ(LoadPreviewImage(TestFile()), 1);
    EXPECT_EQ(LoadedBlock(), want);
    FreePreviewImage();
    EXPECT_EQ(g_previewImage.handle, nullptr);
    ASSERT_EQ(LoadPreviewImage(TestFile()), 1);
    ASSERT_EQ(BuildPreviewBlock(second, want), 1);
    EXPECT_EQ(LoadedBlock(), want);
}

// The file gives `left` bytes and then ends (or its reads fail), whatever its size says.
struct ReadBudget {
    bool armed = false;
    DWORD left = 0;
    bool fail = false;
};
// Starts unarmed, so that the replaced ReadFile passes calls straight through until a case sets a
// limit.
ReadBudget g_budget;
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFileFn g_realReadFile = nullptr;

BOOL WINAPI BudgetedReadFile(HANDLE file, LPVOID to, DWORD bytes, LPDWORD got, LPOVERLAPPED overlapped) {
    if (!g_budget.armed) return g_realReadFile(file, to, bytes, got, overlapped);
    // A read that crosses the limit gets only the bytes up to it. With 154 left, a request for 54
    // leaves 100, and one for 140 then gets 100.
    const DWORD ask = std::min(bytes, g_budget.left);
    if (ask == 0) {
        if (got) *got = 0;
        // Success with zero bytes is how ReadFile reports the end of a file. The failing variant
        // returns an error at the same place, so both ways of running out are covered.
        if (!g_budget.fail) return TRUE;
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    const BOOL ok = g_realReadFile(file, to, ask, got, overlapped);
    // Reduced by what was really delivered, so the limit holds across several reads whatever their
    // sizes.
    if (ok && got) g_budget.left -= *got;
    return ok;
}

TEST_F(PreviewOnWindows, RefusedFilesLeaveNoImageAndNoBlock) {
    // Static, so the patch is made once even if the test is repeated: patching again could store
    // the replacement as the real function and make it call itself without end.
    static const bool patched = bench::Patch("kernel32.dll", "ReadFile", BudgetedReadFile, g_realReadFile);
    ASSERT_TRUE(patched);
    ASSERT_TRUE(bench::CountGlobalHandles());
    const Bytes good = previewbmp::Colour(9, 5, Mixed);
    // The headers still describe all five rows, 140 bytes at 28 each, so the file's size alone
    // gives the cut away.
    const Bytes rowsCut(good.begin(), good.end() - 1);
    // The 14 bytes of the file header and only 26 of the 40 of the information header.
    const Bytes headerCut(good.begin(), good.begin() + 40);
    Bytes compressed = good;
    compressed[30] = 1;  // the information header's compression
    // Means no limit: the budget then stays unarmed and the file is read as it is on disk.
    constexpr DWORD kWhole = 0xFFFFFFFF;
    struct Case {
        const char* name;
        bool present;
        Bytes file;
        DWORD readable;  // bytes the file gives before it ends
        bool fails;      // ... or before its reads fail
        PreviewRefusal refusal;
    };
    // The first five cases have something wrong with the file itself. The others use a good file
    // whose size is right, so the shortage shows only while reading.
    const Case cases[] = {
        {"missing", false, {}, kWhole, false, PreviewRefusal::kCannotOpen},
        {"empty", true, {}, kWhole, false, PreviewRefusal::kNotBitmap},
        {"header cut", true, headerCut, kWhole, false, PreviewRefusal::kTruncatedHeader},
        {"rows one byte short", true, rowsCut, kWhole, false, PreviewRefusal::kOutsideFile},
        {"compressed", true, compressed, kWhole, false, PreviewRefusal::kCompressed},
        {"ends within the rows", true, good, 54 + 100, false, PreviewRefusal::kShortRead},
        {"fails within the rows", true, good, 54 + 100, true, PreviewRefusal::kShortRead},
        {"ends one byte early", true, good, static_cast<DWORD>(good.size() - 1), false, PreviewRefusal::kShortRead},
        {"fails within the header", true, good, 20, true, PreviewRefusal::kTruncatedHeader},
    };
    for (const Case& c : cases) {
        DeleteFileW(TestFile().c_str());
        if (c.present) ASSERT_TRUE(bench::WriteWholeFile(TestFile(), c.file)) << c.name;
        // Taken before the load and compared after it, so a block allocated for an image that is
        // then refused must have been freed again.
        const size_t live = bench::LiveGlobalHandles();
        g_budget = ReadBudget{c.readable != kWhole, c.readable, c.fails};
        PreviewRefusal why = PreviewRefusal::kNone;
        EXPECT_EQ(LoadPreviewImage(TestFile(), &why), 0) << c.name;
        // The patch stays in place for the rest of the program, so the limit is lifted at once;
        // otherwise later loads would be cut short too.
        g_budget = ReadBudget{};
        EXPECT_EQ(why, c.refusal) << c.name << ": " << PreviewRefusalName(why);
        EXPECT_EQ(g_previewImage.handle, nullptr) << c.name;
        EXPECT_EQ(bench::LiveGlobalHandles(), live) << c.name << ": no block is kept";
        PreviewRect area{};
        EXPECT_EQ(FindDocumentArea(area), 0) << c.name;
        Surface surface(9, 5, 24);
        EXPECT_EQ(DrawPreviewOnDc(surface.dc(), Request(kModeColour, 9, 5)), 0) << c.name;
    }
    // The same bytes load without a limit, so the refusals above came from the limit or the damage
    // and not from the test image.
    ASSERT_TRUE(bench::WriteWholeFile(TestFile(), good));
    EXPECT_EQ(LoadPreviewImage(TestFile()), 1) << "the whole file loads";
}

TEST_F(PreviewOnWindows, ColourOnTwentyFourBitsIsDrawnAsItComesFromTheTables) {
    constexpr int32_t w = 37, h = 23;  // rows padded
    Load(w, h, Mixed);
    PreviewDrawRequest r = Request(kModeColour, w, h);
    for (int i = 0; i < 256; ++i) {
        // Each channel gets a different table: red reversed, green halved, blue unchanged. A
        // mix-up of tables or of byte order therefore shows; red 200 becomes 55 and green 101
        // becomes 50.
        r.balance.red[i] = static_cast<uint8_t>(255 - i);
        r.balance.green[i] = static_cast<uint8_t>(i / 2);
    }
    Surface surface(w, h, 24);
    ASSERT_TRUE(surface.ready());
    ASSERT_EQ(DrawPreviewOnDc(surface.dc(), r), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Rgb c = Mixed(x, y);
            ASSERT_EQ(surface.at(x, y, 3), (Bytes{c.b, static_cast<uint8_t>(c.g / 2), static_cast<uint8_t>(255 - c.r)}))
                << x << "," << y;
        }
}

TEST_F(PreviewOnWindows, ColourOnEightBitsIsDitheredIntoTheCube) {
    constexpr int32_t w = 21, h = 13;
    Load(w, h, Mixed);
    const auto cube = DisplayPalette(kModeColour);
    // The surface has the same palette as the drawing, so each index should arrive as it is and
    // not be matched to some other entry.
    Surface surface(w, h, 8, &cube);
    ASSERT_TRUE(surface.ready());
    ASSERT_EQ(DrawPreviewOnDc(surface.dc(), Request(kModeColour, w, h)), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Rgb c = Mixed(x, y);
            // The dither counts rows as the bitmap stores them, from the bottom.
            const auto row = static_cast<uint32_t>(h - 1 - y);
            // The dither depends on the position, so the row must be counted as the drawing does:
            // the top row, y = 0, is stored row 12 of 13.
            ASSERT_EQ(surface.at(x, y, 1), Bytes{DisplayIndex(kModeColour, c.b, c.g, c.r, row, x)}) << x << "," << y;
        }
}

TEST_F(PreviewOnWindows, GreyAndLineArtGoThroughThePaletteOnEveryDepth) {
    constexpr int32_t w = 6, h = 4;
    // The middle channel is also the mean of the three, so the greys to expect are 110 and 240.
    // They lie far enough apart for line art to turn one black and the other white.
    const auto pixel = [](int32_t x, int32_t) { return x < 3 ? Rgb{120, 110, 100} : Rgb{250, 240, 230}; };
    Load(w, h, pixel);
    const auto ramp = DisplayPalette(kModeGrey);
    struct Case {
        uint16_t mode;
        uint16_t bits;
        Bytes dark, light;  // pixels 0 and 5
    };
    const Case cases[] = {
        {kModeGrey, 8, {110}, {240}},
        {kModeGrey, 24, {110, 110, 110}, {240, 240, 240}},
        {kModeLineArt, 24, {0, 0, 0}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // On 8 bits the ramp makes the index equal to the grey level; 24 bits need no palette, and
        // there the grey must appear in all three bytes.
        Surface surface(w, h, c.bits, c.bits == 8 ? &ramp : nullptr);
        ASSERT_TRUE(surface.ready());
        PreviewDrawRequest r = Request(c.mode, w, h);
        r.toneGroups[kToneMaster] = ToneGroup{60, 0, 10, 0};  // not applied to the preview in these modes
        ASSERT_EQ(DrawPreviewOnDc(surface.dc(), r), 1);
        for (int32_t y = 0; y < h; ++y) {
            EXPECT_EQ(surface.at(0, y, c.bits / 8), c.dark) << c.mode << " on " << c.bits << " row " << y;
            EXPECT_EQ(surface.at(5, y, c.bits / 8), c.light) << c.mode << " on " << c.bits << " row " << y;
        }
    }
}

TEST_F(PreviewOnWindows, ZoomedViewShowsHalfTheImageTwiceAsLarge) {
    constexpr int32_t w = 40, h = 30;
    Load(w, h, Mixed);
    struct Case {
        const char* name;
        int32_t zoomX, scrollY;
        int32_t left, top;  // the shown half's top-left pixel in the image, top-down
    };
    // The half shown is 20 x 15 pixels. The expected left edge is zoomX, but at most 20, so 30
    // gives 20. The expected top is scrollY less 15 and not below 0: 20 gives 5 and 30 gives 15,
    // the last position that still fits.
    const Case cases[] = {
        {"not scrolled", 4, 0, 4, 0},
        {"scrolled", 4, 20, 4, 5},
        {"scrolled to the bottom", 30, 30, 20, 15},
    };
    for (const Case& c : cases) {
        Surface surface(w, h, 24);
        PreviewDrawRequest r = Request(kModeColour, w, h);
        r.view.zoomView = 1;
        r.view.zoomX = c.zoomX;
        r.view.scrollY = c.scrollY;
        ASSERT_EQ(DrawPreviewOnDc(surface.dc(), r), 1) << c.name;
        for (int32_t j = 0; j < h / 2; ++j)
            for (int32_t i = 0; i < w / 2; ++i) {
                const Rgb s = Mixed(c.left + i, c.top + j);
                // Each image pixel covers a square of 2 x 2, and its top-left corner is compared.
                // In the "scrolled" case i = 3, j = 2 is image pixel (7, 7), found at (6, 4) on
                // the surface.
                ASSERT_EQ(surface.at(2 * i, 2 * j, 3), (Bytes{s.b, s.g, s.r})) << c.name << " " << i << "," << j;
            }
    }
}

TEST_F(PreviewOnWindows, ImagesOfOtherDepthsAreDrawnWithTheirOwnColours) {
    const previewbmp::Header h = previewbmp::EightBit(5, 3);
    const Bytes rows = previewbmp::PatternRows(h);
    ASSERT_TRUE(bench::WriteWholeFile(TestFile(), previewbmp::File(h, rows)));
    ASSERT_EQ(LoadPreviewImage(TestFile()), 1);
    Surface surface(5, 3, 24);
    ASSERT_EQ(DrawPreviewOnDc(surface.dc(), Request(kModeColour, 5, 3)), 1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Stored rows run from the bottom and are padded from 5 to 8 bytes, so the top row, y
            // = 0, begins at byte 16. The byte there is a palette index, not a colour.
            const Rgb c = previewbmp::PaletteColour(rows[static_cast<size_t>(2 - y) * 8 + x]);
            EXPECT_EQ(surface.at(x, y, 3), (Bytes{c.b, c.g, c.r})) << x << "," << y;
        }
    // An 8-bit image can be drawn, but framing and balancing must both refuse it, although an
    // image is loaded.
    PreviewRect area{7, 7, 7, 7};
    EXPECT_EQ(FindDocumentArea(area), 0);
    ColourBalanceTables tables{};
    SetIdentityColourBalance(tables);
    EXPECT_EQ(BalanceFromFrame({0, 0, 305, 503}, tables), 0);
}

TEST_F(PreviewOnWindows, LoadedPreviewIsFramedAndBalanced) {
    const auto pixel = [](int32_t x, int32_t y) {
        // The document is a patch of mixed colours on an even dark bed. Its right and bottom
        // limits are exclusive here, while the area found includes its last pixel, hence 149 and
        // 199 below.
        return x >= 50 && x < 150 && y >= 80 && y < 200 ? Mixed(x, y) : Rgb{20, 20, 20};
    };
    Load(306, 504, pixel);
    PreviewRect area{};
    ASSERT_EQ(FindDocumentArea(area), 1);
    EXPECT_EQ((std::vector<int32_t>{area.left, area.top, area.right, area.bottom}),
              (std::vector<int32_t>{50, 80, 149, 199}));
    ColourBalanceTables tables{};
    SetIdentityColourBalance(tables);
    ASSERT_EQ(BalanceFromFrame(area, tables), 1);
    // Checks only that balancing has moved the red table away from identity, not the values it
    // chose.
    EXPECT_NE(tables.red, kIdentityTable);
}

}  // namespace
