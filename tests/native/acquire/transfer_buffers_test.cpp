// Transfer buffer sizing, the retry sequence, the segment tables and the interpolation sizes.
#include <gtest/gtest.h>

#include <vector>

#include "acquire/memory_seam.h"
#include "acquire/transfer_buffers.h"
#include "shared/scan_settings.h"

namespace {

// The memory steps include their upper bound at 4 MiB: exactly 4 MiB gives 512 KiB and one byte
// more gives 1 MiB. The step to 8 MiB starts at exactly 40 MiB. While interpolating, the same 40
// MiB machine gets 2 MiB at most, and less as the code rises above 1.
TEST(TransferBuffers, SizeFollowsPhysicalMemoryAndInterpolation) {
    const struct { uint64_t phys; bool interp; uint16_t code; uint32_t size; } cases[] = {
        {4ull * kMiB, false, 0, 512 * kKiB}, {4ull * kMiB + 1, false, 0, kMiB},
        {8ull * kMiB, false, 0, kMiB},       {16ull * kMiB, false, 0, 2 * kMiB},
        {32ull * kMiB, false, 0, 4 * kMiB},  {40ull * kMiB - 1, false, 0, 4 * kMiB},
        {40ull * kMiB, false, 0, 8 * kMiB},  {64ull << 30, false, 0, 8 * kMiB},
        {40ull * kMiB, true, 0, 2 * kMiB},   {40ull * kMiB, true, 1, 2 * kMiB},
        {40ull * kMiB, true, 2, 512 * kKiB}, {40ull * kMiB, true, 3, 256 * kKiB},
        {40ull * kMiB, true, 4, 128 * kKiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaseTransferSize(c.phys, c.interp, c.code), c.size) << c.phys << " code " << c.code;
}

TEST(TransferBuffers, ProfileOverride) {
    // With the automatic setting off, the profile number counts MiB and is held between 1 and
    // 2047. So 0 and -3 both give 1 MiB, and 100000 gives 2047 MiB, whose byte count still fits 32
    // bits.
    const struct { bool interp; int64_t autoAlloc, allocSize; uint32_t size; } cases[] = {
        {false, 1, 5, 8 * kMiB},   // automatic: the computed size
        {false, 0, 2, 2 * kMiB},   {false, 0, 0, kMiB},   {false, 0, 16, 16 * kMiB},
        {true, 0, 0, 8 * kMiB},    // interpolating: the profile is ignored
        {false, 0, -3, kMiB},      {false, 0, 100000, 2047 * kMiB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyAllocOverride(8 * kMiB, c.interp, c.autoAlloc, c.allocSize), c.size)
            << c.autoAlloc << "/" << c.allocSize;
}

TEST(TransferBuffers, RetriesShrinkByTheGranularityDownTo64K) {
    std::vector<uint32_t> tried;
    // A result of 0 is what ends the retry loop. From 1 MiB in steps of 64 KiB that makes 16
    // sizes, the last one 64 KiB. The third argument of 0 means there is no host unit to round to.
    for (uint32_t size = kMiB; size != 0; size = NextRetrySize(size, 65536, 0)) tried.push_back(size);
    ASSERT_EQ(tried.size(), 16u);
    for (size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], kMiB - i * 65536) << i;
    EXPECT_EQ(tried.back(), 64 * kKiB);
    // The other drivers step by 128 KB.
    EXPECT_EQ(NextRetrySize(kMiB, 131072, 0), 896 * kKiB);
    EXPECT_EQ(NextRetrySize(128 * kKiB, 131072, 0), 0u);
    // With a host unit the shrunk size stays a whole number of units.
    EXPECT_EQ(NextRetrySize(4160000, 65536, 65000), 4030000u);  // 4094464 rounded down
}

// The driver counts whole segments and one entry for the rest; a table of 256 entries holds 255
// segments and that last entry.
TEST(TransferBuffers, BuffersBeyondTheTableShrinkToWhatItDescribes) {
    // The segment size follows from the size divided by entries less one. In the row with 257
    // entries, 8 MiB / 256 gives segments of 32 KiB; the table has room for 255 of them, so the
    // buffer must shrink to 255 * 32768 bytes.
    const struct { uint32_t size, entries, describable; } cases[] = {
        {8 * kMiB, 129, 8 * kMiB},             // 64 KB segments: fits
        {8 * kMiB, 256, 8 * kMiB},             // exactly full
        {8 * kMiB, 2049, 255 * 4096},          // 4 KB segments
        {8 * kMiB, 513, 255 * 16384},          // 16 KB segments
        {8 * kMiB, 257, 255 * 32768},          // 32 KB segments
        {16 * kMiB, 257, 255 * 65536},         // "AllocSize" 16 with 64 KB segments
        {1023 * kMiB, 16369, 255 * 65536},     // "AllocSize" 1023
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribableSize(c.size, c.entries), c.describable) << c.size << " in " << c.entries;
    }
    // Segments that do not divide the size: always smaller, so that asking again ends.
    for (uint32_t entries = 257; entries < 5000; entries += 97)
        EXPECT_LT(DescribableSize(3 * kMiB + 12345, entries), 3 * kMiB + 12345) << entries;
}

TEST(TransferBuffers, HostUnitRoundsToWholeRows) {
    // The unit is the largest number of whole rows within the length. Grey rows of 1000 bytes fit
    // 65 times in 65536, colour rows of 3000 bytes 21 times, and line art rows of 1000 / 8 = 125
    // bytes 524 times. Seven line art pixels make no whole byte, so the row length is 0 and the
    // unit must be 0 without a division.
    const struct { uint32_t length, width; uint16_t mode; uint64_t unit; } cases[] = {
        {65536, 1000, kModeGrey, 65000}, {65536, 1000, kModeColour, 63000},
        {65536, 1000, kModeLineArt, 65500}, {65536, 7, kModeLineArt, 0}, {100, 1000, kModeGrey, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostUnit(c.length, HostRowBytes(c.width, c.mode)), c.unit) << c.width;
    // 4194304 / 65000 is 64 and a remainder, so 64 * 65000 = 4160000 bytes are kept.
    EXPECT_EQ(RoundToHostUnit(4 * kMiB, 65000).size, 4160000u);
    EXPECT_TRUE(RoundToHostUnit(4 * kMiB, 0).ok);
    EXPECT_EQ(RoundToHostUnit(4 * kMiB, 0).size, 4 * kMiB);
    EXPECT_FALSE(RoundToHostUnit(65536, 70000).ok) << "a unit larger than the size leaves nothing";
}

TEST(TransferBuffers, SegmentsHoldWholeLines) {
    uint8_t table[kSegmentTableBytes] = {};
    // The arguments after the index are the length, a zero here, and the address. The second entry
    // closes the table and adds no lines: 70000 / 3000 gives 23 lines, and the first entry's
    // length is cut back to 23 * 3000 = 69000 so that no line straddles two segments.
    SetSegment(table, 0, 70000, 0, 0x10000);
    SetSegment(table, 1, 0, 0, 0x21170);
    EXPECT_EQ(TreatRawSegments(table, 2, 3000), 23u);
    EXPECT_EQ(SegmentLines(table, 0), 23);
    EXPECT_EQ(SegmentLength(table, 0), 69000u);
    EXPECT_EQ(SegmentAddress(table, 0), 0x10000u);

    // Unequal segments: the capacity is what the segments hold together.
    uint8_t uneven[kSegmentTableBytes] = {};
    // Counting the first segment's 65 lines three times would claim 195 lines, 33 more than the
    // 162 that the segments hold.
    SetSegment(uneven, 0, 65536, 0, 0);
    SetSegment(uneven, 1, 32768, 0, 65536);
    SetSegment(uneven, 2, 65536, 0, 98304);
    SetSegment(uneven, 3, 100, 0, 163840);
    EXPECT_EQ(TreatRawSegments(uneven, 4, 1000), 65u + 32u + 65u);
    EXPECT_EQ(SegmentLength(uneven, 3), 100u) << "the last entry is left as the driver wrote it";

    // Huge segments of short lines stop at 32767 lines each.
    uint8_t big[kSegmentTableBytes] = {};
    // 1 MiB of one-byte lines would be 1048576 lines, more than a signed 16-bit count can carry.
    SetSegment(big, 0, 1u << 20, 0, 0);
    EXPECT_EQ(TreatRawSegments(big, 2, 1), 32767u);

    // A table needs at least one data entry besides the last, so counts 0 and 1 are refused. 257
    // is beyond the 256 entries of a table, and a line length of 0 must be caught before it is
    // divided by.
    const struct { uint16_t count; uint32_t lineBytes; } refused[] = {{0, 100}, {1, 100}, {257, 100}, {2, 0}};
    for (const auto& r : refused) EXPECT_EQ(TreatRawSegments(big, r.count, r.lineBytes), 0u) << r.count;
}

TEST(TransferBuffers, OutputTableAndBlockLines) {
    uint8_t table[kSegmentTableBytes] = {};
    // 1048576 / 3000 leaves a part of a line over, so the single output segment covers 349 lines
    // and its length is 349 * 3000, not the full buffer.
    EXPECT_EQ(FillOutputTable(table, 0x400000, kMiB, 3000), 349);
    EXPECT_EQ(SegmentLength(table, 0), 349u * 3000);
    EXPECT_EQ(SegmentAddress(table, 0), 0x400000u);
    EXPECT_EQ(FillOutputTable(table, 0, 8 * kMiB, 1), 32767);
    // A zero line length and a line longer than the buffer both give 0 lines, which callers have
    // to treat as failure.
    EXPECT_EQ(FillOutputTable(table, 0, 100, 0), 0);
    EXPECT_EQ(FillOutputTable(table, 0, 100, 200), 0);
    // The flag picks the count: true takes the first number, false the second, which may not go
    // above 32767.
    EXPECT_EQ(BufferLinesFor(true, 349, 1047), 349);
    EXPECT_EQ(BufferLinesFor(false, 349, 350), 350);
    EXPECT_EQ(BufferLinesFor(false, 32767, 100000), 32767);
    // The buffer has to hold two lines, so 5000 bytes is the longest line for a buffer of 10000.
    EXPECT_TRUE(LineFitsBuffer(5000, 10000));
    EXPECT_FALSE(LineFitsBuffer(5001, 10000));
    EXPECT_FALSE(LineFitsBuffer(0, 10000));
}

TEST(TransferBuffers, InterpolationSizes) {
    // One result struct serves all the calls below, so its values are checked before the next
    // successful call overwrites them.
    InterpolationSizes s{};
    // Memory transfer, x2: source holds the output buffer's lines, output twice that many rows.
    ASSERT_EQ(InterpolationBufferSizes({1, false, 2400, 3603, 7206, 291 * 7206, 1200}, s), 1);
    // The x2 line is 2 * 7206 bytes. The buffer of 291 * 7206 bytes sets the line counts here,
    // because the image with its 1200 lines is longer.
    EXPECT_EQ(s.lineBytes, 14412u);
    EXPECT_EQ(s.sourceLines, 291u);
    EXPECT_EQ(s.sourceBytes, 291u * 2 * 7206);
    EXPECT_EQ(s.outputLines, 291u);
    EXPECT_EQ(s.outputBytes, 291u * 14412);
    // x8 of a short image: the counts stop at the image.
    ASSERT_EQ(InterpolationBufferSizes({4, false, 9600, 301, 602, 200 * 602, 10}, s), 1);
    EXPECT_EQ(s.lineBytes, 4816u);
    // The buffer could take 200 lines, but the image has only 10, which become 10 * 8 = 80 output
    // rows.
    EXPECT_EQ(s.sourceLines, 10u);
    EXPECT_EQ(s.outputLines, 80u);
    // Spooled: the raw line length, doubled above 300 dpi.
    ASSERT_EQ(InterpolationBufferSizes({2, true, 4800, 903, 1806, 100 * 1806, 600}, s), 1);
    EXPECT_EQ(s.lineBytes, 4u * 903 * 2);
    // Code 5 lies beyond the four interpolation codes, and an output line of 0 bytes can't be
    // divided by. Both are refused with 0.
    EXPECT_EQ(InterpolationBufferSizes({5, false, 2400, 3603, 7206, 7206, 10}, s), 0);
    EXPECT_EQ(InterpolationBufferSizes({1, false, 2400, 3603, 0, 7206, 10}, s), 0);
}

TEST(MemorySeam, ChosenRequestsFail) {
    ResetMemorySeam();
    RecordAllocationRequests();
    // The first argument is the number of the first request to fail, counted from 1, and the
    // second is how many fail in a row: requests 3 and 4 here.
    FailAllocations(3, 2);
    const bool expect[] = {true, true, false, false, true, true};
    for (size_t i = 0; i < std::size(expect); ++i) EXPECT_EQ(AllocationAllowed(100 + i), expect[i]) << i + 1;
    EXPECT_EQ(g_memorySeam.requested.size(), 6u);
    // Refused requests are recorded too, so the third entry is the size that was turned down.
    EXPECT_EQ(g_memorySeam.requested[2], 102u);
    // The seam is global state, so the reset keeps this test's settings out of the tests that run
    // after it.
    ResetMemorySeam();
    EXPECT_TRUE(AllocationAllowed(1));
}

TEST(MemorySeam, SizesAreRecordedOnlyWhileATestAsks) {
    ResetMemorySeam();
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_TRUE(AllocationAllowed(4096));
    EXPECT_TRUE(g_memorySeam.requested.empty()) << "a long run of scans keeps no list";
    // The counter runs whether or not sizes are recorded, so counting costs no memory per request.
    EXPECT_EQ(g_memorySeam.allocations, 1000u);
    RecordAllocationRequests();
    AllocationAllowed(7);
    AllocationAllowed(9);
    // Only requests made after recording was switched on appear; the 1000 earlier ones are not
    // added afterwards.
    EXPECT_EQ(g_memorySeam.requested, (std::vector<uint32_t>{7, 9}));
    ResetMemorySeam();
    AllocationAllowed(11);
    EXPECT_TRUE(g_memorySeam.requested.empty()) << "the reset ends the recording";
}

}  // namespace
