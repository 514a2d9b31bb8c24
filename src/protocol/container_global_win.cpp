/*
 * Carries capability data between the source and the host in global memory blocks. An answer goes
 * through FilledBlock, which allocates and fills, and then BuildContainer, which stores the handle
 * in the capability and gives up ownership. Until that hand-over a guard owns the block, so a
 * failed step frees it and leaves the capability as it was. Reading runs the other way: the host's
 * handle is measured, locked and parsed, and the block stays the host's.
 */
#include <windows.h>

#include <cstring>

#include "protocol/container_global.h"
#include "shared/session.h"

namespace {
// A global block locked for the lifetime of the guard.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
    ~LockedBlock() {
        // Unlocks only what was locked, so a failed lock does not upset the block's lock count.
        if (data_ != nullptr) GlobalUnlock(handle_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    uint8_t* data() const { return static_cast<uint8_t*>(data_); }

private:
    HGLOBAL handle_;
    void* data_;
};

// A freshly allocated block that is freed unless released to the host.
class OwnedBlock {
public:
    explicit OwnedBlock(SIZE_T bytes) : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes)) {}
    // Makes an empty owner without allocating; GlobalAlloc with 0 bytes and GMEM_MOVEABLE can
    // still return a handle.
    OwnedBlock(SIZE_T, std::nullptr_t) : handle_(nullptr) {}
    // Empties the source, so exactly one owner frees the handle.
    OwnedBlock(OwnedBlock&& other) noexcept : handle_(other.release()) {}
    ~OwnedBlock() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    OwnedBlock& operator=(OwnedBlock&&) = delete;
    HGLOBAL get() const { return handle_; }
    HGLOBAL release() {
        HGLOBAL h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    HGLOBAL handle_;
};

// Allocates, locks, fills and unlocks a block; null (TWCC_LOWMEMORY) on failure.
template <typename Fill>
OwnedBlock FilledBlock(uint32_t bytes, Fill fill) {
    OwnedBlock block(bytes);
    if (block.get() != nullptr) {
        LockedBlock locked(block.get());
        if (locked.data() != nullptr) {
            fill(std::span<uint8_t>(locked.data(), bytes));
            // The guard has its own copy of the handle and still unlocks the block after ownership
            // has moved to the caller.
            return block;
        }
    }
    Fail(TWCC_LOWMEMORY);
    return OwnedBlock(0, nullptr);
}

// Hands a filled container to the host in `cap`.
template <typename Fill>
int BuildContainer(TW_CAPABILITY& cap, TW_UINT16 conType, uint32_t bytes, Fill fill) {
    OwnedBlock block = FilledBlock(bytes, fill);
    // FilledBlock has already set the failure codes.
    if (block.get() == nullptr) return 0;
    cap.ConType = conType;
    cap.hContainer = block.release();
    return 1;
}
}  // namespace

int AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, uint32_t item) {
    return BuildContainer(cap, TWON_ONEVALUE, container::kOneValueBytes,
                          [&](std::span<uint8_t> b) { WriteOneValue(b, itemType, item); });
}

int AnswerEnumeration(TW_CAPABILITY& cap, TW_UINT16 itemType, std::span<const uint32_t> items,
                      uint32_t currentIndex, uint32_t defaultIndex) {
    const uint32_t bytes = EnumerationBlockBytes(itemType, static_cast<uint32_t>(items.size()));
    if (bytes == 0) {
        Fail(TWCC_BADVALUE);
        return 0;
    }
    return BuildContainer(cap, TWON_ENUMERATION, bytes, [&](std::span<uint8_t> b) {
        WriteEnumeration(b, itemType, items, currentIndex, defaultIndex);
    });
}

int AnswerTextBlock(TW_CAPABILITY& cap, uint32_t blockBytes, std::string_view text) {
    // Refused here because `b.size() - 1` below would wrap around for an empty block.
    if (blockBytes == 0) {
        Fail(TWCC_LOWMEMORY);
        return 0;
    }
    OwnedBlock textBlock = FilledBlock(blockBytes, [&](std::span<uint8_t> b) {
        // Keeps the last byte zero: 12 characters into a 10-byte block copy 9.
        const size_t n = text.size() < b.size() - 1 ? text.size() : b.size() - 1;
        std::memcpy(b.data(), text.data(), n);  // the rest is zero-filled
    });
    if (textBlock.get() == nullptr) return 0;
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(textBlock.get()));
    if (!AnswerOneValue(cap, TWTY_UINT32, handle)) return 0;  // the text block is freed with its owner
    // Ownership passes only now that the container holds the handle; releasing earlier would leak
    // the text block if the container failed.
    textBlock.release();
    return 1;
}

std::optional<SetValue> ReadHostSetValue(const TW_CAPABILITY& cap, bool acceptBool) {
    const auto handle = static_cast<HGLOBAL>(cap.hContainer);
    // GlobalSize answers 0 for anything that is not a live global block.
    const SIZE_T size = handle != nullptr ? GlobalSize(handle) : 0;
    if (size == 0) {
        Fail(TWCC_BADVALUE);
        return std::nullopt;
    }
    LockedBlock locked(handle);
    if (locked.data() == nullptr) {
        Fail(TWCC_BADVALUE);
        return std::nullopt;
    }
    // The span has the block's real size, so parsing is bounded by that and not by what the
    // container claims. The value is taken while the lock is held.
    const auto value = ReadSetValue(cap.ConType, std::span<const uint8_t>(locked.data(), size), acceptBool);
    if (!value) Fail(TWCC_BADVALUE);
    return value;
}
