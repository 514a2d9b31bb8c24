// Scan-time messages: the error boxes with the product's title, the window reset after an
// error, the two notifications to the source manager and the companion window's lookup.
// The pure rules (amount format, sense map, title rules) are platform-free; the boxes and
// the calls are in scan_messages_win.cpp.
#pragma once
#include <cstdint>
#include <string>

// Message box flags as the system defines them (the seam takes them unchanged).
inline constexpr uint32_t kBoxIconStop = 0x10;         // MB_ICONHAND
inline constexpr uint32_t kBoxIconInformation = 0x40;  // MB_ICONINFORMATION

// ---- Pure rules ----

// A byte count as the disk-space message writes it: decimal up to 1024, above that the
// count shifted by 10 and "K" (1025 -> "1K", 1024 -> "1024").
std::wstring FormatDiskAmount(uint32_t bytes);

// The message id for a scanner status word of a failed command.
uint16_t SenseMessageId(uint16_t status);

// A profile value counts as set when it is neither empty nor begins with a blank.
bool BrandIsSet(const std::wstring& brand);
// The brand part of a message box title: the value and one blank, or nothing when unset.
std::wstring BrandTitlePrefix(const std::wstring& brand);
// The companion window's title: "BRAND DSNAME" when both are set, the one that is set
// alone, else empty (an empty title identifies no window).
std::wstring CompanionWindowTitle(const std::wstring& brand, const std::wstring& dsName);

// How the box of id 201 ("not found") reads: during a scan it shows the not-ready text;
// the identification at open shows its own text.
enum class NotFoundText { AsNotReady, Own };

// Text id, whether the title ends in that text (else in DSNAME), and the icon of a scan
// error box.
struct ScanErrorBoxRule {
    uint16_t textId;
    bool titleEndsWithText;
    uint32_t icon;
};
ScanErrorBoxRule ScanErrorBox(uint16_t id, NotFoundText notFound);

// ---- Boxes and notifications (Windows) ----

// The error box, then the window reset (timer 0 killed, window idle, buttons by the idle
// rule, progress dialog closed). 201 is shown with the text of 200.
void ShowScanError(void* owner, uint16_t id);
// As ShowScanError, but 201 shows its own text: the scanner's identification at open.
void ShowScanErrorOwnText(void* owner, uint16_t id);
// "The new image requires <required> bytes ... only <available> bytes ...", then the reset.
void ShowDiskSpaceMessage(void* owner, uint32_t available, uint32_t required);
// The full error path of a scan: stop command, box, codes, batch step.
void ReportScanError(uint16_t condition, uint16_t id);
// Maps a scanner status word to its message and reports it with condition 5.
void ReportSenseError(uint16_t status);
// In batch mode: marks the current job interrupted and starts the batch step on the scanner
// window after `stepAfterMs`. Nothing outside batch mode.
void InterruptBatchJob(uint32_t stepAfterMs);

// Session state 600 and MSG_XFERREADY to the source manager; 1 when it accepted.
int NotifyTransferReady();
// MSG_CLOSEDSREQ to the source manager; 1 when it accepted.
int RequestCloseSource();

// The companion program's window, or null (also when its title would be empty).
void* FindCompanionWindow();
