// The batch job table: job records and their lines, inserting and deleting with the places and
// the current job that follow, the statuses of a run, and the moving hint.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shared/scanner_window_state.h"
#include "ui/batch_jobs.h"

namespace {

using Table = std::array<BatchJob, kMaxBatchJobs>;

// Makes a job whose resolution serves as its label, so tests can follow it through moves in the
// table. Labels start at 1 because a cleared place has resolution 0. The other members are zero,
// which includes the status, and status 0 is kWaiting.
BatchJob JobAt(uint16_t res) {
    BatchJob j{};
    j.scanMode = kModeGrey;
    j.scanRes = res;
    return j;
}

// The resolutions of the first `count` jobs: which job is where.
std::vector<uint16_t> Order(const Table& t, int32_t count) {
    std::vector<uint16_t> out;
    for (int32_t k = 0; k < count; ++k) out.push_back(t[k].scanRes);
    return out;
}

std::vector<JobStatus> Statuses(const Table& t, int32_t count) {
    std::vector<JobStatus> out;
    for (int32_t k = 0; k < count; ++k) out.push_back(static_cast<JobStatus>(t[k].status));
    return out;
}

// The order matters: a mode picks its name by its distance from kModeLineArt, and a status by its
// own number.
const JobLineTexts kTexts{{L"LineArt", L"Halftone", L"Gray", L"Color"}, {L"waiting", L"scanning", L"done", L"cancelled"}};

TEST(BatchJobs, AJobTakesTheWindowsValuesAndShowsThemInItsLine) {
    ScanSettings s{};
    s.scanMode = kModeColour;
    s.scaling = 150;
    s.dpiScale = 2;
    s.unitFlag = 3;
    s.outputMode = 4;
    s.filterMode = 5;
    s.autoExposure = 7;  // any non-zero flag is kept as 1
    s.deMoire = 1;
    s.toneBlock.tone[2] = {-3, 4, 12, 0};
    s.toneBlock.enhMode = 2;
    // After the settings come the resolution, the frame, the view with its origin rectangle, and
    // the image size in bytes. Resolution and frame are passed apart from the settings, as they
    // are not members of them.
    const BatchJob job = MakeJob({s, 300, {10, 20, 110, 220}, kViewZoomed, {5, 6, 7, 8}, 1536});
    EXPECT_EQ(job.status, static_cast<int32_t>(JobStatus::kWaiting));
    EXPECT_EQ((std::array<int32_t, 4>{job.frame.left, job.frame.top, job.frame.right, job.frame.bottom}),
              (std::array<int32_t, 4>{10, 20, 110, 220}));
    EXPECT_EQ(job.scanRes, 300);
    EXPECT_EQ(job.dpiScale, 2);
    EXPECT_EQ(job.unitFlag, 3);
    EXPECT_EQ(job.outputMode, 4);
    EXPECT_EQ(job.filterMode, 5);
    EXPECT_EQ(job.autoExposure, 1);
    EXPECT_EQ(job.deMoire, 1);
    EXPECT_EQ(job.tone[2].gamma, 12);
    EXPECT_EQ(job.enhMode, 2);
    EXPECT_EQ(job.zoomView, kViewZoomed);
    EXPECT_EQ(job.viewOrigin.right, 7);
    // 300 dpi at 150 % is 450; 1536 bytes are 1.50 KB.
    EXPECT_EQ(FormatJobLine(3, job, kTexts), L"4\tColor \t 450\t   1.50\twaiting");
}

TEST(BatchJobs, TheListTextRoundsTheSizeAndKeepsTheIntegerResolution) {
    struct Case {
        uint16_t res, scaling;
        uint32_t bytes;
        const char* text;
    };
    // The resolution is cut but the size is rounded: 75 dpi at 33 % is 24.75 and shows 24, while
    // 1023 / 1024 KB is 0.999 and shows 1.00. The size is padded to seven characters but may grow
    // past that, as 123456789 / 1024 = 120563.27 takes nine.
    const Case cases[] = {{100, 100, 0, "100\t   0.00\t"},
                          {75, 33, 1023, "24\t   1.00\t"},          // 24.75 dpi is cut
                          {1200, 100, 123456789, "1200\t 120563.27\t"}};
    for (const Case& c : cases) EXPECT_EQ(JobListText(c.res, c.scaling, c.bytes), c.text) << c.res;
}

TEST(BatchJobs, EveryModeAndStatusHasItsName) {
    BatchJob job = JobAt(300);
    for (uint16_t mode = kModeLineArt; mode <= kModeColour; ++mode) {
        for (int32_t status = 0; status < 4; ++status) {
            job.scanMode = mode;
            job.status = status;
            const std::wstring line = FormatJobLine(0, job, kTexts);
            // With start position 0, rfind can match at the very beginning only, so this is a
            // prefix check. Index 0 is shown as job 1.
            EXPECT_EQ(line.rfind(L"1\t" + kTexts.modes[mode - kModeLineArt] + L" \t ", 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(kTexts.statuses[status])) << line;
        }
    }
}

TEST(BatchJobs, InsertingAfterTheSelectedJobMovesTheLaterOnesUp) {
    struct Case {
        const char* name;
        int32_t selected;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {{"nothing selected: at the top", -1, {9, 1, 2, 3}},
                          {"after the first", 0, {1, 9, 2, 3}},
                          {"after the last: appended", 2, {1, 2, 3, 9}}};
    for (const Case& c : cases) {
        Table t{};
        int32_t count = 0;
        // A place equal to the count appends. InsertJob raises count itself, so each turn of the
        // loop appends behind the job before.
        for (uint16_t r : {1, 2, 3}) ASSERT_TRUE(InsertJob(t, count, count, JobAt(r)));
        // The place is one past the selected index, so -1 for no selection gives 0, the top, and 2
        // in a table of three gives 3, the end.
        EXPECT_TRUE(InsertJob(t, count, InsertionPlace(c.selected), JobAt(9))) << c.name;
        EXPECT_EQ(count, 4) << c.name;
        EXPECT_EQ(Order(t, count), c.after) << c.name;
    }
}

TEST(BatchJobs, AFullTableOrAPlacePastTheEndTakesNoJob) {
    Table t{};
    int32_t count = 0;
    EXPECT_FALSE(InsertJob(t, count, 1, JobAt(1))) << "past the end of an empty table";
    // The refused insert above must have left count at 0, or this loop would hit the limit one job
    // early.
    for (uint16_t r = 1; r <= kMaxBatchJobs; ++r) ASSERT_TRUE(InsertJob(t, count, 0, JobAt(r)));
    // Place 3 is a valid one, so the full table is the reason for the refusal.
    EXPECT_FALSE(InsertJob(t, count, 3, JobAt(99)));
    EXPECT_EQ(count, kMaxBatchJobs);
    EXPECT_EQ(t[0].scanRes, kMaxBatchJobs) << "each insert at the top pushed the others down";
    EXPECT_EQ(t[kMaxBatchJobs - 1].scanRes, 1);
}

TEST(BatchJobs, DeletingClosesTheGapAndChoosesTheCurrentJob) {
    struct Case {
        const char* name;
        int32_t jobs, deleted;
        std::vector<uint16_t> after;
        int32_t current;
    };
    // The selection stays at the deleted index, where the successor has moved in, unless the last
    // job went; then it steps back by one. Deleting index 2 of three gives 1, and deleting index 1
    // of three also gives 1.
    const Case cases[] = {{"one of two: the first", 2, 1, {1}, 0},
                          {"first of two", 2, 0, {2}, 0},
                          {"last of three: the new last", 3, 2, {1, 2}, 1},
                          {"middle of three: its successor", 3, 1, {1, 3}, 1},
                          {"first of four", 4, 0, {2, 3, 4}, 0}};
    for (const Case& c : cases) {
        Table t{};
        int32_t count = 0;
        for (uint16_t r = 1; r <= c.jobs; ++r) ASSERT_TRUE(InsertJob(t, count, count, JobAt(r)));
        ASSERT_TRUE(RemoveJob(t, count, c.deleted)) << c.name;
        EXPECT_EQ(Order(t, count), c.after) << c.name;
        // Takes the number of jobs before the deletion, which is why c.jobs is passed and not the
        // already lowered count.
        EXPECT_EQ(CurrentAfterDelete(c.jobs, c.deleted), c.current) << c.name;
        // RemoveJob has lowered count, so t[count] is the place the last job held before the
        // others closed up.
        EXPECT_EQ(t[count].scanRes, 0) << c.name << ": the freed place is empty";
    }
    // With a count of 1 the one valid place is 0, so both calls are refused and the count stays.
    Table t{};
    int32_t count = 1;
    EXPECT_FALSE(RemoveJob(t, count, 1));
    EXPECT_FALSE(RemoveJob(t, count, -1));
    EXPECT_EQ(count, 1);
}

TEST(BatchJobs, ARunMarksEachJobAsItGoesOn) {
    using S = JobStatus;
    struct Step {
        // Tells how the job that is now ending went, not the one about to start.
        bool interrupted;
        RunStep expected;
        std::vector<S> statuses;
    };
    // Three jobs: the second is interrupted, the others complete.
    const Step steps[] = {{false, {-1, 0}, {S::kScanning, S::kWaiting, S::kWaiting}},
                          {false, {0, 1}, {S::kDone, S::kScanning, S::kWaiting}},
                          {true, {1, 2}, {S::kDone, S::kCancelled, S::kScanning}},
                          {false, {2, -1}, {S::kDone, S::kCancelled, S::kDone}}};
    Table t{};
    int32_t count = 0;
    for (uint16_t r = 1; r <= 3; ++r) InsertJob(t, count, count, JobAt(r));
    // Runs one step past the last index: with next equal to count nothing starts, but the last job
    // still has to be closed.
    for (int32_t next = 0; next <= 3; ++next) {
        const Step& s = steps[next];
        const RunStep got = AdvanceRun(t, count, next, s.interrupted);
        EXPECT_EQ(got.finished, s.expected.finished) << next;
        EXPECT_EQ(got.started, s.expected.started) << next;
        EXPECT_EQ(Statuses(t, count), s.statuses) << next;
    }
    // Puts back every status, done and cancelled alike, so the table can be run again.
    ResetStatuses(t, count);
    EXPECT_EQ(Statuses(t, count), (std::vector<S>{S::kWaiting, S::kWaiting, S::kWaiting}));
}

TEST(BatchJobs, EndingARunCancelsTheRestAndKeepsADeliveredImageDone) {
    using S = JobStatus;
    struct Case {
        const char* name;
        int32_t next;  // the job after the one scanned last
        // True when the image of the job scanned last has reached its receiver; that job then ends
        // as done although the run stops.
        bool delivered;
        std::vector<S> statuses;
        int32_t first;
    };
    // The result is the index of the job that was scanning, next - 1, even when that job ends as
    // done. Next 2 gives 1. Next 4 points past three jobs, so there is no such job: the result is
    // -1 and no status changes.
    const Case cases[] = {{"cancelled in job 2", 2, false, {S::kDone, S::kCancelled, S::kCancelled}, 1},
                          {"host stops after job 1's image", 1, true, {S::kDone, S::kCancelled, S::kCancelled}, 0},
                          {"host stops in job 1", 1, false, {S::kCancelled, S::kCancelled, S::kCancelled}, 0},
                          {"cancelled in the last job", 3, false, {S::kDone, S::kDone, S::kCancelled}, 2},
                          {"past the end", 4, true, {S::kDone, S::kDone, S::kDone}, -1}};
    for (const Case& c : cases) {
        Table t{};
        int32_t count = 0;
        for (uint16_t r = 1; r <= 3; ++r) InsertJob(t, count, count, JobAt(r));
        // Builds the state in the middle of a run: the jobs before next - 1 are done and that one
        // is scanning.
        for (int32_t k = 0; k < c.next - 1 && k < count; ++k) t[k].status = static_cast<int32_t>(S::kDone);
        // With next at 4 the index would be 3, outside the three jobs, so none is marked.
        if (c.next - 1 < count) t[c.next - 1].status = static_cast<int32_t>(S::kScanning);
        EXPECT_EQ(EndRun(t, count, c.next, c.delivered), c.first) << c.name;
        EXPECT_EQ(Statuses(t, count), c.statuses) << c.name;
    }
}

TEST(BatchJobs, TheMovingHintScrollsTwoCharactersATickAndStartsAgain) {
    // Three blanks go in front of each pair of pieces: "ab" and "cd" are joined behind the first
    // gap, "ef" and "g" behind the second.
    const std::wstring text = MovingHintText(3, {L"ab", L"cd", L"ef", L"g"});
    EXPECT_EQ(text, L"   abcd   efg");  // 13 characters, 14 rounded up to even
    std::vector<std::wstring> shown;
    size_t p = 0;
    for (int tick = 0; tick < 10; ++tick) {
        // Each slice shows up to five characters. From position 2 that is " abcd", and from
        // position 10 the text has just "efg" left, so slices shrink at the end and are not
        // padded.
        shown.push_back(MovingHintSlice(text, p, 2));
        p = NextHintPosition(p, text.size());
    }
    // Two empty ticks follow the final "g" before the tenth slice starts from the beginning again.
    const std::vector<std::wstring> expected = {L"   ab", L" abcd", L"bcd  ", L"d   e", L"  efg",
                                                L"efg",   L"g",     L"",      L"",      L"   ab"};
    EXPECT_EQ(shown, expected);
}

}  // namespace
