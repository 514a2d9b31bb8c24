// The job list window and the batch run: the Win32 shell around the job rules of batch_jobs.h.
// The table of jobs is a block of global memory held while the list is open; the job count and
// the current job are the counters the transfer handlers and the companion program read.
#include "ui/batch_list_win.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "acquire/acquisition.h"
#include "acquire/memory_seam.h"
#include "acquire/scan_messages.h"
#include "acquire/scan_plan.h"
#include "device/io_driver.h"
#include "imaging/preview_image.h"
#include "shared/command_blocks.h"
#include "shared/scan_settings.h"
#include "shared/scanner_window_state.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "ui/batch_jobs.h"
#include "ui/preview_window_win.h"
#include "ui/scanner_ids.h"
#include "ui/scanner_window.h"
#include "ui/scanner_window_internal_win.h"
#include "ui/scanner_window_win.h"

namespace {

constexpr int kJobLines = 1303;
constexpr int kDeleteButton = 1304;
constexpr int kFirstColumnLabel = 1305;  // .. 1309
constexpr int kHintLabel = 1310;
constexpr int kListCancel = 1311;
constexpr UINT_PTR kTimerHint = 5;
constexpr UINT kHintTickMs = 150;
// In dialog template units, in the ascending order LB_SETTABSTOPS requires.
constexpr std::array<INT, 5> kTabStops = {0, 14, 54, 74, 124};
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kEdgeDark = RGB(128, 128, 128);
constexpr COLORREF kEdgeLight = RGB(255, 255, 255);
constexpr UINT kMenuOutputNone = 1201;
// The same number as kListCancel, without a clash: this one is an item of the scanner window's
// menu, the other a control of the list dialog.
constexpr UINT kMenuOutputFirst = 1311;  // 1310 + OutputMode, 1 to 11
constexpr UINT kMenuOutputLast = 1321;
constexpr UINT kMenuAutoExposure = 1205;
constexpr UINT kMenuDeMoire = 1206;
constexpr UINT kMenuFilterFirst = 1207;  // + FilterMode
constexpr UINT kMenuFilterLast = 1214;

// What exists while the list is open, from InitList to ListGone. A null window or a null table
// block means closed; the job count and the current job are kept in the shared counters instead.
struct ListState {
    HWND window = nullptr;
    GlobalBlock table;  // kMaxBatchJobs records
    HBRUSH grey = nullptr;
    std::wstring hint;
    size_t hintVisible = 0;
    size_t hintPosition = 0;
};
ListState g_list;

HWND Scanner() { return static_cast<HWND>(g_session.scannerWindow); }
HINSTANCE Instance() { return static_cast<HINSTANCE>(g_session.instance); }

bool HaveTable() { return g_list.table.data != nullptr; }
// Needs HaveTable(). The span covers all ten records, but the jobs are the first Count() of them.
JobTable Jobs() { return JobTable(reinterpret_cast<BatchJob*>(g_list.table.data), kMaxBatchJobs); }
// A reference, so that InsertJob and RemoveJob change the shared counter itself.
int32_t& Count() { return g_batchJobCount; }
// Outside a run this is the job shown in the window. During a run it is the next job to take, one
// past the job being scanned, and it equals Count() while the last one is scanned.
int32_t Current() { return static_cast<int32_t>(g_window.currentBatchJob); }
// The counter is unsigned, so -1, as Count() - 1 gives for an empty list, is stored as 0.
void SetCurrent(int32_t index) { g_window.currentBatchJob = static_cast<uint32_t>(index < 0 ? 0 : index); }
bool Running() { return g_scannerUi.batchRunning; }

LRESULT ToList(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(g_list.window, kJobLines, message, wParam, lParam);
}

void EnableListItem(int id, bool on) {
    if (g_list.window) EnableWindow(GetDlgItem(g_list.window, id), on ? TRUE : FALSE);
}

// Loaded afresh for each line made, so rebuilding the lines is enough to follow a change of
// language.
JobLineTexts LineTexts() {
    JobLineTexts t;
    for (uint16_t i = 0; i < 4; ++i) {
        t.modes[i] = LoadText(static_cast<uint16_t>(str::kModeListFirst + i));
        t.statuses[i] = LoadText(static_cast<uint16_t>(str::kJobStatusFirst + i));
    }
    return t;
}

std::wstring LineOf(int32_t index) { return FormatJobLine(index, Jobs()[index], LineTexts()); }

// LB_SETCURSEL sends no LBN_SELCHANGE, so selecting from code does not run JobPicked.
void SelectLine(int32_t index) { ToList(LB_SETCURSEL, static_cast<WPARAM>(index)); }

// A list box cannot change a line's text in place, so the line is deleted and inserted again. That
// loses its selection, and the line is selected afterwards; in a run the highlight thus follows
// the job.
void ReplaceLine(int32_t index) {
    if (index < 0 || index >= Count()) return;
    ToList(LB_DELETESTRING, static_cast<WPARAM>(index));
    const std::wstring line = LineOf(index);
    ToList(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.c_str()));
    SelectLine(index);
}

