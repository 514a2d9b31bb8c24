// The order in which the three sensor rows deliver single-channel lines in colour.
// Each channel has an accumulator that starts at -a x delay; one step of the mechanism adds
// the scan resolution a to each accumulator in the order red, green, blue, and a channel
// whose sum is then above 0 delivers its next line and gives back the base line rate b.
// The k-th line of a channel is image row k of that channel. Platform-free.
#pragma once
#include <cstdint>

namespace sim {

struct LineSequence {
    int64_t acc[3] = {0, 0, 0};
    int64_t a = 0, b = 0;
    unsigned nextChannel = 0;    // channel tested next within the current step
    uint32_t delivered[3] = {0, 0, 0};
};

// a must be at least 1 (every channel then fires within a bounded number of steps).
void StartSequence(LineSequence& seq, uint32_t a, uint32_t b, const uint8_t delays[3]);

struct SequenceLine {
    unsigned channel;   // 0 red, 1 green, 2 blue
    uint32_t row;       // image row of that channel
};
SequenceLine NextLine(LineSequence& seq);

}  // namespace sim
