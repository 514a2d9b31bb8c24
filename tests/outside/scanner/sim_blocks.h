// The simulator's command blocks and segment tables the way a data source fills them, and bed
// pictures, for the simulator's tests natively and under Wine. Segment addresses are 32-bit;
// `at` turns one into the memory behind it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim_api.h"
#include "sim_bytes.h"

namespace simtest {

using Block = std::vector<uint8_t>;
inline Block NewBlock(size_t size = 256) { return Block(size, 0); }

struct WindowSpec {
    uint16_t left = 0, top = 0, right = 1200, bottom = 1200;
    uint8_t source = 0;
    uint8_t composition = 3;
    uint16_t resolution = 100;
};
inline uint8_t DepthOf(uint8_t composition) {
    constexpr uint8_t depths[4] = {1, 1, 8, 24};
    return composition < 4 ? depths[composition] : 0;
}

// Set-window block; depth 0 stands for the composition's own.
inline Block WindowBlock(const WindowSpec& w, uint8_t depth = 0) {
    Block b = NewBlock();
    sim::PutU16(b.data(), sim::off::kWinLeft, w.left);
    sim::PutU16(b.data(), sim::off::kWinTop, w.top);
    sim::PutU16(b.data(), sim::off::kWinRight, w.right);
    sim::PutU16(b.data(), sim::off::kWinBottom, w.bottom);
    b[sim::off::kWinSource] = w.source;
    b[sim::off::kWinFixed] = 1;
    b[sim::off::kWinComposition] = w.composition;
    sim::PutU16(b.data(), sim::off::kWinResolution, w.resolution);
    b[sim::off::kWinDepth] = depth ? depth : DepthOf(w.composition);
    return b;
}

// Cuts the entries BUF_ADDR wrote (all but the closing one) to whole lines.
inline void FitEntriesToLines(uint8_t* table, uint16_t entries, uint32_t lineBytes) {
    for (uint16_t i = 0; i + 1 < entries && i < sim::kMaxSegmentEntries; ++i) {
        uint8_t* e = table + i * sim::off::kSegEntryBytes;
        const uint32_t lines = std::min<uint32_t>(sim::GetU32(e, sim::off::kSegLength) / lineBytes, 32767);
        sim::PutU16(e, sim::off::kSegLines, static_cast<uint16_t>(lines));
        sim::PutU32(e, sim::off::kSegLength, lines * lineBytes);
    }
}

// Read block; for colour `lines` are raw single-channel lines.
inline Block ReadBlock(uint32_t bytesPerLine, uint32_t lines, bool colour, uint16_t segmentsLessOne,
                       uint32_t tableAddress) {
    Block b = NewBlock();
    sim::PutU16(b.data(), sim::off::kReadLineBytes, static_cast<uint16_t>(bytesPerLine));
    sim::PutU16(b.data(), sim::off::kReadBlockLines, static_cast<uint16_t>(colour ? lines / 3 : lines));
    sim::PutU32(b.data(), sim::off::kReadByteCount, lines * bytesPerLine);
    sim::PutU16(b.data(), sim::off::kReadSegments, segmentsLessOne);
    sim::PutU32(b.data(), sim::off::kReadTable, tableAddress);
    sim::PutU32(b.data(), sim::off::kReadColour, colour ? 1 : 0);
    sim::PutU16(b.data(), sim::off::kReadRawLines, static_cast<uint16_t>(colour ? lines : 0));
    return b;
}

// Lines as they landed, in order, across the entries of `table`.
template <typename At>
std::vector<uint8_t> Landed(const uint8_t* table, uint32_t lineBytes, uint32_t lines, At at) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; out.size() < size_t{lines} * lineBytes; ++i) {
        const uint8_t* e = table + i * sim::off::kSegEntryBytes;
        const uint8_t* p = at(sim::GetU32(e, sim::off::kSegAddress));
        const size_t want = size_t{lines} * lineBytes - out.size();
        out.insert(out.end(), p, p + std::min<size_t>(want, size_t{sim::GetU16(e, sim::off::kSegLines)} * lineBytes));
    }
    return out;
}

// A 24-bit BMP file of `width` x |height| pixels (height < 0: rows top-down), pixels 0; the
// caller fills the rows, each padded to 4 bytes, from offset 54.
inline std::vector<uint8_t> Bmp24(uint32_t width, int32_t height) {
    const size_t rowBytes = (size_t{width} * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> f(54 + rowBytes * static_cast<size_t>(height < 0 ? -height : height), 0);
    f[0] = 'B';
    f[1] = 'M';
    sim::PutU32(f.data(), 2, static_cast<uint32_t>(f.size()));
    sim::PutU32(f.data(), 10, 54);
    sim::PutU32(f.data(), 14, 40);
    sim::PutU32(f.data(), 18, width);
    sim::PutU32(f.data(), 22, static_cast<uint32_t>(height));
    sim::PutU16(f.data(), 26, 1);
    sim::PutU16(f.data(), 28, 24);
    return f;
}

}  // namespace simtest
