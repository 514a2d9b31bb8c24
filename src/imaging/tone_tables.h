// Brightness, contrast and gamma as tone tables: built from the tone groups of the settings
// record, downloaded to the scanner before every scan and preview (command 4), and read by the
// host-side colour correction and the preview display.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "shared/command_blocks.h"
#include "shared/scan_settings.h"

inline constexpr uint32_t kToneEntries = 256;
using ToneTable = std::array<uint8_t, kToneEntries>;

// The four tables built from the groups; identity until the first build.
struct ToneTableSet {
    ToneTable red;
    ToneTable green;
    ToneTable blue;
    ToneTable master;
};
extern ToneTableSet g_toneTables;

// What the scanner holds: the scan mode the loaded tables were sent for (0 for none; the
// scanner window clears it and the tonal module is given its address) and the group values that
// were in force when they were sent.
extern uint16_t g_loadedToneMode;
extern ToneGroup g_toneInForce[4];

// Table kinds of the command-4 block.
namespace tonekind {
inline constexpr uint8_t kLineArt = 0x20;
inline constexpr uint8_t kHalftoneGrey = 0x10;
inline constexpr uint8_t kColour = 8;
inline constexpr uint8_t kColourEnhanced = 7;  // EnhMode 1 to 3
}  // namespace tonekind

// A tone group as the packed word: byte 0 brightness, 1 contrast, 2 gamma x 10, 3 spare.
uint32_t PackToneGroup(const ToneGroup& g);

// Builds a tone curve of `entries` entries with `levels` output levels into table[0 .. entries-1].
// 1 when built; 0 (table untouched) unless 20 < levels-1 < 256, 20 < entries-1 < 1024,
// 1 <= gamma <= 79 and the table holds `entries` bytes.
int BuildToneCurve(uint32_t toneWord, uint32_t entries, uint32_t levels, std::span<uint8_t> table);

// Widens a 256-entry table to the scanner's 1024 entries: every fourth entry is the table value,
// the three between are interpolated (truncated), the last four are the last value.
void WidenToneTable(std::span<const uint8_t, kToneEntries> table, std::span<uint8_t, kToneTableEntries> wide);

// Fills the command-4 block's four tables, each widened to the scanner's 1024 entries after its
// count, in the order given, and the table kind.
void WriteToneTables(ToneBlock& block, std::span<const ToneTable* const, 4> tables, uint8_t kind);

// Builds g_toneTables for a scan mode (colour: red, green and blue from their groups; other
// modes: all three from the master group; master always from the master group), unless they
// were last built from the same values for the same kind of mode. 1 when every curve was built
// (or already up to date); a refused curve keeps the table it had.
int BuildToneTables(uint16_t scanMode, std::span<const ToneGroup, 4> groups);
// Makes the next BuildToneTables rebuild whatever the values.
void RequestToneTablesRebuild();
// Sets the four tables to the identity (at every open). The record of the last build goes
// with them, so the next BuildToneTables builds the curves again even for the same values.
void ResetToneTables();

// What the tone-table block is built from: the scan mode, EnhMode, Output Matching, automatic
// exposure and the four tone groups (master, red, green, blue).
struct ToneRequest {
    uint16_t scanMode;
    uint16_t enhMode;
    uint16_t outputMode;
    bool autoExposure;
    std::span<const ToneGroup, 4> groups;
};
ToneRequest ToneRequestOf(const ScanSettings& settings);

// The tone value automatic exposure gives brightness and contrast of every group.
inline constexpr int8_t kAutoExposureTone = 10;
void ApplyAutoExposure(std::span<ToneGroup, 4> groups);

// Builds the tables and fills `block`: four widened tables in the order the mode and Output
// Matching ask for, each with its count, the table kind and the line-art threshold (which
// follows automatic exposure). 0 for an unknown scan mode (nothing filled, no tables recorded
// as loaded).
int FillToneTablesBlock(const ToneRequest& request, ToneBlock& block);
// Records the outcome of sending the block: status 0 records the scan mode and the group values
// as in force and gives 1; any other status records that no tables are loaded and gives 0.
int RecordToneTablesStatus(uint16_t status, uint16_t scanMode, std::span<const ToneGroup, 4> groups);