// The lines from `first` on are made again (their numbers follow the jobs' places).
void RebuildLinesFrom(int32_t first) {
    while (ToList(LB_GETCOUNT) > first) ToList(LB_DELETESTRING, static_cast<WPARAM>(first));
    // Lines before `first` are kept and must already match their jobs. Deleting the selected line
    // clears the selection, which is why AddBatchJob, DeleteBatchJob and EndRunWith select a line
    // afterwards.
    for (int32_t k = first; k < Count(); ++k) {
        const std::wstring line = LineOf(k);
        ToList(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
}

// The preview marches its ants round every job's frame.
void PublishFrames() {
    std::vector<PreviewRect> frames;
    // ListGone calls this after freeing the table; an empty set of frames is then handed over.
    if (HaveTable()) {
        for (int32_t k = 0; k < Count(); ++k) frames.push_back(Jobs()[k].frame);
    }
    SetBatchJobFrames(frames);
}

// ---- Jobs and the scanner window ----

void FillBatchJob(const PreviewRect& frame) {
    // Replaces the whole record, status included, so a job that was done or cancelled is waiting
    // again. Needs a table and a current index below the count.
    Jobs()[Current()] = MakeJob({g_settings, GetScanRes(), frame, g_pointer.zoomView, g_pointer.viewOrigin,
                                 g_window.imageBytes});
}

void CheckItem(HMENU menu, UINT id, bool on) {
    if (menu) CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The menu marks of Output Matching, the filters, Auto Exposure and DeMoire follow the settings.
void ShowMenuMarks(HWND scanner) {
    const HMENU menu = GetMenu(scanner);
    const uint16_t output = g_settings.outputMode;
    CheckItem(menu, kMenuOutputNone, output == 0);
    // Output mode 3 marks item 1313. Mode 0 would be 1310, which lies outside this range, so it
    // has its own item and its own test above.
    for (UINT id = kMenuOutputFirst; id <= kMenuOutputLast; ++id) CheckItem(menu, id, id == 1310u + output);
    for (UINT id = kMenuFilterFirst; id <= kMenuFilterLast; ++id)
        CheckItem(menu, id, id == kMenuFilterFirst + g_settings.filterMode);
    CheckItem(menu, kMenuAutoExposure, g_settings.autoExposure != 0);
    CheckItem(menu, kMenuDeMoire, g_settings.deMoire != 0);
}

// The current job's settings into the scanner window; its handlers run as for a user's choice
// but write nothing back into the job meanwhile.
void ApplyBatchJob() {
    const HWND scanner = Scanner();
    if (scanner == nullptr || !HaveTable() || Current() >= Count()) return;
    // A copy, so the values applied stay fixed while the window's handlers run below.
    const BatchJob job = Jobs()[Current()];
    // While this is set, UpdateBatchJob and JobPicked return at once; otherwise a handler could
    // store a half-applied mixture of two jobs.
    g_scannerUi.batchApplying = true;
    // Mode, as chosen from the list.
    const uint16_t mode = job.scanMode >= kModeLineArt && job.scanMode <= kModeColour ? job.scanMode : kModeColour;
    g_settings.scanMode = mode;
    const HWND modes = GetDlgItem(scanner, ctl::kScanModeList);
    SendMessageW(modes, CB_SETCURSEL, mode - kModeLineArt, 0);
    // CB_SETCURSEL does not notify the parent, so the selection notice is sent by hand.
    // SendMessageW returns after the handler has finished, so the values set below come later and
    // win.
    SendMessageW(scanner, WM_COMMAND, MAKEWPARAM(ctl::kScanModeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(modes));
    // Resolution: the box tells the window of the change; the job's interpolation wins.
    SetScanRes(job.scanRes);
    SetDlgItemInt(scanner, ctl::kResolutionBox, job.scanRes, FALSE);
    SetScrollPos(GetDlgItem(scanner, ctl::kResolutionScroll), SB_CTL, job.scanRes, TRUE);
    // Set a second time because the change notice of the resolution box has run since the first;
    // dpiScale is stored after it for the same reason.
    SetScanRes(job.scanRes);
    g_settings.dpiScale = job.dpiScale;
    SyncResolutionMenu();
    // Unit and frame.
    g_settings.unitFlag = static_cast<uint32_t>(job.unitFlag);
    SendDlgItemMessageW(scanner, ctl::kUnitList, CB_SETCURSEL, static_cast<WPARAM>(job.unitFlag), 0);
    g_pointer.scanFrame = job.frame;
    // Output Matching, filter, Auto Exposure and DeMoire with their marks.
    g_settings.outputMode = job.outputMode;
    SetFilterMode(scanner, job.filterMode);
    g_settings.autoExposure = static_cast<uint32_t>(job.autoExposure);
    g_settings.deMoire = static_cast<uint32_t>(job.deMoire);
    // The marks are read back from g_settings, so this has to follow the four assignments.
    ShowMenuMarks(scanner);
    // Tone groups, enhancement and the view.
    std::copy(job.tone.begin(), job.tone.end(), std::begin(g_settings.toneBlock.tone));
    g_settings.toneBlock.enhMode = job.enhMode;
    g_pointer.zoomView = static_cast<uint16_t>(job.zoomView);
    g_pointer.viewOrigin = job.viewOrigin;
    // Without a preview image there is nothing to redraw; a preview that cannot be redrawn is
    // locked.
    if (g_previewImage.handle != nullptr && !RedrawPreviewWindow()) LockPreview(scanner);
    // From here UpdateBatchJob may write to the current job again, unless a run is in progress.
    g_scannerUi.batchApplying = false;
    UpdateSizeDisplay();
}

void AddBatchJob(const PreviewRect& frame) {
    if (!HaveTable()) return;
    if (Count() >= kMaxBatchJobs) {
        // With a full table the window's values go into the current job instead of a new one.
        UpdateBatchJob();
        return;
    }
    const int32_t at = InsertionPlace(static_cast<int32_t>(ToList(LB_GETCURSEL)));
    if (at > Count()) return;
    const BatchJob job = MakeJob({g_settings, GetScanRes(), frame, g_pointer.zoomView, g_pointer.viewOrigin,
                                  g_window.imageBytes});
    if (!InsertJob(Jobs(), Count(), at, job)) return;
    // The new job becomes the current one, so later changes in the window are written to it.
    SetCurrent(at);
    RebuildLinesFrom(at);
    SelectLine(at);
    // The last remaining job cannot be deleted; DeleteBatchJob makes the same test.
    EnableListItem(kDeleteButton, Count() >= 2);
    PublishFrames();
}

void DeleteBatchJob() {
    if (!HaveTable() || Count() < 2 || Running()) return;
    int32_t s = static_cast<int32_t>(ToList(LB_GETCURSEL));
    if (s < 0 || s >= Count()) s = Current();
    // Taken before RemoveJob lowers the count, because CurrentAfterDelete reckons with the old
    // one: deleting index 2 of 3 makes job 1 current.
    const int32_t before = Count();
    if (!RemoveJob(Jobs(), Count(), s)) return;
    RebuildLinesFrom(s);
    SetCurrent(CurrentAfterDelete(before, s));
    SelectLine(Current());
    // The window still shows the deleted job's settings, so those of the new current job are
    // brought in.
    ApplyBatchJob();
    if (Count() < 2) EnableListItem(kDeleteButton, false);
    PublishFrames();
}

void JobPicked() {
    // In a run the current index marks the run's progress, so a click may move the highlight but
    // must not move that index.
    if (Running() || g_scannerUi.batchApplying) return;
    const int32_t picked = static_cast<int32_t>(ToList(LB_GETCURSEL));
    if (picked < 0 || picked >= Count()) return;
    SetCurrent(picked);
    ApplyBatchJob();
    PublishFrames();
}

// ---- The run ----

void AdvanceBatchRun() {
    const RunStep step = AdvanceRun(Jobs(), Count(), Current(), g_window.batchInterrupted != 0);
    if (step.finished >= 0) {
        // The flag belongs to the job just finished. Left set, it would mark the next one
        // cancelled as well.
        g_window.batchInterrupted = 0;
        ReplaceLine(step.finished);
    }
    if (step.started >= 0) {
        ReplaceLine(step.started);
        // This relies on the current index still being the started job; TakeNextBatchJob raises it
        // after this returns.
        ApplyBatchJob();
    }
}

// The run is over: the last job current, the list's and the window's buttons back.
void FinishRun() {
    const HWND scanner = Scanner();
    if (scanner) KillTimer(scanner, kTimerBatch);
    // At the normal end the index equals Count(), one past the last job; it has to name a real job
    // again before the list can be edited.
    SetCurrent(Count() - 1);
    g_scannerUi.batchRunning = false;
    g_scannerUi.batchApplying = false;
    EnableListItem(kDeleteButton, Count() >= 2);
    EnableListItem(kListCancel, true);
    if (scanner) {
        EnableWindow(GetDlgItem(scanner, kIdScan), TRUE);
        EnableWindow(GetDlgItem(scanner, kIdCancel), TRUE);
        if (!g_settings.feederInUse()) EnableWindow(GetDlgItem(scanner, kIdPrescan), TRUE);
    }
    PublishFrames();
}

void EndRunWith(bool lastDelivered) {
    // Makes ending a run that is not going on harmless, so both public ways of ending may be
    // called at any time.
    if (!Running() || !HaveTable()) return;
    // Stopped before the statuses change, so no further batch step falls due while the window's
    // handlers run in ApplyBatchJob.
    if (const HWND scanner = Scanner()) KillTimer(scanner, kTimerBatch);
    // With 4 jobs and current index 2, job 1 was scanned last: it becomes done or cancelled, jobs
    // 2 and 3 are cancelled, and the lines are rebuilt from 1.
    const int32_t first = EndRun(Jobs(), Count(), Current(), lastDelivered);
    g_window.batchInterrupted = 0;
    if (first >= 0) {
        RebuildLinesFrom(first);
        // The window is left with the last job's settings, as if each later job had been applied.
        SetCurrent(Count() - 1);
        SelectLine(Current());
        ApplyBatchJob();
    }
    FinishRun();
}

// An image is still with the host: the one planned and not fetched, or one the host has not
// ended. The next job waits, or that image would be lost or the job scanned twice.
bool HostHoldsAnImage() { return g_session.imagePending != 0 || g_session.state == kState700; }

// ---- The list window ----

void LoadListTexts() {
    const HWND w = g_list.window;
    SetWindowTextW(w, LoadText(str::kBatchTitle).c_str());
    // Five columns: labels 1305 to 1309 take texts 901 to 905.
    for (uint16_t i = 0; i <= str::kBatchColumnLast - str::kBatchColumnFirst; ++i)
        SetDlgItemTextW(w, kFirstColumnLabel + i, LoadText(static_cast<uint16_t>(str::kBatchColumnFirst + i)).c_str());
    SetDlgItemTextW(w, kDeleteButton, LoadText(str::kBatchDelete).c_str());
    SetDlgItemTextW(w, kListCancel, LoadText(str::kBatchCancel).c_str());
}

void BuildMovingHint() {
    const HWND label = GetDlgItem(g_list.window, kHintLabel);
    RECT r{};
    GetClientRect(label, &r);
    const HDC dc = GetDC(g_list.window);
    // The metrics are those of the font selected in the device context, so the dialog's own font
    // goes in first and the old one is put back before the release.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(g_list.window, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(g_list.window, dc);
    // A label 300 pixels wide with characters averaging 6 holds 50. A zero width gives 0 instead
    // of a division by zero.
    g_list.hintVisible = tm.tmAveCharWidth > 0 ? static_cast<size_t>(r.right / tm.tmAveCharWidth) : 0;
    std::array<std::wstring, 4> parts;
    for (uint16_t i = 0; i < 4; ++i) parts[i] = LoadText(static_cast<uint16_t>(str::kHelpRegionFirst + i));
    // The padding is wider than the slice shown, 60 spaces against 53 characters for a label of
    // 50, so the label starts blank and the text moves in from the right.
    g_list.hint = MovingHintText(g_list.hintVisible + 10, parts);
    g_list.hintPosition = 0;
}

void HintTick() {
    // The hint stands still during a run and goes on from the same position afterwards.
    if (Running()) return;
    const std::wstring shown = MovingHintSlice(g_list.hint, g_list.hintPosition, g_list.hintVisible);
    SetDlgItemTextW(g_list.window, kHintLabel, shown.c_str());
    g_list.hintPosition = NextHintPosition(g_list.hintPosition, g_list.hint.size());
}

void PaintList(HWND w) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(w, &ps);
    RECT r{};
    GetWindowRect(GetDlgItem(w, kHintLabel), &r);
    // A RECT is passed as two points, turning screen coordinates into those of the list window.
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    if (g_list.grey) FillRect(dc, &r, g_list.grey);
    const HPEN dark = CreatePen(PS_SOLID, 1, kEdgeDark);
    const HPEN light = CreatePen(PS_SOLID, 1, kEdgeLight);
    const HGDIOBJ old = SelectObject(dc, dark);
    // Draws a sunken edge one pixel outside the label: dark up the left side and along the top,
    // then light down the right side and back along the bottom. Each LineTo goes on from where the
    // last one ended, also across the change of pen.
    MoveToEx(dc, r.left - 1, r.bottom, nullptr);
    LineTo(dc, r.left - 1, r.top - 1);
    LineTo(dc, r.right, r.top - 1);
    SelectObject(dc, light);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left - 1, r.bottom);
    // A pen must not be deleted while it is selected, so the old one is restored first.
    SelectObject(dc, old);
    DeleteObject(dark);
    DeleteObject(light);
    EndPaint(w, &ps);
}

BOOL InitList(HWND w) {
    // Set here because CreateDialogParamW has not returned yet, and the helpers called below reach
    // the controls through this handle.
    g_list.window = w;
    // FALSE from WM_INITDIALOG affects the keyboard focus and does not close the dialog. OpenList
    // notices the missing table and destroys the window.
    if (!AllocateGlobal(g_list.table, sizeof(BatchJob) * kMaxBatchJobs)) return FALSE;
    PlaceBatchListBelow(Scanner());
    BuildMovingHint();
    SetTimer(w, kTimerHint, kHintTickMs, nullptr);
    g_list.grey = CreateSolidBrush(kGrey);
    ToList(LB_RESETCONTENT);
    ToList(LB_SETTABSTOPS, kTabStops.size(), reinterpret_cast<LPARAM>(kTabStops.data()));
    LoadListTexts();
    RebuildLinesFrom(0);
    SelectLine(Current());
    // Stays off until AddBatchJob has put a second job in the list.
    EnableListItem(kDeleteButton, false);
    // Bound for as long as the list exists; ListGone unbinds it, after which EndRunningBatch
    // returns false.
    BindBatchRunEnder(EndBatchRun);
    return TRUE;
}

void ListGone(HWND w) {
    KillTimer(w, kTimerHint);
    BindBatchRunEnder(nullptr);
    if (g_list.grey) DeleteObject(g_list.grey);
    g_list.grey = nullptr;
    // Remembered before the block is freed, for the redraw at the end: a list that never got its
    // table had no job frames to remove from the preview.
    const bool hadTable = HaveTable();
    FreeGlobal(g_list.table);
    g_list.window = nullptr;
    if (g_scannerUi.batchRunning) {
        // The list goes in the middle of a run (the window closes): nothing more is scanned.
        if (const HWND scanner = Scanner()) KillTimer(scanner, kTimerBatch);
        g_scannerUi.batchRunning = false;
        g_scannerUi.batchApplying = false;
    }
    // The counters outlive the list and are read elsewhere, so they must not go on naming jobs
    // whose table is gone.
    Count() = 0;
    SetCurrent(0);
    PublishFrames();
    if (hadTable && g_previewImage.handle != nullptr && !RedrawPreviewWindow()) {
        if (const HWND scanner = Scanner()) LockPreview(scanner);
    }
}

// The list's Cancel: batch mode ends, the icons show single scans, and the list closes.
void LeaveBatchMode() {
    // Tested here as well as by disabling the button, because IDCANCEL can also come from the
    // keyboard.
    if (Running()) return;
    g_window.batchMode = 0;
    if (const HWND scanner = Scanner()) {
        InvalidateRect(scanner, nullptr, FALSE);
        // Closing goes through the scanner window's command path, where RunBatchListCommand
        // destroys the list.
        SendMessageW(scanner, WM_COMMAND, cmd_id::kCloseBatchList, 0);
    }
}

INT_PTR CALLBACK ListProc(HWND w, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: return InitList(w);
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kJobLines:
                    if (HIWORD(wParam) == LBN_SELCHANGE) JobPicked();
                    return TRUE;
                case kDeleteButton: DeleteBatchJob(); return TRUE;
                case kListCancel:
                case IDCANCEL: LeaveBatchMode(); return TRUE;
                default: return FALSE;
            }
        case WM_TIMER:
            if (wParam == kTimerHint) HintTick();
            return TRUE;
        case WM_PAINT: PaintList(w); return TRUE;
        case WM_MOVE: InvalidateRect(w, nullptr, TRUE); return TRUE;
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), kGrey);
            // For the colour messages a dialog procedure returns the brush itself. ListGone owns
            // its deletion, so it must not be deleted here.
            return reinterpret_cast<INT_PTR>(g_list.grey);
        case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(g_list.grey);
        case WM_DESTROY: ListGone(w); return FALSE;
        default: return FALSE;
    }
}

