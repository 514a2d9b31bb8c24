/*
 * Computes tone curves from brightness, contrast and gamma and packs them, widened, into the block
 * that carries the tone tables. FillToneTablesBlock leads: it picks the table kind, lets
 * BuildToneTables refresh g_toneTables, chooses four source tables and has WriteToneTables write
 * them. BuildToneTables skips the work when g_lastBuild shows the same values and kind of mode.
 * Once the outcome of sending is known, RecordToneTablesStatus notes the mode and groups in force.
 */
#include "imaging/tone_tables.h"

#include <cmath>
#include <cstddef>

#include "imaging/byte_ops.h"
#include "imaging/colour_tables.h"
#include "imaging/float_steps.h"
#include "shared/command_blocks.h"

namespace {

// The values and the kind of mode the tables were last built from.
struct BuildRecord {
    // True only after a build in which all four curves succeeded, so a failed build is tried again
    // at the next call.
    bool valid = false;
    bool colour = false;
    ToneGroup groups[4]{};
};
BuildRecord g_lastBuild;

// The spare byte is left out because BuildToneCurve does not read it.
bool SameToneValues(const ToneGroup& a, const ToneGroup& b) {
    return a.brightness == b.brightness && a.contrast == b.contrast && a.gamma == b.gamma;
}

// Line-art threshold byte: 128 - brightness + 24, which passes 255 below -103.
uint8_t LineArtThreshold(int8_t masterBrightness) {
    // At -103 the sum is exactly 255; at -104 it would be 256 and wrap to 0.
    return masterBrightness < -103 ? 255 : static_cast<uint8_t>(152 - masterBrightness);
}

constexpr ToneTableSet kIdentityTones{kIdentityTable, kIdentityTable, kIdentityTable, kIdentityTable};

}  // namespace

ToneTableSet g_toneTables = kIdentityTones;
uint16_t g_loadedToneMode = 0;
ToneGroup g_toneInForce[4]{};

// Each value passes through uint8_t first, so that a negative one does not spread its sign over
// its neighbours: brightness 10, contrast -1, gamma 10 and spare 0 pack to 0x000AFF0A.
uint32_t PackToneGroup(const ToneGroup& g) {
    return static_cast<uint32_t>(static_cast<uint8_t>(g.brightness)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(g.contrast)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(g.gamma)) << 16) | (static_cast<uint32_t>(g.spare) << 24);
}

