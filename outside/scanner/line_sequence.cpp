/*
 * Keeps the colour line order as running state: StartSequence must load the accumulators first,
 * and NextLine then resumes, call after call, at the channel after the one last tested.
 */
#include "line_sequence.h"

namespace sim {

void StartSequence(LineSequence& seq, uint32_t a, uint32_t b, const uint8_t delays[3]) {
    seq = LineSequence{};
    seq.a = a < 1 ? 1 : a;
    seq.b = b;
    for (unsigned c = 0; c < 3; ++c) seq.acc[c] = -seq.a * delays[c];
}

SequenceLine NextLine(LineSequence& seq) {
    for (;;) {
        const unsigned c = seq.nextChannel;
        seq.nextChannel = (c + 1) % 3;
        seq.acc[c] += seq.a;
        if (seq.acc[c] > 0) {
            seq.acc[c] -= seq.b;
            return {c, seq.delivered[c]++};
        }
    }
}

}  // namespace sim
