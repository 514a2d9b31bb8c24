// The status words the simulated scanner answers (its own set and its illegal-request family),
// and the fault schedule that makes it answer one of them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace faults {

inline constexpr uint16_t kStatuses[] = {0x00FF, 0x8217, 0x8321, 0x8414, 0x8520,
                                         0x8524, 0x8526, 0x8527, 0x852C};

// Command `command` answers `status` on its `send`-th send, once or from then on.
inline std::string Schedule(uint32_t command, uint32_t send, uint16_t status, bool once) {
    char text[80];
    std::snprintf(text, sizeof text, "[Faults]\nFault1=%u,%u,0x%04X%s\n", command, send, status, once ? "" : ",from");
    return text;
}

inline std::string StatusName(uint16_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", status);
    return text;
}

}  // namespace faults
