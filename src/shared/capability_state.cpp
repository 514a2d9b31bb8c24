/*
 * Keeps negotiated capabilities as indexes into constant tables, converts between index and value,
 * and restores the defaults.
 */
#include "shared/capability_state.h"

// The first six values repeat the tables' default indexes, so reads before the first reset agree
// with it.
CapabilityState g_caps{2, 2, 0, 0, 1, 0, 0, 0, 0};

std::optional<uint8_t> TableIndexOf(const ValueTable& table, uint16_t value) {
    for (size_t i = 0; i < table.values.size(); ++i) {
        if (table.values[i] == value) return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

uint16_t TableValueAt(const ValueTable& table, uint32_t index) {
    // A stored index of 8 in the eight-entry resolution table falls back to entry 1, which is 100.
    if (index >= table.values.size()) index = table.defaultIndex;
    return table.values[index];
}

void ResetCapabilityIndexes() {
    g_caps.xferMechIndex = captable::kXferMech.defaultIndex;
    g_caps.pixelTypeIndex = captable::kPixelType.defaultIndex;
    g_caps.unitsIndex = captable::kUnits.defaultIndex;
    g_caps.fileFormatIndex = captable::kFileFormat.defaultIndex;
    g_caps.resolutionIndex = captable::kResolution.defaultIndex;
    g_caps.supportedSizeIndex = captable::kSupportedSize.defaultIndex;
}

void ResetCapabilityDefaults() {
    ResetCapabilityIndexes();
    g_caps.brightness = 0;
    g_caps.contrast = 0;
}
