// Prints a digest of every table and size the floating-point code computes for the image: tone
// curves and their widening, the tone-table block, the Output Matching curves, the colour
// correction, the frame colour balance, the planning's sizes and pacing, and the scanner window's
// size fields (whose width feeds the planning's width test and whose byte estimate the memory
// check). Built once per set of
// floating-point compiler options; the outputs of the builds must be the same, line for line.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "acquire/scan_plan.h"
#include "device/identify_rules.h"
#include "imaging/colour_tables.h"
#include "imaging/frame_balance.h"
#include "imaging/tone_tables.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "ui/preview_frame.h"
#include "ui/size_display.h"

namespace {

// FNV-1a, 64 bits.
struct Digest {
    uint64_t h = 14695981039346656037ull;
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void AddValue(const T& v) {
        Add(&v, sizeof v);
    }
};

void Print(const char* what, const Digest& d, uint64_t count) {
    std::printf("%s count=%" PRIu64 " digest=%016" PRIx64 "\n", what, count, d.h);
}

// A fixed pseudo-random sequence.
struct Random {
    uint32_t x;
    uint32_t Next() {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    }
};

// Brightness and contrast values of the grids: every step-th value plus both ends and the values
// around 0, where the rules change.
std::vector<int32_t> SignedGrid(int32_t step) {
    std::vector<int32_t> v;
    for (int32_t i = -128; i <= 127; i += step) v.push_back(i);
    for (const int32_t edge : {-127, -1, 0, 1, 126, 127})
        if (step > 1) v.push_back(edge);
    return v;
}

uint32_t ToneWord(int32_t brightness, int32_t contrast, int32_t gamma) {
    return PackToneGroup(ToneGroup{static_cast<int8_t>(brightness), static_cast<int8_t>(contrast),
                                   static_cast<int8_t>(gamma), 0});
}

// One line per gamma: every curve of the brightness x contrast grid, and for 256-entry curves
// also their widening to the scanner's 1024 entries.
void DumpToneCurves(uint32_t entries, uint32_t levels, int32_t step, std::span<const int32_t> gammas) {
    const std::vector<int32_t> grid = SignedGrid(step);
    for (const int32_t gamma : gammas) {
        Digest d;
        uint64_t count = 0;
        std::array<uint8_t, 1024> table{};
        std::array<uint8_t, kToneTableEntries> wide{};
        for (const int32_t b : grid)
            for (const int32_t c : grid) {
                table.fill(0xA5);
                const int built = BuildToneCurve(ToneWord(b, c, gamma), entries, levels, table);
                d.AddValue(built);
                d.Add(table.data(), entries);
                if (entries == kToneEntries) {
                    WidenToneTable(std::span<const uint8_t, kToneEntries>(table.data(), kToneEntries), wide);
                    d.Add(wide.data(), wide.size());
                }
                ++count;
            }
        char name[64];
        std::snprintf(name, sizeof name, "tone_curve entries=%" PRIu32 " levels=%" PRIu32 " gamma=%" PRId32, entries,
                      levels, gamma);
        Print(name, d, count);
    }
}

// The command-4 block for every mode, enhancement, Output Matching and exposure, from random groups.
void DumpToneBlocks() {
    Digest d;
    uint64_t count = 0;
    Random rnd{7};
    for (int round = 0; round < 200; ++round) {
        ToneGroup groups[4];
        for (ToneGroup& g : groups)
            g = ToneGroup{static_cast<int8_t>(rnd.Next()), static_cast<int8_t>(rnd.Next()),
                          static_cast<int8_t>(1 + rnd.Next() % 79), 0};
        for (const uint16_t mode : {kModeLineArt, kModeHalftone, kModeGrey, kModeColour})
            for (uint16_t enh = 0; enh <= 3; ++enh)
                for (uint16_t output = 0; output <= 1; ++output)
                    for (const bool exposure : {false, true}) {
                        ToneGroup used[4];
                        std::memcpy(used, groups, sizeof used);
                        if (exposure) ApplyAutoExposure(used);
                        ToneBlock block{};
                        const int ok = FillToneTablesBlock(
                            ToneRequest{mode, enh, output, exposure, std::span<const ToneGroup, 4>(used)}, block);
                        d.AddValue(ok);
                        d.Add(block.data(), kToneBlockBytes);
                        d.Add(&g_toneTables, sizeof g_toneTables);
                        ++count;
                    }
    }
    Print("tone_block", d, count);
}

void DumpOutputMatching() {
    const OutputCurveSet curves = ComputeOutputCurves();
    Digest raw;
    for (const auto& c : curves)
        for (const float v : c) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            raw.AddValue(bits);
        }
    Print("output_curves_bits", raw, 768);
    Digest bytes;
    for (const ToneTable& t : OutputCurveTables()) bytes.Add(t.data(), t.size());
    Print("output_curve_tables", bytes, 3);

