/*
 * Turns capability containers held as raw bytes into values and back, little-endian and byte by
 * byte, so alignment does not matter. ReadSetValue checks type and size before it reads an item,
 * and yields a SetValue widened to 32 bits; FitsItemType then compares its Number with the range
 * of the capability's own type. For answers, EnumerationBlockBytes gives the size of the block
 * that WriteEnumeration fills, while WriteOneValue needs a fixed size; both writers rely on the
 * caller's block being large enough.
 */
#include "protocol/container.h"

namespace {
uint32_t ReadLe(std::span<const uint8_t> block, size_t offset, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(block[offset + i]) << (8 * i);
    return v;
}

void WriteLe(std::span<uint8_t> block, size_t offset, uint32_t bytes, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i) block[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Widen(TW_UINT16 itemType, uint32_t raw) {
    switch (itemType) {
        // Sign extension lets Number() recover negatives: INT16 0xFFFF becomes 0xFFFFFFFF, hence
        // -1, while UINT16 0xFFFF stays 65535.
        case TWTY_INT8: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(raw)));
        case TWTY_INT16: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(raw)));
        default: return raw;
    }
}
}  // namespace

int64_t SetValue::Number() const {
    switch (itemType) {
        case TWTY_INT8:
        case TWTY_INT16:
        case TWTY_INT32: return static_cast<int32_t>(value);
        // The fraction in the high half is ignored: 0x8000012C, which is 300.5, counts as 300.
        case TWTY_FIX32: return signed16();
        default: return value;
    }
}

bool SetValue::FitsItemType(TW_UINT16 ownType) const {
    struct Range {
        // 64 bits hold both INT32_MIN and UINT32_MAX, so signed and unsigned numbers compare
        // without wrapping.
        int64_t low, high;
    };
    const auto range = [ownType]() -> std::optional<Range> {
        switch (ownType) {
            case TWTY_INT8: return Range{INT8_MIN, INT8_MAX};
            case TWTY_UINT8: return Range{0, UINT8_MAX};
            case TWTY_INT16:
            case TWTY_FIX32: return Range{INT16_MIN, INT16_MAX};
            case TWTY_UINT16:
            case TWTY_BOOL: return Range{0, UINT16_MAX};
            case TWTY_INT32: return Range{INT32_MIN, INT32_MAX};
            case TWTY_UINT32: return Range{0, UINT32_MAX};
            default: return std::nullopt;
        }
    }();
    // Sixteen unsigned bits for a signed 16-bit capability are the same bits: hosts send the
    // transfer count's -1 as UINT16 0xFFFF.
    if (ownType == TWTY_INT16 && itemType == TWTY_UINT16) return true;
    const int64_t n = Number();
    // An own type without a range fits nothing. UINT32 65536 is refused for a UINT16 capability,
    // where its low half would pass as 0.
    return range && n >= range->low && n <= range->high;
}

uint32_t EnumerationBlockBytes(TW_UINT16 itemType, uint32_t count) {
    const uint32_t size = IntegerItemBytes(itemType);
    if (size == 0) return 0;
    // Two UINT16 items take 14 + 2 * 2 + 1 = 19 bytes.
    return container::kEnumItemsOffset + count * size + container::kEnumTrailingBytes;
}

std::optional<SetValue> ReadSetValue(TW_UINT16 conType, std::span<const uint8_t> block, bool acceptBool) {
    if (block.size() < container::kItemTypeOffset + 2) return std::nullopt;
    const auto itemType = static_cast<TW_UINT16>(ReadLe(block, container::kItemTypeOffset, 2));
    if (conType == TWON_ONEVALUE) {
        const uint32_t bytes = OneValueItemBytes(itemType, acceptBool);
        // Even a one-byte item needs the full 6-byte container.
        if (bytes == 0 || block.size() < container::kOneValueBytes) return std::nullopt;
        return SetValue{itemType, Widen(itemType, ReadLe(block, container::kOneValueItemOffset, bytes))};
    }
    if (conType == TWON_ENUMERATION) {
        const uint32_t bytes = IntegerItemBytes(itemType);
        if (bytes == 0 || block.size() < container::kEnumItemsOffset) return std::nullopt;
        const uint32_t count = ReadLe(block, container::kEnumNumItemsOffset, 4);
        // 64-bit: a huge claimed count must not wrap into a small size.
        const uint64_t needed = container::kEnumItemsOffset + static_cast<uint64_t>(count) * bytes;
        // With no items there is no first one to read; three UINT16 items need 14 + 6 = 20 bytes.
        if (count == 0 || block.size() < needed) return std::nullopt;
        return SetValue{itemType, Widen(itemType, ReadLe(block, container::kEnumItemsOffset, bytes))};
    }
    return std::nullopt;
}

void WriteOneValue(std::span<uint8_t> block, TW_UINT16 itemType, uint32_t item) {
    WriteLe(block, container::kItemTypeOffset, 2, itemType);
    // All four bytes are written whatever the type, so a narrow item leaves no stale bytes behind
    // it.
    WriteLe(block, container::kOneValueItemOffset, 4, item);
}

void WriteEnumeration(std::span<uint8_t> block, TW_UINT16 itemType, std::span<const uint32_t> items,
                      uint32_t currentIndex, uint32_t defaultIndex) {
    // The type must be one EnumerationBlockBytes gives a size for; at width 0 the header is
    // written but no items.
    const uint32_t size = IntegerItemBytes(itemType);
    WriteLe(block, container::kItemTypeOffset, 2, itemType);
    WriteLe(block, container::kEnumNumItemsOffset, 4, static_cast<uint32_t>(items.size()));
    WriteLe(block, container::kEnumCurrentIndexOffset, 4, currentIndex);
    WriteLe(block, container::kEnumDefaultIndexOffset, 4, defaultIndex);
    for (size_t i = 0; i < items.size(); ++i) {
        WriteLe(block, container::kEnumItemsOffset + i * size, size, items[i]);
    }
}
