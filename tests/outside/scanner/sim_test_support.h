// Helpers of the simulator's native tests: caller memory named by 32-bit addresses, and the
// command blocks the way a data source fills them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scanner_sim.h"
#include "sim_bytes.h"

namespace simtest {

// Buffers at made-up 32-bit addresses; anything outside them does not resolve.
struct FakeMemory {
    struct Region {
        uint32_t base;
        std::vector<uint8_t> bytes;
    };
    std::vector<Region> regions;
    uint32_t nextBase = 0x10000000;

    uint32_t Add(size_t size, uint8_t fill = 0xCD) {
        regions.push_back({nextBase, std::vector<uint8_t>(size, fill)});
        const uint32_t base = nextBase;
        nextBase += static_cast<uint32_t>((size + 0xFFFF) & ~size_t{0xFFFF}) + 0x10000;
        return base;
    }
    uint8_t* At(uint32_t address) {
        for (auto& r : regions)
            if (address >= r.base && address - r.base < r.bytes.size()) return r.bytes.data() + (address - r.base);
        return nullptr;
    }
    static uint8_t* Resolve(void* ctx, uint32_t address, uint32_t bytes) {
        auto* self = static_cast<FakeMemory*>(ctx);
        for (auto& r : self->regions)
            if (address >= r.base && uint64_t{address} + bytes <= uint64_t{r.base} + r.bytes.size())
                return r.bytes.data() + (address - r.base);
        return nullptr;
    }
};

struct VirtualClock {
    uint32_t now = 1000;
    static uint32_t Read(void* ctx) { return static_cast<VirtualClock*>(ctx)->now; }
};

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

// A scanner with its caller's memory, ready for commands.
struct Rig {
    sim::ScannerState state;
    FakeMemory memory;
    VirtualClock clock;
    uint32_t raw = 0;          // raw area
    uint32_t raw2 = 0;
    uint32_t table = 0;        // segment table (256 entries)
    size_t rawSize = 0;

    explicit Rig(const std::string& ini = "", size_t rawBytes = 4 * 65536) {
        state.env.memory = {FakeMemory::Resolve, &memory};
        state.env.now = VirtualClock::Read;
        state.env.clockContext = &clock;
        sim::SimConfig c;
        sim::ParseConfig(ini, c);
        sim::ResetScanner(state, c, {});
        rawSize = rawBytes;
        raw = memory.Add(rawBytes);
        table = memory.Add(256 * 20, 0);
    }
    uint16_t Send(Block& b, uint32_t command, uint32_t handle = 1) {
        return sim::ExecuteCommand(state, b.data(), handle, command);
    }
    uint16_t SetWindow(const WindowSpec& w, Block* out = nullptr) {
        Block b = NewBlock();
        sim::PutU16(b.data(), 6, w.left);
        sim::PutU16(b.data(), 8, w.top);
        sim::PutU16(b.data(), 10, w.right);
        sim::PutU16(b.data(), 12, w.bottom);
        b[14] = w.source;
        b[15] = 1;
        b[16] = w.composition;
        b[17] = 0;
        sim::PutU16(b.data(), 18, w.resolution);
        b[23] = DepthOf(w.composition);
        const uint16_t st = Send(b, sim::kCmdSetWindow);
        if (out) *out = b;
        return st;
    }
    // Command 7 reply: bytes per line and lines.
    std::pair<uint32_t, uint32_t> ImageStatus() {
        Block b = NewBlock();
        sim::PutU16(b.data(), 6, 1);
        Send(b, sim::kCmdImageStatus);
        return {sim::GetU16(b.data(), 16), sim::GetU16(b.data(), 18)};
    }
    // Describes the raw area in segments of `lineBytes` lines the way the data source does.
    uint16_t Describe(uint32_t lineBytes) {
        uint8_t* t = memory.At(table);
        const uint16_t n = sim::DescribeBuffer(state, raw, static_cast<uint32_t>(rawSize), t, lineBytes);
        for (uint16_t i = 0; i + 1 < n && i < 256; ++i) {
            uint8_t* e = t + i * 20;
            const uint32_t lines = std::min<uint32_t>(sim::GetU32(e, 0) / lineBytes, 32767);
            sim::PutU16(e, 4, static_cast<uint16_t>(lines));
            sim::PutU32(e, 0, lines * lineBytes);
        }
        return n;
    }
    // Read command; for colour `lines` are raw single-channel lines.
    uint16_t Read(uint32_t bytesPerLine, uint32_t lines, bool colour, uint16_t segmentsLessOne, Block* out = nullptr) {
        Block b = NewBlock();
        sim::PutU16(b.data(), 6, static_cast<uint16_t>(bytesPerLine));
        sim::PutU16(b.data(), 8, static_cast<uint16_t>(colour ? lines / 3 : lines));
        sim::PutU32(b.data(), 12, lines * bytesPerLine);
        sim::PutU16(b.data(), 26, segmentsLessOne);
        sim::PutU32(b.data(), 28, table);
        sim::PutU32(b.data(), 36, colour ? 1 : 0);
        sim::PutU16(b.data(), 40, static_cast<uint16_t>(colour ? lines : 0));
        const uint16_t st = Send(b, sim::kCmdRead);
        if (out) *out = b;
        return st;
    }
    // Lines as they landed, in order, across the described segments.
    std::vector<uint8_t> Landed(uint32_t lineBytes, uint32_t lines) {
        std::vector<uint8_t> out;
        const uint8_t* t = memory.At(table);
        for (uint32_t i = 0; out.size() < size_t{lines} * lineBytes; ++i) {
            const uint32_t n = sim::GetU16(t + i * 20, 4);
            const uint8_t* p = memory.At(sim::GetU32(t + i * 20, 8));
            const size_t want = size_t{lines} * lineBytes - out.size();
            out.insert(out.end(), p, p + std::min<size_t>(want, size_t{n} * lineBytes));
        }
        return out;
    }
    const sim::LogRecord& LastLog() const { return state.log.back(); }
};

}  // namespace simtest