void CloseList() {
    // The dialog is modeless, so it is destroyed rather than ended. WM_DESTROY arrives within this
    // call, and ListGone has cleared the state when it returns.
    if (g_list.window) DestroyWindow(g_list.window);
}

// Opens the list; a table that cannot be had closes it again, and batch mode with it.
bool OpenList(HWND scanner) {
    const bool chinese = g_session.languageBase == 6000;
    // InitList runs inside this call, so the next line can already tell whether the table was
    // obtained.
    const HWND w = CreateDialogParamW(Instance(), chinese ? L"BScan_C" : L"BScan", scanner, ListProc, 0);
    if (w != nullptr && HaveTable()) {
        ShowWindow(w, SW_SHOW);
        return true;
    }
    if (w != nullptr) DestroyWindow(w);
    g_list.window = nullptr;
    g_window.batchMode = 0;
    InvalidateRect(scanner, nullptr, FALSE);
    ShowScanError(scanner, str::kInsufficientMemory);
    return false;
}

}  // namespace

// The batch command has three outcomes: with no list it opens one and adds the window's settings
// as the first job; with Shift held it adds another job; otherwise it rewrites the current job.
void RunBatchListCommand(HWND window, int id) {
    if (g_window.previewLock) return;
    if (id == cmd_id::kCloseBatchList) {
        CloseList();
        return;
    }
    if (id != cmd_id::kBatchJob) return;
    if (g_list.window == nullptr) {
        if (OpenList(window)) AddBatchJob(g_pointer.scanFrame);
    } else if (GetKeyState(VK_SHIFT) & 0x8000) {
        AddBatchJob(g_pointer.scanFrame);
    } else {
        UpdateBatchJob();
    }
}

