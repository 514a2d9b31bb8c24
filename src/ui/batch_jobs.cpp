/*
 * Keeps the rules of a batch free of any window: callers pass in the table, its count and the
 * run's position, and get back changed records or text to show. MakeJob turns the window's values
 * into a waiting job, InsertJob and RemoveJob keep the used records contiguous from index 0, and
 * AdvanceRun and EndRun move the statuses on. Both run functions take the index of the next job,
 * so the job being scanned is the one before it.
 */
#include "ui/batch_jobs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

BatchJob MakeJob(const JobSource& source) {
    const ScanSettings& s = source.settings;
    BatchJob job{};
    job.status = static_cast<int32_t>(JobStatus::kWaiting);
    job.scanMode = s.scanMode;
    job.scanRes = source.scanRes;
    job.dpiScale = s.dpiScale;
    job.unitFlag = static_cast<int32_t>(s.unitFlag);
    job.outputMode = s.outputMode;
    job.filterMode = s.filterMode;
    job.autoExposure = s.autoExposure ? 1 : 0;
    job.deMoire = s.deMoire ? 1 : 0;
    std::copy(std::begin(s.toneBlock.tone), std::end(s.toneBlock.tone), job.tone.begin());
    job.enhMode = s.toneBlock.enhMode;
    job.frame = source.frame;
    job.zoomView = source.zoomView;
    job.viewOrigin = source.viewOrigin;
    const std::string text = JobListText(source.scanRes, s.scaling, source.imageBytes);
    // The job was zero-filled and the last character is left alone, so the text stays terminated.
    std::memcpy(job.listText.data(), text.data(), std::min(text.size(), job.listText.size() - 1));
    return job;
}

std::string JobListText(uint16_t scanRes, uint16_t scaling, uint32_t imageBytes) {
    std::array<char, kJobListTextChars> text{};
    // The product is made in 32 bits, where two 16-bit values always fit, and the division drops
    // the fraction: 75 at 33 percent gives 24.
    const int32_t dpi = static_cast<int32_t>(uint32_t{scanRes} * scaling / 100);
    std::snprintf(text.data(), text.size(), "%d\t %6.2f\t", dpi, imageBytes / 1024.0);
    return text.data();
}

std::wstring FormatJobLine(int32_t index, const BatchJob& job, const JobLineTexts& texts) {
    // A mode outside the known range is shown as the fourth text, colour; ApplyBatchJob falls back
    // the same way.
    const size_t mode = job.scanMode >= kModeLineArt && job.scanMode <= kModeColour
                            ? static_cast<size_t>(job.scanMode - kModeLineArt)
                            : 3;
    const size_t status = std::clamp<int32_t>(job.status, 0, 3);
    std::wstring line = std::to_wstring(index + 1) + L"\t" + texts.modes[mode] + L" \t ";
    for (const char c : job.listText) {
        if (c == '\0') break;
        line.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return line + texts.statuses[status];
}

bool InsertJob(JobTable jobs, int32_t& count, int32_t at, const BatchJob& job) {
    if (count >= kMaxBatchJobs || at < 0 || at > count) return false;
    // Copied from the back because the ranges overlap: with 3 jobs and place 1, job 2 goes to 3
    // before job 1 goes to 2. The count test above guarantees the free record.
    std::copy_backward(jobs.begin() + at, jobs.begin() + count, jobs.begin() + count + 1);
    jobs[at] = job;
    ++count;
    return true;
}

bool RemoveJob(JobTable jobs, int32_t& count, int32_t at) {
    if (at < 0 || at >= count) return false;
    std::copy(jobs.begin() + at + 1, jobs.begin() + count, jobs.begin() + at);
    --count;
    // The vacated record is cleared, so no stale copy of the last job stays behind the count.
    jobs[count] = BatchJob{};
    return true;
}

int32_t CurrentAfterDelete(int32_t countBefore, int32_t deleted) {
    if (countBefore <= 2) return 0;
    // With 5 jobs, deleting index 4 gives 3, while deleting index 1 gives 1, the job that moved
    // down.
    if (deleted >= countBefore - 1) return countBefore - 2;
    return deleted;
}

namespace {
void SetStatus(BatchJob& job, JobStatus status) { job.status = static_cast<int32_t>(status); }
}  // namespace

RunStep AdvanceRun(JobTable jobs, int32_t count, int32_t next, bool interrupted) {
    RunStep step;
    // `next` may equal the count: with 3 jobs, 3 finishes job 2 and starts none, while 0 starts
    // job 0 and finishes none.
    if (next > 0 && next <= count) {
        step.finished = next - 1;
        SetStatus(jobs[step.finished], interrupted ? JobStatus::kCancelled : JobStatus::kDone);
    }
    if (next >= 0 && next < count) {
        step.started = next;
        SetStatus(jobs[next], JobStatus::kScanning);
    }
    return step;
}

int32_t EndRun(JobTable jobs, int32_t count, int32_t next, bool lastDelivered) {
    // With 4 jobs and `next` 2 the change starts at job 1, which may be done; jobs 2 and 3 are
    // cancelled. With `next` 0 no index matches the delivered job, so all are cancelled.
    const int32_t first = std::clamp(next - 1, 0, count);
    for (int32_t k = first; k < count; ++k) {
        const bool delivered = lastDelivered && k == next - 1;
        SetStatus(jobs[k], delivered ? JobStatus::kDone : JobStatus::kCancelled);
    }
    return first < count ? first : -1;
}

void ResetStatuses(JobTable jobs, int32_t count) {
    // The limit keeps the loop inside the table, since the shared count is also set from
    // elsewhere.
    for (int32_t k = 0; k < std::min(count, kMaxBatchJobs); ++k) SetStatus(jobs[k], JobStatus::kWaiting);
}

std::wstring MovingHintText(size_t pad, const std::array<std::wstring, 4>& parts) {
    const std::wstring spaces(pad, L' ');
    return spaces + parts[0] + parts[1] + spaces + parts[2] + parts[3];
}

std::wstring MovingHintSlice(const std::wstring& text, size_t position, size_t visible) {
    // substr throws for a start beyond the end, and NextHintPosition does run past it.
    if (position >= text.size()) return {};
    return text.substr(position, visible + 3);
}

size_t NextHintPosition(size_t position, size_t textLength) {
    // For length 7 this is 8: positions 8 and 10 both show an empty label before the text starts
    // again at 0.
    const size_t even = (textLength + 1) / 2 * 2;
    return position > even ? 0 : position + 2;
}
