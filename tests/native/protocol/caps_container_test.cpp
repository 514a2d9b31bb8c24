// Reading the host's containers and building the source's own, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "protocol/container.h"

namespace {

// The item is passed as a full 32-bit number, so a case can put stray bits above a narrow type's
// width and see whether the reader ignores them.
std::vector<uint8_t> OneValue(uint16_t itemType, uint32_t item) {
    std::vector<uint8_t> b(container::kOneValueBytes);
    WriteOneValue(b, itemType, item);
    return b;
}

// The default extra byte matches the trailing byte that `EnumerationBlockBytes` also counts.
// Passing 0 ends the block right after its last item, which the tests of overstated counts need: a
// single item too many then lies outside the block.
std::vector<uint8_t> Enumeration(uint16_t itemType, std::vector<uint32_t> items, size_t extraBytes = 1) {
    std::vector<uint8_t> b(container::kEnumItemsOffset + items.size() * IntegerItemBytes(itemType) + extraBytes);
    WriteEnumeration(b, itemType, items, 0, 0);
    return b;
}

TEST(CapsContainer, OneValueItemsAreReadWithTheirTypesWidth) {
    struct Case {
        uint16_t itemType;
        uint32_t stored;
        bool acceptBool;
        bool ok;
        uint32_t value;
    };
    // Narrow types use only their own low bytes: 0xABCD12 as UINT8 is 0x12. Signed ones are then
    // widened with their sign, so 0xFB as INT8 becomes 0xFFFFFFFB. TWTY_BOOL is read only when the
    // caller allows it, and then from its low 16 bits, so 0x00070001 gives 1. That permission does
    // not extend to TWTY_FRAME.
    const Case cases[] = {
        {TWTY_UINT8, 0xABCD12, false, true, 0x12},
        {TWTY_INT8, 0xFB, false, true, 0xFFFFFFFB},        // -5 stays -5
        {TWTY_UINT16, 0x00050002, false, true, 0x0002},
        {TWTY_INT16, 0xFC18, false, true, 0xFFFFFC18},     // -1000
        {TWTY_UINT32, 0x00010002, false, true, 0x00010002},
        {TWTY_FIX32, 0x8000012C, false, true, 0x8000012C},  // 300.5: whole part in the low half
        {TWTY_BOOL, 1, false, false, 0},
        {TWTY_BOOL, 0x00070001, true, true, 0x0001},
        {TWTY_STR32, 0, false, false, 0},
        {TWTY_FRAME, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        const auto v = ReadSetValue(TWON_ONEVALUE, OneValue(c.itemType, c.stored), c.acceptBool);
        // Stops the test on a mismatch because the next line dereferences the value.
        ASSERT_EQ(v.has_value(), c.ok) << c.itemType;
        if (c.ok) EXPECT_EQ(v->value, c.value) << c.itemType;
    }
}

TEST(CapsContainer, EnumerationGivesItsFirstItemWhateverTheCurrentIndex) {
    std::vector<uint8_t> b = Enumeration(TWTY_UINT16, {2, 1, 0});
    // Points the current index at the third item, 0. The expected 2 therefore shows that the
    // reader takes the first item and does not follow the index.
    b[container::kEnumCurrentIndexOffset] = 2;
    const auto v = ReadSetValue(TWON_ENUMERATION, b, false);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->value, 2u);
    const auto i8 = ReadSetValue(TWON_ENUMERATION, Enumeration(TWTY_INT8, {0x80}), false);
    ASSERT_TRUE(i8.has_value());
    EXPECT_EQ(i8->signed16(), -128);
}

// Which carried values are values of a capability's own item type: the edges of each range,
// by every type a host may carry them in.
TEST(CapsContainer, ValuesFitTheirCapabilitysTypeByTheNumberTheyCarry) {
    struct Case {
        uint16_t carried;
        uint32_t value;  // as widened by the reader
        uint16_t ownType;
        bool fits;
    };
    // The number decides, not the bit pattern. INT32 0xFFFF7FFF is -32769, one below the INT16
    // range, and UINT16 0xFC18 is 64536, too large for the signed whole part of a FIX32. The
    // exception is UINT16 carrying INT16, where 0x8000 passes as the same 16 bits; carried as
    // UINT32, it is 32768 and fails. A FIX32 is judged by its whole part, so 0x0001012C fits
    // UINT16 as 300.
    const Case cases[] = {
        {TWTY_UINT32, 0xFFFF, TWTY_UINT16, true},      {TWTY_UINT32, 0x10000, TWTY_UINT16, false},
        {TWTY_INT32, 0xFFFFFFFF, TWTY_UINT16, false},  {TWTY_INT16, 0xFFFFFFFF, TWTY_UINT16, false},
        {TWTY_UINT16, 0xFFFF, TWTY_BOOL, true},        {TWTY_UINT32, 0x10000, TWTY_BOOL, false},
        {TWTY_INT16, 0xFFFF8000, TWTY_INT16, true},    {TWTY_INT32, 0xFFFF7FFF, TWTY_INT16, false},
        {TWTY_UINT16, 0x7FFF, TWTY_INT16, true},       {TWTY_UINT16, 0x8000, TWTY_INT16, true},  // same 16 bits
        {TWTY_UINT32, 0x8000, TWTY_INT16, false},
        {TWTY_INT32, 0xFFFFFC18, TWTY_FIX32, true},    {TWTY_UINT16, 0xFC18, TWTY_FIX32, false},
        {TWTY_FIX32, 0x8000FC18, TWTY_FIX32, true},    {TWTY_FIX32, 0x0001012C, TWTY_UINT16, true},
        {TWTY_FIX32, 0x0000FFFF, TWTY_UINT16, false},  // whole part -1
        {TWTY_UINT8, 0xFF, TWTY_INT8, false},          {TWTY_INT8, 0xFFFFFF80, TWTY_INT8, true},
        {TWTY_UINT32, 0xFFFFFFFF, TWTY_UINT32, true},  {TWTY_INT32, 0x80000000, TWTY_UINT32, false},
        {TWTY_UINT32, 0x80000000, TWTY_INT32, false},  {TWTY_UINT16, 1, TWTY_STR32, false},
    };
    for (const Case& c : cases) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((SetValue{c.carried, c.value}.FitsItemType(c.ownType)), c.fits)
            << "carried " << c.carried << " value " << std::hex << c.value << " own type " << c.ownType;
    }
}

