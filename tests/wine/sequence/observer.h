// What a host can see of the source without changing it: the session state, found by asking
// operations whose legality differs between states, the condition code, and every answer of
// the queries legal in that state (identity, the current value of each capability, layouts,
// file and memory set-ups, the image information), with what the source did to the world
// (scanner commands, calls to the source manager, message boxes, global blocks it holds).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sequence/loaded_source.h"

namespace seq {

struct Observed {
    uint16_t state = 0;          // 300 ... 700
    uint16_t condition = 0;      // the condition code DAT_STATUS reported (400 ... 700)
    std::vector<uint8_t> answers;  // every query's return code and data, in a fixed order
    TW_IMAGEINFO info{};         // valid in 600
    uint32_t scannerCommands = 0, managerCalls = 0, boxes = 0;
    size_t liveBlocks = 0;
    std::string inconsistency;   // set when the operations' answers contradict each other
};

// The calls the source made to the source manager (the stand-in's record) and the message of
// one of them.
uint32_t ManagerCallCount();
TW_UINT16 ManagerCallMsg(uint32_t index);

// Everything but the condition code (which every refusal sets) compared; a text naming what
// differs, empty when nothing does.
std::string Differences(const Observed& before, const Observed& after);

// Observes the source through calls of `host`; the calls are chosen so that they leave
// everything as they found it (the condition code is read, and so cleared).
Observed Observe(const LoadedSource& source, const Scanner& scanner, TW_IDENTITY& host);

}  // namespace seq
