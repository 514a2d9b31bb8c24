// The simulated scanner's configuration and the reader of its INI text (README.md lists the
// keys). Platform-free: the Windows module reads the file and hands its text here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Answer `status` to command `command` on its `send`-th send (counting from 1 after a reset),
// only then (once) or on every send from then on.
struct FaultRule {
    uint32_t command = 0;
    uint32_t send = 1;
    uint16_t status = 0;
    bool fromThenOn = false;
};

inline constexpr int32_t kNoOverride = -1;

struct SimConfig {
    bool transparencyUnit = false;
    bool feeder = false;
    uint32_t feederPages = 0;
    std::string firmware = "2.10";          // 4 characters, padded with blanks
    uint32_t baseLineRate = 1200;
    uint8_t delays[3] = {0, 8, 16};          // red, green, blue
    std::string bedImage;                   // 24-bit BMP; relative paths: beside the module
    uint32_t busyMs = 0;                    // not ready for this long after a scan
    uint32_t transferRate = 0;              // bytes per second, 0 = unlimited
    std::string logFile;                    // command log as text, appended
    std::vector<FaultRule> faults;
    // Faults of the replies and of the transfer.
    int32_t reportBytesPerLine = kNoOverride;   // bytes per line answered by command 7
    int32_t reportLines = kNoOverride;          // lines answered by command 7
    bool unevenSegments = false;                // BUF_ADDR alternates whole and half segments
    uint32_t segmentBytes = 65536;              // BUF_ADDR granularity
    int32_t readStopAfter = kNoOverride;        // raw lines of a scan after which reads stop
    uint16_t readStopStatus = 0x8217;           // status of the read that stops
};

// Parses INI text ("[Section]", "Key=Value", ";" comments) into `out`, starting from the
// defaults. Unknown keys are ignored; a malformed value keeps the default and makes the
// result 0 (everything else is still applied), so a test can tell a typo.
int ParseConfig(std::string_view text, SimConfig& out);

}  // namespace sim