// Works in three passes over e, contrast, brightness, then gamma, while lo and hi track the part
// of the curve that gamma may bend. The table is written only at the end, so refused arguments
// leave it untouched.
int BuildToneCurve(uint32_t toneWord, uint32_t entries, uint32_t levels, std::span<uint8_t> table) {
    const int32_t r = static_cast<int8_t>(toneWord & 0xFF);
    const int32_t q = static_cast<int8_t>((toneWord >> 8) & 0xFF);
    const int32_t g = static_cast<int8_t>((toneWord >> 16) & 0xFF);
    // The upper limits match the size of e and what a byte can hold; gamma must be at least 1
    // because it is a divisor.
    if (entries < 22 || entries > 1024 || levels < 22 || levels > 256 || g < 1 || g > 79 || table.size() < entries)
        return 0;
    const int32_t last = static_cast<int32_t>(entries) - 1;  // L
    const int32_t top = static_cast<int32_t>(levels) - 1;    // M
    std::array<int32_t, 1024> e{};
    int32_t lo = 0;
    int32_t hi = last;

    // Contrast.
    if (q >= 0) {
        // s entries are cut off at each end. Contrast 64 with 256 entries and levels gives s = 64:
        // entries up to 64 become 0, those from 191 become 255, and entry 128 becomes 64 x 255 /
        // 127, cut to 128. Even at contrast 127 the divisor stays above zero.
        const float s = StoreSingle(static_cast<float>(q * last) / 255.0f);
        const int32_t whole = static_cast<int32_t>(s);
        lo = whole;
        hi = last - whole;
        const double sd = s;
        for (int32_t i = 0; i <= last; ++i) {
            if (i <= lo)
                e[i] = 0;
            else if (i >= hi)
                e[i] = top;
            else
                e[i] = static_cast<int32_t>(StoreDouble((i - sd) * top / (last - 2.0 * sd)));
        }
    } else {
        // Negative contrast narrows the output instead: -64 gives s = 64 and a line from 64 to
        // 191. At -128, s is 128 and the line would fall, so the curve is held constant. lo and hi
        // keep the full range.
        const float s = StoreSingle(static_cast<float>(q * top) / -255.0f);
        const double sd = s;
        for (int32_t i = 0; i <= last; ++i)
            e[i] = q == -128 ? static_cast<int32_t>(s)
                             : static_cast<int32_t>(StoreDouble((top - 2.0 * sd) * i / last + sd));
    }

    // Brightness: the ends of the gamma range follow the clipping.
    const int32_t b = r * top / 255;
    bool topClipped = false;
    // Relies on a curve that does not fall. Contrast 0 and brightness 50 clip from entry 206 on,
    // so hi becomes 205; brightness -50 clips entries 0 to 49 and lo becomes 50.
    for (int32_t i = 0; i <= last; ++i) {
        const int32_t v = e[i] + b;
        if (v < 0) {
            e[i] = 0;
            lo = i + 1;
        } else if (v > top) {
            e[i] = top;
            // Only the first entry above the top sets hi; later ones would move it back up.
            if (!topClipped) {
                hi = i - 1;
                topClipped = true;
            }
        } else {
            e[i] = v;
        }
    }

    // Gamma between the two ends, which keep their values.
    if (lo >= 0 && lo < hi && hi <= last) {
        const double tlo = e[lo];
        const double thi = e[hi];
        // Gamma 10 is power 1, a straight line between the ends. Gamma 20 is power 0.5 and lifts
        // the middle: on a full 0 to 255 range entry 64 becomes 127.
        const double power = 10.0 / g;
        for (int32_t i = lo + 1; i < hi; ++i) {
            const double x = StoreDouble(static_cast<double>(i - lo) / (hi - lo));
            e[i] = static_cast<int32_t>(StoreDouble(tlo + (thi - tlo) * std::pow(x, power)));
        }
    }

    for (int32_t i = 0; i <= last; ++i) table[i] = static_cast<uint8_t>(e[i] < 0 ? 0 : (e[i] > top ? top : e[i]));
    return 1;
}

void WidenToneTable(std::span<const uint8_t, kToneEntries> t, std::span<uint8_t, kToneTableEntries> wide) {
    for (uint32_t i = 0; i < kToneEntries; ++i) wide[4 * i] = t[i];
    for (uint32_t i = 1; i < kToneEntries; ++i) {
        const double from = t[i - 1];
        const double step = static_cast<double>(t[i]) - t[i - 1];
        // The three places between two entries are interpolated and cut to whole numbers: from 10
        // to 13 they hold 10.75, 11.5 and 12.25, stored as 10, 11 and 12. Working in double lets a
        // falling step be negative.
        for (uint32_t j = 1; j <= 3; ++j) wide[4 * (i - 1) + j] = static_cast<uint8_t>(from + j * step / 4.0);
    }
    // The last entry has no successor to run towards, so its value is repeated.
    for (size_t i = kToneTableEntries - 3; i < kToneTableEntries; ++i) wide[i] = t[kToneEntries - 1];
}

void WriteToneTables(ToneBlock& block, std::span<const ToneTable* const, 4> tables, uint8_t kind) {
    for (size_t k = 0; k < 4; ++k) {
        const size_t at = cmd::send_tone_tables::kFirstCount + k * cmd::send_tone_tables::kTableStride;
        // Each table is preceded by its 16-bit entry count, and its bytes start right after it.
        block.setU16(at, static_cast<uint16_t>(kToneTableEntries));
        WidenToneTable(*tables[k], std::span<uint8_t, kToneTableEntries>(block.data() + at + 2, kToneTableEntries));
    }
    block.setU8(cmd::send_tone_tables::kKind, kind);
}

void RequestToneTablesRebuild() { g_lastBuild.valid = false; }

void ResetToneTables() {
    g_toneTables = kIdentityTones;
    // Without this, a build with the values of the last one would return early and leave the
    // identity tables in place.
    RequestToneTablesRebuild();
}