TEST(CapsContainer, HostileContainersAreRefused) {
    struct Case {
        const char* what;
        uint16_t conType;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> claimsMore = Enumeration(TWTY_UINT32, {75, 100}, 0);
    claimsMore[container::kEnumNumItemsOffset] = 3;  // three items claimed, two held
    std::vector<uint8_t> wraps = Enumeration(TWTY_UINT32, {75}, 0);
    for (int i = 0; i < 4; ++i) wraps[container::kEnumNumItemsOffset + i] = 0xFF;  // count * 4 wraps in 32 bits
    // The dangerous form of overflow: 0x40000001 items of 4 bytes come to 4 in 32-bit arithmetic,
    // exactly the one item held. A size check done in 32 bits would pass it, so the count must be
    // checked without wrapping.
    std::vector<uint8_t> wrapsToFit = Enumeration(TWTY_UINT32, {75}, 0);
    wrapsToFit[container::kEnumNumItemsOffset + 3] = 0x40;  // 0x40000001 * 4 == 4 (mod 2^32)
    wrapsToFit[container::kEnumNumItemsOffset] = 1;
    const Case cases[] = {
        {"empty block", TWON_ONEVALUE, {}},
        {"one byte", TWON_ONEVALUE, {TWTY_UINT16}},
        {"one-value cut short", TWON_ONEVALUE, {TWTY_UINT16, 0, 2, 0, 0}},
        {"enumeration without items", TWON_ENUMERATION, Enumeration(TWTY_UINT16, {})},
        {"enumeration header cut short", TWON_ENUMERATION, std::vector<uint8_t>(13, 0)},
        {"enumeration claims more than it holds", TWON_ENUMERATION, claimsMore},
        {"enumeration count wraps", TWON_ENUMERATION, wraps},
        {"enumeration count wraps to a fitting size", TWON_ENUMERATION, wrapsToFit},
        {"enumeration of FIX32", TWON_ENUMERATION, Enumeration(TWTY_UINT32, {75})},
        {"range container", TWON_RANGE, std::vector<uint8_t>(64, 0)},
        {"array container", TWON_ARRAY, std::vector<uint8_t>(64, 0)},
    };
    // The FIX32 case: same bytes as a UINT32 list, item type changed.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The index is the position of the FIX32 row in `cases`; inserting or removing a row above it
    // means changing this number. The patch is made on the copy because `cases` is const.
    all[8].block[container::kItemTypeOffset] = TWTY_FIX32;
    for (const Case& c : all) {
        // Booleans are allowed here, so no case is refused merely because that permission was
        // missing.
        EXPECT_FALSE(ReadSetValue(c.conType, c.block, true).has_value()) << c.what;
    }
}

TEST(CapsContainer, BuiltContainersHaveTheProtocolLayout) {
    // The item field always takes four bytes after the two-byte type. The INT16 value 0xFFFF is
    // stored with a zero upper half, not sign-extended.
    const std::vector<uint8_t> one = OneValue(TWTY_INT16, 0xFFFF);
    EXPECT_EQ(one, (std::vector<uint8_t>{TWTY_INT16, 0, 0xFF, 0xFF, 0, 0}));

    const uint32_t items[] = {75, 100, 150};
    // Filled with 0xEE so that untouched bytes stand out: the header takes 14 bytes and three
    // UINT32 items take 12, and the final 0xEE in `expected` shows that the writer leaves the
    // extra byte alone.
    std::vector<uint8_t> e(EnumerationBlockBytes(TWTY_UINT32, 3), 0xEE);
    EXPECT_EQ(e.size(), 14u + 12u + 1u);
    // Different values for the current index, 2, and the default index, 1, reveal the two fields
    // being swapped.
    WriteEnumeration(e, TWTY_UINT32, items, 2, 1);
    const std::vector<uint8_t> expected = {TWTY_UINT32, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                           75, 0, 0, 0, 100, 0, 0, 0, 150, 0, 0, 0, 0xEE};
    EXPECT_EQ(e, expected);
    EXPECT_EQ(EnumerationBlockBytes(TWTY_UINT16, 4), 14u + 8u + 1u);
    EXPECT_EQ(EnumerationBlockBytes(TWTY_UINT8, 2), 14u + 2u + 1u);
    // A size of 0 means that no enumeration can be built for this item type; a caller has to test
    // for it before allocating and writing.
    EXPECT_EQ(EnumerationBlockBytes(TWTY_BOOL, 2), 0u);
    EXPECT_EQ(EnumerationBlockBytes(TWTY_FIX32, 2), 0u);
}

}  // namespace