    BuildColourCorrection();
    Digest matrix;
    matrix.Add(&g_correctionMatrix, sizeof g_correctionMatrix);
    Print("correction_matrix", matrix, 9);

    // The correction on random pixels through tone tables of random groups.
    Digest pixels;
    Random rnd{11};
    std::vector<uint8_t> line(3 * 5100);
    for (int round = 0; round < 20; ++round) {
        ToneGroup groups[4];
        for (ToneGroup& g : groups)
            g = ToneGroup{static_cast<int8_t>(rnd.Next()), static_cast<int8_t>(rnd.Next()),
                          static_cast<int8_t>(1 + rnd.Next() % 79), 0};
        BuildToneTables(kModeColour, std::span<const ToneGroup, 4>(groups));
        for (uint8_t& b : line) b = static_cast<uint8_t>(rnd.Next());
        ApplyColourCorrection(line.data(), static_cast<uint32_t>(line.size()));
        pixels.Add(line.data(), line.size());
    }
    Print("colour_correction", pixels, 20);
}

// Frame balance on whole-bed 24-bit previews (306 x 504) of random pixels with a random spread per
// channel, under several frames.
void DumpFrameBalance() {
    constexpr uint32_t kWidth = 306, kHeight = 504, kRowBytes = (kWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rows(size_t{kRowBytes} * kHeight);
    const PreviewRect frames[] = {{0, 0, 305, 503}, {10, 20, 120, 200}, {100, 100, 160, 140}, {-5, -5, 400, 600}};
    Digest d;
    uint64_t count = 0;
    Random rnd{3};
    for (int round = 0; round < 120; ++round) {
        uint32_t base[3], spread[3];
        for (int c = 0; c < 3; ++c) {
            base[c] = rnd.Next() % 128;
            spread[c] = 1 + rnd.Next() % 255;
        }
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rows[size_t{y} * kRowBytes + 3 * x + c] =
                        static_cast<uint8_t>(std::min<uint32_t>(255, base[c] + rnd.Next() % spread[c]));
        const PreviewPixels image{rows, kWidth, kHeight, 24, kRowBytes};
        for (const PreviewRect& f : frames) {
            ColourBalanceTables t{};
            SetIdentityColourBalance(t);
            const int ok = BalanceFromFrame(image, f, t);
            d.AddValue(ok);
            d.Add(&t, sizeof t);
            ++count;
        }
    }
    Print("frame_balance", d, count);
}

// The planning's sizes from frames in 1/1200 inch, its width test and its line pacing.
void DumpPlanning() {
    Digest sizes;
    uint64_t count = 0;
    Random rnd{5};
    for (int i = 0; i < 20000; ++i) {
        const ScanFrame frame{rnd.Next() % 10200, rnd.Next() % 16800,
                              rnd.Next() % 10200, rnd.Next() % 16800};
        for (const uint32_t res : {12u, 50u, 72u, 75u, 100u, 150u, 200u, 300u, 333u, 400u, 600u, 1200u, 2400u, 9600u})
            for (const uint16_t mode : {kModeLineArt, kModeGrey, kModeColour}) {
                sizes.AddValue(EstimateImageBytes(frame, res, mode));
                ++count;
            }
    }
    Print("estimate_image_bytes", sizes, count);

    Digest feasible;
    count = 0;
    for (uint32_t hundredths = 1; hundredths <= 1400; ++hundredths)
        for (const uint32_t res : {50u, 100u, 300u, 600u, 1200u, 2400u, 4800u, 9600u})
            for (const uint16_t mode : {kModeLineArt, kModeGrey, kModeColour})
                for (uint16_t scale = 0; scale <= 4; ++scale) {
                    feasible.AddValue(ScanFeasible(hundredths / 100.0, res, mode, scale));
                    ++count;
                }
    Print("scan_feasible", feasible, count);

    Digest pacing;
    for (uint16_t res = 1; res <= 1200; ++res)
        for (const uint16_t mode : {kModeLineArt, kModeGrey}) {
            g_plan = ScanPlan{};
            SetPacing(res, mode);
            pacing.AddValue(g_plan.pacingWaitMs);
            pacing.AddValue(g_plan.pacingPeriod);
        }
    Print("pacing", pacing, 2400);
}

// The size and position fields for random frames on preview areas at several scales, in every
// view, unit, mode and a range of resolutions, with and without the feeder's paper size.
void DumpSizeDisplay() {
    Digest size, position;
    uint64_t count = 0;
    Random rnd{9};
    const double scales[] = {1.0 / 36, 8.5 / 306.0, 14.0 / 503.0, 0.0123456};
    for (int i = 0; i < 1500; ++i) {
        const int32_t left = static_cast<int32_t>(rnd.Next() % 20), top = static_cast<int32_t>(rnd.Next() % 20);
        const PreviewRect area{left, top, left + 306, top + 504};
        const PreviewRect frame{left + static_cast<int32_t>(rnd.Next() % 320) - 7, top + static_cast<int32_t>(rnd.Next() % 520) - 7,
                                left + static_cast<int32_t>(rnd.Next() % 320) - 7, top + static_cast<int32_t>(rnd.Next() % 520) - 7};
        for (const double scale : scales)
            for (uint16_t zoom = 0; zoom <= 2; ++zoom)
                for (uint32_t unit = 0; unit <= 3; ++unit) {
                    const FrameView view{frame, area, scale, scale * 1.0001, zoom};
                    for (const uint32_t res : {75u, 300u, 333u, 1200u})
                        for (const uint16_t mode : {kModeLineArt, kModeGrey, kModeColour}) {
                            const bool feeder = (i + res) % 7 == 0;
                            const auto d = ComputeSizeDisplay({view, unit, res, mode, feeder, 401u + (i % 5)});
                            size.AddValue(d.has_value());
                            if (d) {
                                for (const double v : {d->x, d->y, d->width, d->length, d->widthInches}) size.AddValue(v);
                                size.AddValue(d->imageBytes);
                            }
                            ++count;
                        }
                    const auto p = ComputePositionDisplay(view, unit, 600);
                    position.AddValue(p.has_value());
                    if (p) {
                        position.AddValue(p->x);
                        position.AddValue(p->y);
                    }
                }
    }
    Print("size_display", size, count);
    Print("position_display", position, count / 12);
}

// The host's brightness and contrast as tone values (every value a capability can carry), the
// host's layout in the scanner's 1/1200 inch, and the smallest frame the preview accepts.
void DumpHostValues() {
    Digest tones;
    for (int32_t v = -32768; v <= 32767; ++v) tones.AddValue(ToneOfCapability(static_cast<int16_t>(v)));
    Print("tone_of_capability", tones, 65536);
    Digest layouts;
    uint64_t count = 0;
    Random rnd{13};
    for (int i = 0; i < 200000; ++i) {
        auto fix = [&rnd] {
            return TW_FIX32{static_cast<TW_INT16>(rnd.Next() % 16), static_cast<TW_UINT16>(rnd.Next())};
        };
        const WindowFrame f = LayoutToWindow(TW_FRAME{fix(), fix(), fix(), fix()});
        layouts.AddValue(f);
        ++count;
    }
    Print("layout_to_window", layouts, count);
    Digest sizes;
    for (uint32_t i = 1; i <= 100000; ++i) sizes.AddValue(MinimumFrameSize(i / 3600.0));
    Print("minimum_frame_size", sizes, 100000);
}

}  // namespace

int main() {
    std::array<int32_t, 79> every{};
    for (int32_t g = 1; g <= 79; ++g) every[g - 1] = g;
    // Every brightness and contrast at the size the scan uses, for a few gammas.
    constexpr int32_t kSomeGammas[] = {10, 22};
    DumpToneCurves(kToneEntries, kToneEntries, 1, kSomeGammas);
    DumpToneCurves(kToneEntries, kToneEntries, 5, every);
    DumpToneCurves(1024, 256, 16, every);
    DumpToneCurves(1024, 22, 16, every);
    DumpToneCurves(22, 22, 8, every);
    DumpToneCurves(300, 64, 16, every);
    DumpToneBlocks();
    DumpOutputMatching();
    DumpFrameBalance();
    DumpPlanning();
    DumpSizeDisplay();
    DumpHostValues();
    return 0;
}
