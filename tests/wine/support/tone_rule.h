// The tests' own derivation of the tables the scanner should receive, worked out from the
// written rules for 256-entry tables with 256 output levels, by other means than the data
// source uses: integers wherever the rule's quotients are exact for these sizes, extended
// precision for the gamma power and the Output Matching polynomials. Each result says whether
// any entry lies so near a whole number that the rule's own rounding could tip it either way;
// the tests pick values for which it does not.
#pragma once
#include <array>
#include <cstdint>

namespace tonerule {

using Table = std::array<uint8_t, 256>;
using WideTable = std::array<uint8_t, 1024>;

struct Derived {
    Table table{};
    bool unambiguous = true;
};

// brightness and contrast as signed bytes, gamma as gamma x 10 (1 ... 79).
Derived Curve(int brightness, int contrast, int gamma10);

// Output Matching curve of channel 0 red, 1 green, 2 blue, as the bytes sent to the scanner.
Derived MatchingCurve(int channel);

// The scanner's 1024 entries: each table value followed by three quarter steps to the next,
// the last value four times.
WideTable Widen(const Table& t);

// FNV-1a, 32 bits, over the bytes: the digest the simulated scanner logs for each table.
uint32_t Fnv1a(const uint8_t* bytes, size_t count);
inline uint32_t Digest(const WideTable& t) { return Fnv1a(t.data(), t.size()); }

}  // namespace tonerule
