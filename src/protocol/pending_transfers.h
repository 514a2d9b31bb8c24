// Ending transfers and the scans that follow them (document feeder, batch run).
#pragma once
#include <cstdint>

#include "shared/scanner_window_state.h"  // g_batchJobCount

// The longest the feeder and batch steps wait for the scanner to report ready.
inline constexpr uint32_t kReadyPollBoundMs = 30000;

// Runs after every DAT_PENDINGXFERS call: when a successful MSG_GET or MSG_ENDXFER left
// paper in the feeder, the next scan starts. The host's call keeps its codes; a scan
// that does not get planned after MSG_ENDXFER leaves the session in 500 with Count 0.
void RunFeederStep();
