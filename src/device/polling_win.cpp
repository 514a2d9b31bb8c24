/*
 * Repeats a command until its status is good, giving up by fixed time marks, by a deadline or by
 * the user's answer. The three functions share SendAndCheck and measure time from a start tick
 * taken before the first send.
 */
#include <windows.h>

#include <string>

#include "device/io_driver.h"
#include "device/polling.h"
#include "shared/clock.h"
#include "shared/message_box.h"
#include "shared/string_ids.h"
#include "shared/strings.h"

namespace {
constexpr wchar_t kAskTitle[] = L" ";

int SendAndCheck(Block& block, uint32_t command) { return SendCommand(block.data(), command) == kStatusGood; }
}  // namespace

int PollUntilReadyBounded(Block& block, uint32_t command, uint32_t boundMs) {
    block.setStatus(kStatusNoDriver);
    const uint32_t start = TickNow();
    uint32_t elapsedAtMark = 0;
    for (;;) {
        if (SendAndCheck(block, command)) return 1;
        // Marks count from the start, so a slow send does not shift later ones. With a bound of
        // 30000 the sends fall at 0, 2000 ... 30000, at most 16.
        elapsedAtMark += kPollPeriodMs;
        if (elapsedAtMark > boundMs) return 0;
        while (!DeadlinePassed(start, elapsedAtMark)) ClockPause();
    }
}

int PollWithDeadline(Block& block, uint32_t command, uint32_t deadlineMs) {
    block.setStatus(kStatusNoDriver);
    const uint32_t start = TickNow();
    for (;;) {
        if (SendAndCheck(block, command)) return 1;
        // Checked after the send, so even a deadline of 0 gives one attempt.
        if (DeadlinePassed(start, deadlineMs)) return 0;
        ClockPause();
    }
}

AskedPollOutcome PollAskingUser(Block& block, uint32_t command, void* owner, uint32_t deadlineMs) {
    block.setStatus(kStatusNoDriver);
    const uint32_t start = TickNow();
    if (SendAndCheck(block, command)) return AskedPollOutcome::Ready;
    // Time spent in the open question counts too, yet a Yes after the deadline still earns one
    // send.
    while (!DeadlinePassed(start, deadlineMs)) {
        const std::wstring question = LoadText(str::kNotReadyContinue);
        if (ShowMessage(owner, question.c_str(), kAskTitle, MB_YESNO) != IDYES) return AskedPollOutcome::Declined;
        if (SendAndCheck(block, command)) return AskedPollOutcome::Ready;
    }
    return AskedPollOutcome::TimedOut;
}
