// The three ways of sending a command until the scanner reports it done (status 0).
// Each presets the block's status word before the first send, so that a block left
// "done" by an earlier command never counts as ready.
#pragma once
#include <cstdint>

#include "shared/command_blocks.h"

inline constexpr uint32_t kPollPeriodMs = 2000;   // one send per period (bounded pattern)
inline constexpr uint32_t kPollDeadlineMs = 30000;

// Sends, then waits for the next period mark, until the status is 0; gives up after
// `boundMs` (the scanner is then treated as not ready). 1 ready, 0 not.
int PollUntilReadyBounded(Block& block, uint32_t command, uint32_t boundMs = kPollDeadlineMs);

// Sends again and again until the status is 0 or `deadlineMs` have passed. 1 ready, 0 not.
int PollWithDeadline(Block& block, uint32_t command, uint32_t deadlineMs = kPollDeadlineMs);

enum class AskedPollOutcome { Ready, Declined, TimedOut };

// Sends once; while the scanner is not ready and the deadline has not passed, asks the
// user (" Scanner is not ready. Do you want to continue?", Yes/No) and sends again after
// each Yes.
AskedPollOutcome PollAskingUser(Block& block, uint32_t command, void* owner,
                                uint32_t deadlineMs = kPollDeadlineMs);
