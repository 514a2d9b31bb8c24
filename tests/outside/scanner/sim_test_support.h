// Helpers of the simulator's native tests: caller memory named by 32-bit addresses, and a
// scanner that sends the blocks of sim_blocks.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scanner_sim.h"
#include "sim_blocks.h"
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
    uint8_t* At(uint32_t address) { return Resolve(this, address, 1); }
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

// A scanner with its caller's memory, ready for commands.
struct Rig {
    sim::ScannerState state;
    FakeMemory memory;
    VirtualClock clock;
    uint32_t raw = 0;          // raw area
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
        Block b = WindowBlock(w);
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
        FitEntriesToLines(t, n, lineBytes);
        return n;
    }
    // Read command; for colour `lines` are raw single-channel lines.
    uint16_t Read(uint32_t bytesPerLine, uint32_t lines, bool colour, uint16_t segmentsLessOne) {
        Block b = ReadBlock(bytesPerLine, lines, colour, segmentsLessOne, table);
        return Send(b, sim::kCmdRead);
    }
    // Lines as they landed, in order, across the described segments.
    std::vector<uint8_t> Landed(uint32_t lineBytes, uint32_t lines) {
        return simtest::Landed(memory.At(table), lineBytes, lines, [this](uint32_t a) { return memory.At(a); });
    }
    const sim::LogRecord& LastLog() const { return state.log.back(); }
};

}  // namespace simtest
