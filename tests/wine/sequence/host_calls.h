// What the sequence fuzzer knows of the entry point without looking inside the source: which
// triplets are routed, in which states each operation is legal, which state changes each may
// make, and buffers for the host's data that end at a page nobody may touch, so that a read or
// write past the structure faults at once.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <random>

#include "shared/twain.h"

namespace seq {

inline constexpr uint16_t kNoState = 0;

// Host memory of exactly `bytes` bytes, followed by an inaccessible page.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The routing table as a host may rely on it: the group each operation is served under.
bool Routed(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg);

// The states (300 ... 700) in which the operation is legal; false where the table gives it
// no state rule (capabilities, the event test, unrouted triplets).
bool StateRuled(TW_UINT16 dat, TW_UINT16 msg);
bool LegalIn(TW_UINT16 dat, TW_UINT16 msg, uint16_t state);

// True when the table lets the call move the session from `before` to `after`; `xferReady` says
// whether the source announced a planned scan to the source manager during the call.
bool EdgeAllowed(TW_UINT16 dat, TW_UINT16 msg, uint16_t before, uint16_t after, bool xferReady);

// The table's operations one by one (a DAT served for every message gives MSG_GET).
uint32_t OperationCount();
void OperationAt(uint32_t index, TW_UINT32& dg, TW_UINT16& dat, TW_UINT16& msg);

// Operations that only answer: a successful one changes nothing either. (CAP_FEEDERLOADED asks
// the scanner and is not one of them.)
bool PureQuery(TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 cap);

// Size of the host's structure for the DAT (0: the operation takes none).
size_t DataBytes(TW_UINT16 dat);

}  // namespace seq
