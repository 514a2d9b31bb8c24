// What tests and tools see of the simulated scanner: command numbers, the status words it
// answers, the layout of the blocks it reads and writes, and the command-log record.
// Platform-free; the exported functions of the Windows module are declared at the end.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

// Command numbers understood by SPI_CALL.
inline constexpr uint32_t kCmdTestUnitReady = 0;
inline constexpr uint32_t kCmdSetWindow = 1;
inline constexpr uint32_t kCmdToneTables = 4;
inline constexpr uint32_t kCmdGetParameters = 5;
inline constexpr uint32_t kCmdStop = 6;
inline constexpr uint32_t kCmdImageStatus = 7;
inline constexpr uint32_t kCmdRead = 8;
inline constexpr uint32_t kCmdReadyTest = 9;
inline constexpr uint32_t kCmdEndPreview = 11;
inline constexpr uint32_t kCmdLamp = 14;
// Pseudo command number under which BUF_ADDR calls appear in the log.
inline constexpr uint32_t kLogBufAddr = 256;

// Status words.
inline constexpr uint16_t kStatusGood = 0;
inline constexpr uint16_t kStatusNotReady = 0x00FF;
inline constexpr uint16_t kStatusPaperJam = 0x8217;
inline constexpr uint16_t kStatusNoPaper = 0x8321;
inline constexpr uint16_t kStatusCoverOpen = 0x8414;
// Illegal-request family (sense key 5 and the SCSI additional sense code in the low byte).
inline constexpr uint16_t kStatusBadCommand = 0x8520;   // unknown command number
inline constexpr uint16_t kStatusBadBlock = 0x8524;     // read block or segment table unusable
inline constexpr uint16_t kStatusBadWindow = 0x8526;    // window, source, mode or resolution
inline constexpr uint16_t kStatusBadTables = 0x8527;    // tone-table counts other than 256 or 1024
inline constexpr uint16_t kStatusSequence = 0x852C;     // read or image status without a window

// Bed geometry in 1/1200 inch.
inline constexpr uint32_t kUnitsPerInch = 1200;
inline constexpr uint32_t kBedWidth = 10200;        // 8.5 inches
inline constexpr uint32_t kBedLength = 16800;       // 14 inches
inline constexpr uint32_t kFilmWidth = 9600;        // 8 inches
inline constexpr uint32_t kFilmLength = 12000;      // 10 inches
inline constexpr uint32_t kMaxResolution = 1200;
inline constexpr uint32_t kMaxAcross = 600;         // pixels per inch across above 600 dpi

// Block offsets (bytes from the block's start).
namespace off {
inline constexpr size_t kStatus = 2;
inline constexpr size_t kInquiry = 10;             // command 0: 96-byte data area
inline constexpr size_t kInquiryBytes = 96;
inline constexpr size_t kFirmware = kInquiry + 32;
inline constexpr size_t kBedType = kInquiry + 44;
inline constexpr size_t kModelWords = kInquiry + 60;
inline constexpr size_t kOptions = kInquiry + 63;
inline constexpr size_t kDriverVersion = 130;      // command 0: the driver's two words
inline constexpr size_t kTargetId = 132;
inline constexpr size_t kWinLeft = 6, kWinTop = 8, kWinRight = 10, kWinBottom = 12;
inline constexpr size_t kWinSource = 14, kWinFixed = 15, kWinComposition = 16, kWinSpeed = 17;
inline constexpr size_t kWinResolution = 18, kWinReply = 20, kWinDepth = 23;
inline constexpr size_t kToneThreshold = 6, kToneKind = 7, kToneFirstCount = 8;
inline constexpr size_t kStopLines = 6;
inline constexpr size_t kStatusBytesPerLine = 16, kStatusLines = 18, kStatusBaseRate = 20;
inline constexpr size_t kStatusDelays = 22;
inline constexpr size_t kReadLineBytes = 6, kReadBlockLines = 8, kReadByteCount = 12;
inline constexpr size_t kReadLinesRead = 16, kReadLinesUsed = 18, kReadSegments = 26;
inline constexpr size_t kReadTable = 28, kReadColour = 36, kReadRawLines = 40;
inline constexpr size_t kLampByte = 6;
// Segment table entries.
inline constexpr size_t kSegEntryBytes = 20;
inline constexpr size_t kSegLength = 0, kSegLines = 4, kSegIndex = 6, kSegAddress = 8;
}  // namespace off

inline constexpr uint8_t kOptTransparency = 0x40;
inline constexpr uint8_t kOptFeeder = 0x04;
inline constexpr uint8_t kOptFeederPaper = 0x08;
inline constexpr uint16_t kDriverVersion = 0x0120;   // driver revision 1.20
inline constexpr uint16_t kTargetId = 5;             // SCSI target of the simulated scanner
inline constexpr size_t kMaxSegmentEntries = 256;    // size of every caller's segment table

// One command-log record. `field` holds the command's key fields in the order given in
// README.md; unused fields are 0.
inline constexpr size_t kLogFields = 12;
struct LogRecord {
    uint32_t sequence;    // 1 for the first command after a reset
    uint32_t command;     // command number, or kLogBufAddr
    uint32_t status;      // status word written (BUF_ADDR: entries returned)
    uint32_t handle;      // scanner handle passed
    int32_t field[kLogFields];
};

}  // namespace sim

#ifdef _WIN32
// Functions of ORBALUX.IOB beyond the three of the driver interface (standard call).
extern "C" {
using SimResetFn = int(__stdcall*)();                        // "SIM_Reset": re-read SCANSIM.INI
using SimConfigureFn = int(__stdcall*)(const char* iniText);  // "SIM_Configure": INI text
using SimLogCountFn = uint32_t(__stdcall*)();                // "SIM_LogCount"
using SimLogRecordFn = int(__stdcall*)(uint32_t index, sim::LogRecord* out);  // "SIM_LogRecord"
using SimLogLineFn = uint32_t(__stdcall*)(uint32_t index, char* text, uint32_t size);  // "SIM_LogLine"
using SimLogClearFn = void(__stdcall*)();                    // "SIM_LogClear"
using SimSetTickSourceFn = void(__stdcall*)(uint32_t(__stdcall* now)());  // "SIM_SetTickSource"
using SimPagesLeftFn = uint32_t(__stdcall*)();               // "SIM_PagesLeft"
using SimBusyCountsFn = uint64_t(__stdcall*)();              // "SIM_BusyCounts": QPC counts
}
#endif