namespace {
// Random host blocks, each in an allocation of exactly its size so that the sanitizers see
// any read past its end: the reader answers or refuses, and an answer is one of the block's
// own items.
TEST(CapsContainer, RandomHostBlocksNeverReadPastTheirEnd) {
    // The fixed seed makes each run produce the same blocks, so a failure can be repeated.
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> size(0, 40);
    const TW_UINT16 kinds[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE, 0, 0xFFFF};
    int answered = 0;
    for (int round = 0; round < 20000; ++round) {
        const size_t n = size(rng);
        const auto block = std::make_unique<uint8_t[]>(n);  // exact size: no slack to hide an overread
        for (size_t i = 0; i < n; ++i) block[i] = static_cast<uint8_t>(byte(rng));
        // Small item counts and item types the reader knows, now and then.
        if (n >= 6 && round % 3 == 0) {
            // Writes bytes 0 to 5, which is why the block must hold at least six. The type stays
            // within 0 to 12, its high byte cleared.
            block[0] = static_cast<uint8_t>(round % 13);
            block[1] = 0;
            block[2] = static_cast<uint8_t>(round % 5);
            block[3] = block[4] = block[5] = 0;
        }
        const TW_UINT16 kind = kinds[round % std::size(kinds)];
        // Permission for booleans alternates with the round. The size check below repeats the same
        // expression and must stay in step with it.
        const auto value = ReadSetValue(kind, {block.get(), n}, round % 2 == 0);
        if (!value) continue;
        ++answered;
        EXPECT_TRUE(kind == TWON_ONEVALUE || kind == TWON_ENUMERATION);
        // An answer implies that the type's two bytes were there, so reading them here stays
        // inside the block. They are joined low byte first.
        const TW_UINT16 type = static_cast<TW_UINT16>(block[0] | block[1] << 8);
        EXPECT_EQ(value->itemType, type);
        if (kind == TWON_ENUMERATION) {
            // An answered enumeration must at least hold its header and one complete item, since
            // its first item is what the reader returns.
            EXPECT_GE(n, container::kEnumItemsOffset + IntegerItemBytes(type));
        } else {
            EXPECT_GE(n, 2u + OneValueItemBytes(type, round % 2 == 0));
        }
    }
    // Without this, a reader that refused every block would pass the test.
    EXPECT_GT(answered, 100) << "the blocks also reach the reading paths, not only the refusals";
}
}  // namespace
