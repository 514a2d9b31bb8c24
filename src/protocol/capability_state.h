// Host-side values kept by capability negotiation beside the scan settings.
#pragma once
#include <cstdint>

struct CapabilityState {
    uint8_t xferMechIndex;
    uint8_t pixelTypeIndex;
    uint8_t unitsIndex;
    uint8_t fileFormatIndex;
    uint8_t resolutionIndex;
    uint16_t supportedSizeIndex;
    int16_t brightness;
    int16_t contrast;
    uint32_t autoFeed;  // not reset at open
};

extern CapabilityState g_caps;
