// Progress of the image in transfer on both displays: the scanner window's bar and the
// progress dialog of the companion's scans (which gets string ids and the line count).
#pragma once
#include <cstdint>

// Which texts the progress dialog gets with the line count.
enum class ProgressTexts { kBoth, kFirstOnly, kCountOnly };

// An image begins: the count is 0, the bar empty with " Scanning...   ", and the dialog gets
// the scanning texts and 0.
void BeginScanProgress();
// The count as it stands (g_acq.progressLines) with the message `messageId`.
void ShowScanProgress(uint16_t messageId, ProgressTexts texts);
// The message of the processing after the scan: colour correction, descreening with
// processing, or processing alone. Right after the scan any output matching counts as
// correction; while strips are read back only a colour scan's does.
enum class ProcessingStage { kAfterScan, kReadBack };
uint16_t ProcessingMessage(ProcessingStage stage);
// The bar and the percentage box emptied.
void ClearScanProgress();
