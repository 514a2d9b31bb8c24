// The jobs of a batch scan: the job records, their places in the table when jobs are added and
// deleted, their lines in the job list, the statuses a run gives them, and the moving hint
// below the list. The window shell (batch_list_win.cpp) keeps the table and shows the results.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "imaging/preview_image.h"
#include "shared/scan_settings.h"

inline constexpr int32_t kMaxBatchJobs = 10;
inline constexpr size_t kJobListTextChars = 130;

enum class JobStatus : int32_t { kWaiting = 0, kScanning = 1, kDone = 2, kCancelled = 3 };

// One job: a whole set of scan settings with its frame. It lives in a zero-filled block of
// global memory, so it stays a plain record.
struct BatchJob {
    uint16_t scanMode;
    uint16_t scanRes;
    uint16_t dpiScale;
    PreviewRect frame;  // preview pixels
    int32_t status;     // JobStatus
    int32_t unitFlag;
    uint16_t outputMode;
    uint16_t filterMode;
    int32_t autoExposure;
    int32_t deMoire;
    std::array<char, kJobListTextChars> listText;  // the resolution and size columns
    std::array<ToneGroup, 4> tone;                 // master, red, green, blue
    uint16_t enhMode;
    int32_t zoomView;
    PreviewRect viewOrigin;
};
static_assert(std::is_trivially_copyable_v<BatchJob>);

using JobTable = std::span<BatchJob, kMaxBatchJobs>;

// What a job takes from the scanner window when it is filled.
struct JobSource {
    const ScanSettings& settings;
    uint16_t scanRes;
    PreviewRect frame;
    uint16_t zoomView;
    PreviewRect viewOrigin;
    uint32_t imageBytes;  // the size the window shows now
};
// A waiting job with the window's values; its list text made from them.
BatchJob MakeJob(const JobSource& source);

// "<resolution × scaling / 100>\t <kilobytes, two decimals>\t", cut to the field's size.
std::string JobListText(uint16_t scanRes, uint16_t scaling, uint32_t imageBytes);

// The texts a job's line is made of, in the current language.
struct JobLineTexts {
    std::array<std::wstring, 4> modes;     // line art, halftone, grey, colour
    std::array<std::wstring, 4> statuses;  // waiting, scanning, done, cancelled
};
// "<index + 1>\t<mode> \t <list text><status>".
std::wstring FormatJobLine(int32_t index, const BatchJob& job, const JobLineTexts& texts);

// Where a new job goes: right after the selected line (-1: none selected, the top).
inline constexpr int32_t InsertionPlace(int32_t selected) { return selected < 0 ? 0 : selected + 1; }
// Moves the jobs from `at` on one place up and puts `job` at `at`; false with a full table or
// a place beyond the end (nothing changes then).
bool InsertJob(JobTable jobs, int32_t& count, int32_t at, const BatchJob& job);
// Removes the job at `at`, the later ones moving down; false for a place outside the table.
bool RemoveJob(JobTable jobs, int32_t& count, int32_t at);
// The job current after the job at `deleted` was removed from `countBefore` jobs: the first
// of two, the new last when the last went, else the one that took its place.
int32_t CurrentAfterDelete(int32_t countBefore, int32_t deleted);

// ---- The run ----
// A run's step: `next` is the index of the job to take (the one after the job scanned last).
struct RunStep {
    int32_t finished = -1;  // the job scanned last, now done or cancelled (-1: none)
    int32_t started = -1;   // the job now scanning (-1: none left)
};
// The job before `next` is finished (cancelled when it was interrupted), the job `next` starts.
RunStep AdvanceRun(JobTable jobs, int32_t count, int32_t next, bool interrupted);
// The run ends early: the job scanned last is done when its image was delivered, else
// cancelled, and every later job is cancelled. Returns the first job whose status changed
// (-1: none).
int32_t EndRun(JobTable jobs, int32_t count, int32_t next, bool lastDelivered);
// Every job waiting again, as a new run starts.
void ResetStatuses(JobTable jobs, int32_t count);

// ---- The moving hint ----
// The text that scrolls through the hint label: `pad` spaces, the two lines on drawing a
// region, `pad` spaces, the two lines on duplicating one.
std::wstring MovingHintText(size_t pad, const std::array<std::wstring, 4>& parts);
// What the label shows at `position`: `visible` + 3 characters from there (less at the end).
std::wstring MovingHintSlice(const std::wstring& text, size_t position, size_t visible);
// The position of the next tick: two characters on, back to the start past the text's end
// (its length rounded up to even).
size_t NextHintPosition(size_t position, size_t textLength);