// Without a table the answer is 0 even if the shared counter holds a number, since the companion's
// requests set that counter too.
uint32_t BatchJobCount() { return HaveTable() && Count() > 0 ? static_cast<uint32_t>(Count()) : 0; }

HWND BatchListWindow() { return g_list.window; }

void UpdateBatchJob() {
    // In a run the current index names the next job, not the one whose settings the window shows,
    // so writing then would overwrite the wrong record.
    if (!HaveTable() || Count() == 0 || Running() || g_scannerUi.batchApplying) return;
    if (Current() >= Count()) SetCurrent(Count() - 1);
    FillBatchJob(g_pointer.scanFrame);
    ReplaceLine(Current());
    PublishFrames();
}

// One step of the run; true means a job's settings are in the window and it is to be scanned. With
// two jobs, the first successful call starts job 0, the second marks it done and starts job 1, and
// the third finishes job 1, ends the run and returns false. Returns before step 4 leave the batch
// timer alone, so the step can be tried again.
bool TakeNextBatchJob(HWND scanner) {
    if (!HaveTable() || Count() == 0) return false;
    // 1.
    if (!Running()) {
        g_scannerUi.batchRunning = true;
        g_scannerUi.batchApplying = true;
        // A flag left from earlier would survive the first step, which finishes no job, and then
        // mark job 0 cancelled.
        g_window.batchInterrupted = 0;
        SetCurrent(0);
        ResetStatuses(Jobs(), Count());
        RebuildLinesFrom(0);
        EnableListItem(kDeleteButton, false);
        EnableListItem(kListCancel, false);
    }
    // Tested after the run has been set up, so a refused first step leaves the run marked as
    // started and the next call does not reset it.
    if (HostHoldsAnImage()) return false;
    // 2.
    if (SendCommand(g_blocks.testUnitReady.data(), cmd::kTestUnitReady) != kStatusGood) return false;
    // 3.
    if (g_acq.stripTooSmall) {
        // While the flag is set the run waits until the scanner window is the active one; clearing
        // it then lets the following steps through.
        if (GetActiveWindow() != scanner) return false;
        g_acq.stripTooSmall = 0;
    }
    // 4.
    KillTimer(scanner, kTimerBatch);
    AdvanceBatchRun();
    // 5. A host that has been told the batch is over (state 500) is told of this job afresh.
    if (Current() < Count()) {
        // Raised after the job has been applied, because ApplyBatchJob reads the same index.
        SetCurrent(Current() + 1);
        g_batchFirstRegion = g_session.state == kState500 ? 1 : 0;
        return true;
    }
    // 6.
    FinishRun();
    return false;
}

// Has the signature BindBatchRunEnder takes; the job scanned last counts as cancelled.
void EndBatchRun() { EndRunWith(false); }

void EndBatchRunForHost() {
    // The last image counts as delivered when its job was not interrupted and no planned image is
    // still waiting to be fetched.
    const bool delivered = !g_window.batchInterrupted && !g_session.imagePending;
    EndRunWith(delivered);
}

bool BatchRunInProgress() { return Running(); }

void PlaceBatchListBelow(HWND scanner) {
    if (g_list.window == nullptr || scanner == nullptr) return;
    RECT r{};
    GetWindowRect(scanner, &r);
    // A scanner window from (100, 50) to (500, 400) puts the list at (100, 400). Its size,
    // stacking order and activation stay as they are.
    SetWindowPos(g_list.window, nullptr, r.left, r.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReloadBatchListTexts() {
    if (g_list.window == nullptr) return;
    LoadListTexts();
    // Mode and status texts are part of each line, so all lines are made again. This clears the
    // selection, which is then restored.
    RebuildLinesFrom(0);
    SelectLine(Current());
    if (g_window.batchMode) BuildMovingHint();
}
