// The two capability container kinds this source reads and builds (one-value and
// enumeration), described once as offsets and widths, read and written through the
// helpers below. Platform-free: the caller owns the block and knows its real size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shared/twain.h"

namespace container {
inline constexpr uint32_t kItemTypeOffset = 0;
inline constexpr uint32_t kOneValueItemOffset = 2;
inline constexpr uint32_t kOneValueBytes = 6;
inline constexpr uint32_t kEnumNumItemsOffset = 2;
inline constexpr uint32_t kEnumCurrentIndexOffset = 6;
inline constexpr uint32_t kEnumDefaultIndexOffset = 10;
inline constexpr uint32_t kEnumItemsOffset = kEnumerationHeaderBytes;  // 14
inline constexpr uint32_t kEnumTrailingBytes = 1;  // built blocks carry 15 bytes beyond the items
}  // namespace container

// Bytes of one item of the integer item types that lists are built from and read in;
// 0 for every other item type (BOOL, FIX32, frames, strings).
constexpr uint32_t IntegerItemBytes(TW_UINT16 itemType) {
    switch (itemType) {
        case TWTY_INT8:
        case TWTY_UINT8: return 1;
        case TWTY_INT16:
        case TWTY_UINT16: return 2;
        case TWTY_INT32:
        case TWTY_UINT32: return 4;
        default: return 0;
    }
}

// Bytes a one-value container reads its item with: the integer types as above, FIX32 as
// 32 bits, BOOL (only where the caller accepts it) as 16 bits; 0 when refused.
constexpr uint32_t OneValueItemBytes(TW_UINT16 itemType, bool acceptBool) {
    if (itemType == TWTY_FIX32) return 4;
    if (itemType == TWTY_BOOL) return acceptBool ? 2 : 0;
    return IntegerItemBytes(itemType);
}

// Size of an enumeration block of `count` items as this source builds it (0 for item
// types it does not build).
uint32_t EnumerationBlockBytes(TW_UINT16 itemType, uint32_t count);

// A value the host sent with MSG_SET: the item widened to 32 bits (signed types sign-
// extended; FIX32 as stored, its whole part in the low 16 bits).
struct SetValue {
    TW_UINT16 itemType;
    uint32_t value;
    uint16_t low16() const { return static_cast<uint16_t>(value); }
    int16_t signed16() const { return static_cast<int16_t>(value); }
    // The number the host meant: signed types as signed, FIX32 by its (signed) whole part.
    int64_t Number() const;
    // Whether that number is a value of `ownType`, the item type the capability answers with
    // (FIX32: its whole part). Only then may it be cut to 16 bits without changing its meaning.
    bool FitsItemType(TW_UINT16 ownType) const;
};

// Reads the value of a host's container of kind `conType` held in `block` (its real size).
// One-value: the item; enumeration: the first item (integer types only, at least one item,
// and the block must hold every item it claims). Nothing else is read: empty result.
std::optional<SetValue> ReadSetValue(TW_UINT16 conType, std::span<const uint8_t> block, bool acceptBool);

// Builds a one-value container into `block` (at least kOneValueBytes).
void WriteOneValue(std::span<uint8_t> block, TW_UINT16 itemType, uint32_t item);
// Builds an enumeration into `block` (at least EnumerationBlockBytes(itemType, items.size())).
void WriteEnumeration(std::span<uint8_t> block, TW_UINT16 itemType, std::span<const uint32_t> items,
                      uint32_t currentIndex, uint32_t defaultIndex);
