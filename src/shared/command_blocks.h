// The static command blocks passed to the scanner I/O driver: little-endian byte records,
// one per command (the stop block also serves "end of preview"). Offsets are those of the
// scanner's command set; every access goes through the helpers below.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace cmd {
inline constexpr uint32_t kTestUnitReady = 0;
inline constexpr uint32_t kSetWindow = 1;
inline constexpr uint32_t kSendToneTables = 4;
inline constexpr uint32_t kGetParameters = 5;
inline constexpr uint32_t kStop = 6;
inline constexpr uint32_t kGetImageStatus = 7;
inline constexpr uint32_t kRead = 8;
inline constexpr uint32_t kReadyAfterTransfer = 9;
inline constexpr uint32_t kEndPreview = 11;
inline constexpr uint32_t kLamp = 14;
}  // namespace cmd

// Status word values.
inline constexpr uint16_t kStatusGood = 0;
inline constexpr uint16_t kStatusNotReady = 0x00FF;
inline constexpr uint16_t kStatusPaperJam = 0x8217;
inline constexpr uint16_t kStatusNoPaper = 0x8321;
inline constexpr uint16_t kStatusCoverOpen = 0x8414;
inline constexpr uint16_t kStatusNoDriver = 0xFFFF;  // answered when no driver is bound

inline constexpr size_t kBlockBytes = 256;
inline constexpr size_t kToneTableEntries = 1024;
inline constexpr size_t kToneBlockBytes = 8 + 4 * (2 + kToneTableEntries);

// Little-endian fields of the byte records shared with the I/O driver.
inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
struct CommandBlock {
    std::array<uint8_t, N> bytes{};

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t u8(size_t off) const { return bytes[off]; }
    void setU8(size_t off, uint8_t v) { bytes[off] = v; }
    uint16_t u16(size_t off) const { return LoadLe16(bytes.data() + off); }
    void setU16(size_t off, uint16_t v) { StoreLe16(bytes.data() + off, v); }
    uint32_t u32(size_t off) const { return LoadLe32(bytes.data() + off); }
    void setU32(size_t off, uint32_t v) { StoreLe32(bytes.data() + off, v); }
    uint16_t status() const { return u16(2); }
    void setStatus(uint16_t v) { setU16(2, v); }
    void clear() { bytes.fill(0); }
};

using Block = CommandBlock<kBlockBytes>;
using ToneBlock = CommandBlock<kToneBlockBytes>;

// Field offsets, one namespace per command.
namespace cmd {
namespace test_unit_ready {  // command 0
inline constexpr size_t kDataArea = 10;
inline constexpr size_t kDataBytes = 96;
inline constexpr size_t kFirmware = kDataArea + 32;   // 4 ASCII characters
inline constexpr size_t kBedType = kDataArea + 44;    // 4 bytes
inline constexpr size_t kModelWords = kDataArea + 60; // 4 x u16
inline constexpr size_t kOptionByte = kDataArea + 63;
inline constexpr uint8_t kOptTransparency = 0x40;
inline constexpr uint8_t kOptFeeder = 0x04;
inline constexpr uint8_t kOptFeederPaper = 0x08;
}  // namespace test_unit_ready
namespace set_window {  // command 1
inline constexpr size_t kLeft = 6, kTop = 8, kRight = 10, kBottom = 12;
inline constexpr size_t kSource = 14, kOne = 15, kComposition = 16, kSpeed = 17;
inline constexpr size_t kResolution = 18, kScanner20 = 20, kScanner21 = 21, kScanner22 = 22;
inline constexpr size_t kBitsPerPixel = 23, kBaseLineRate = 26;
inline constexpr size_t kDelayRed = 28, kDelayGreen = 29, kDelayBlue = 30;
}  // namespace set_window
namespace send_tone_tables {  // command 4
inline constexpr size_t kThreshold = 6, kKind = 7, kFirstCount = 8, kFirstTable = 10;
inline constexpr size_t kTableStride = 2 + kToneTableEntries;
}  // namespace send_tone_tables
namespace get_parameters {  // command 5
inline constexpr size_t kZero = 6, kBytesPerLine = 8, kLines = 10;
}
namespace stop {  // command 6
inline constexpr size_t kLines = 6;
}
namespace get_image_status {  // command 7
inline constexpr size_t kOne = 6, kBytesPerLine = 16, kLines = 18, kBaseLineRate = 20;
inline constexpr size_t kDelayRed = 22, kDelayGreen = 23, kDelayBlue = 24;
}  // namespace get_image_status
namespace read {  // command 8
inline constexpr size_t kLineBytes = 6, kBlockLines = 8, kByteCount = 12, kLinesRead = 16;
inline constexpr size_t kLinesUsed = 18, kSegmentsLessOne = 26, kSegmentTable = 28;
inline constexpr size_t kZero32 = 32, kColour = 36, kRawLines = 40;
}  // namespace read
namespace lamp {  // command 14
inline constexpr size_t kZero = 6;
}
}  // namespace cmd

// The one static block of each command.
struct CommandBlocks {
    Block testUnitReady;
    Block setWindow;
    ToneBlock toneTables;
    Block getParameters;
    Block stop;  // also "end of preview"
    Block imageStatus;
    Block read;
    Block readyAfterTransfer;
    Block lamp;
};
extern CommandBlocks g_blocks;