int BuildToneTables(uint16_t scanMode, std::span<const ToneGroup, 4> groups) {
    const bool colour = scanMode == kModeColour;
    // The same groups give different tables in colour and in the other modes, so the kind of mode
    // must match too. Changes among the other modes reuse the tables.
    if (g_lastBuild.valid && g_lastBuild.colour == colour) {
        bool same = true;
        for (int i = 0; i < 4; ++i) same = same && SameToneValues(groups[i], g_lastBuild.groups[i]);
        if (same) return 1;
    }
    const ToneGroup& master = groups[kToneMaster];
    // Holds references, so the loop below writes directly into g_toneTables.
    const struct {
        const ToneGroup& group;
        ToneTable& table;
    } builds[] = {
        {colour ? groups[kToneRed] : master, g_toneTables.red},
        {colour ? groups[kToneGreen] : master, g_toneTables.green},
        {colour ? groups[kToneBlue] : master, g_toneTables.blue},
        {master, g_toneTables.master},
    };
    int built = 1;
    // A refused curve does not stop the remaining ones; its own table keeps its earlier contents.
    for (const auto& b : builds)
        if (!BuildToneCurve(PackToneGroup(b.group), kToneEntries, kToneEntries, b.table)) built = 0;
    g_lastBuild.valid = built != 0;
    g_lastBuild.colour = colour;
    for (int i = 0; i < 4; ++i) g_lastBuild.groups[i] = groups[i];
    return built;
}

ToneRequest ToneRequestOf(const ScanSettings& settings) {
    // The span views the groups inside settings, so settings must outlive any use of it.
    return {settings.scanMode, settings.toneBlock.enhMode, settings.outputMode, settings.autoExposure != 0,
            std::span<const ToneGroup, 4>(settings.toneBlock.tone)};
}

// Changes the groups in place; gamma keeps its value.
void ApplyAutoExposure(std::span<ToneGroup, 4> groups) {
    for (ToneGroup& g : groups) {
        g.brightness = kAutoExposureTone;
        g.contrast = kAutoExposureTone;
    }
}

int FillToneTablesBlock(const ToneRequest& request, ToneBlock& block) {
    const uint16_t mode = request.scanMode;
    uint8_t kind = 0;
    switch (mode) {
        case kModeLineArt: kind = tonekind::kLineArt; break;
        case kModeHalftone:
        case kModeGrey: kind = tonekind::kHalftoneGrey; break;
        case kModeColour: {
            const uint16_t enh = request.enhMode;
            kind = enh >= 1 && enh <= 3 ? tonekind::kColourEnhanced : tonekind::kColour;
            break;
        }
        // An unknown mode leaves the block unwritten and marks no tables as loaded.
        default: g_loadedToneMode = 0; return 0;
    }
    BuildToneTables(mode, request.groups);

    // Output Matching moves the tone groups to the host and sends its curves instead.
    const bool matching = mode == kModeColour && request.outputMode != 0;
    // Declared outside the branch because sources points into it until WriteToneTables has copied
    // the tables.
    std::array<ToneTable, 3> curves{};
    if (matching) curves = OutputCurveTables();
    const ToneTable* sources[4];
    if (matching) {
        sources[0] = &g_toneTables.red;
        sources[1] = &curves[0];
        sources[2] = &curves[1];
        sources[3] = &curves[2];
    } else if (mode == kModeColour) {
        sources[0] = &g_toneTables.red;
        sources[1] = &g_toneTables.red;
        sources[2] = &g_toneTables.green;
        sources[3] = &g_toneTables.blue;
    } else {
        // Outside colour the four slots all carry the master curve.
        for (const ToneTable*& s : sources) s = &g_toneTables.master;
    }

    WriteToneTables(block, sources, kind);

    // Automatic exposure replaces the groups once the tables are built; the threshold already
    // follows the replaced brightness.
    const int8_t brightness = request.autoExposure ? kAutoExposureTone : request.groups[kToneMaster].brightness;
    // In the other modes the threshold byte of the block is left as it was. Brightness 0 gives
    // 152.
    if (mode == kModeLineArt || mode == kModeHalftone)
        block.setU8(cmd::send_tone_tables::kThreshold, LineArtThreshold(brightness));
    return 1;
}

int RecordToneTablesStatus(uint16_t status, uint16_t scanMode, std::span<const ToneGroup, 4> groups) {
    if (status != kStatusGood) {
        // Only the mode is cleared; g_toneInForce still holds the groups of the last good status.
        g_loadedToneMode = 0;
        return 0;
    }
    g_loadedToneMode = scanMode;
    for (int i = 0; i < 4; ++i) g_toneInForce[i] = groups[i];
    return 1;
}
