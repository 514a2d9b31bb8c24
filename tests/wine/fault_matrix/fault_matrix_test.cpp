// Every status word the simulated scanner can answer, on every command a host-driven scan sends
// (the read at its first, a middle and its last block), for every transfer mechanism, in colour
// and grey. A host without user interface drives each scan through DS_Entry; each cell is
// checked against one table of expectations: the box the user reads, the host's return and
// condition codes, the state, the global memory of the source back to where it was, no file
// left behind, and the next scan byte for byte the same as a clean one.
//
// The test command runs a cut of the matrix: every site with every status, each cell on one
// mechanism and mode in turn, so that all of them are met; ORBALUX_FAULT_MATRIX=full runs every
// cell.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "acquire/acquire_bench.h"
#include "acquire/transfer_state.h"
#include "fault_matrix/fault_statuses.h"
#include "protocol/entry.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "support/import_patch.h"

namespace {

using acqbench::AcquireBench;
using Bytes = std::vector<uint8_t>;

constexpr wchar_t kModelSection[] = L"FaultMatrixModel";
constexpr char kTempDir[] = "C:\\windows\\temp\\";
constexpr char kOutputFile[] = "C:\\windows\\temp\\fault_matrix_out.img";

// ---- The matrix's axes ----

struct Route {
    const char* name;
    uint8_t mechIndex;   // 0 native, 1 file, 2 memory
    TW_UINT16 format;    // file transfers
    const wchar_t* filterMode;  // profile value, null: none
};
const Route kRoutes[] = {
    {"native", 0, 0, nullptr},
    {"memory", 2, 0, nullptr},
    {"memory with invert", 2, 0, L"1"},
    {"TIFF file", 1, TWFF_TIFF, nullptr},
    {"BMP file", 1, TWFF_BMP, nullptr},
};

struct Kind {
    const char* name;
    uint8_t pixelTypeIndex;
    uint8_t resolutionIndex;
    TW_FRAME frame;  // inches; several blocks of 512 KB
};
const Kind kKinds[] = {
    {"grey", 1, 4, {{0, 0}, {0, 0}, {4, 0}, {3, 32768}}},    // 300 dpi, 4 x 3.5 in
    {"colour", 2, 2, {{0, 0}, {0, 0}, {4, 0}, {5, 32768}}},  // 150 dpi, 4 x 5.5 in
};

using faults::kStatuses;

// Where the fault is scheduled: the n-th send of a command, or a block of the image's reads.
enum class At { kSend1, kSend2, kFirstBlock, kMiddleBlock, kLastBlock };

enum class Ends {
    kClean,            // the scan delivers the clean image
    kPlanningRefused,  // MSG_ENABLEDS fails, nothing is announced
    kTransferFails,    // the transfer call answers TWRC_FAILURE
};

// The box the user reads: a string of the table or the system's fixed text, its title and icon.
struct Box {
    std::wstring text;
    std::wstring title;
    uint32_t icon;
};
using BoxRule = std::optional<Box> (*)(uint16_t status);

std::wstring TitleOfNotReady() { return L"Tavrin " + LoadText(str::kScannerNotReady); }
std::wstring TitleOfStop() { return L"Tavrin D/O Dudadod (IVE)"; }

Box ScanErrorBox(uint16_t id) {
    if (id == str::kScannerNotReady || id == str::kScannerNotFound)
        return {LoadText(str::kScannerNotReady), TitleOfNotReady(), MB_ICONINFORMATION};
    return {LoadText(id), TitleOfStop(), MB_ICONHAND};
}

// The sense words the user is told by name; every other word is "not ready".
uint16_t SenseText(uint16_t status) {
    switch (status) {
        case 0x8217: return str::kPaperJam;
        case 0x8321: return str::kNoPaper;
        case 0x8414: return str::kCoverOpen;
        default: return str::kScannerNotReady;
    }
}

std::optional<Box> NoBox(uint16_t) { return std::nullopt; }
std::optional<Box> SenseBox(uint16_t status) { return ScanErrorBox(SenseText(status)); }
std::optional<Box> AskToContinue(uint16_t) { return Box{LoadText(str::kNotReadyContinue), L" ", 0}; }
std::optional<Box> NotReadyOrNotFound(uint16_t status) {
    return ScanErrorBox(status == 0x00FF ? str::kScannerNotReady : str::kScannerNotFound);
}
std::optional<Box> NotReady(uint16_t) { return ScanErrorBox(str::kScannerNotReady); }
std::optional<Box> ImageStatusBox(uint16_t) { return Box{L"Get Image Status Failed!", L"Error", MB_ICONHAND}; }

// One row per place a fault can hit: a status answered there from then on ends the scan so.
// The last rows are faults of the scanner's reply or of the driver's segment table instead of a
// status word.
struct Site {
    const char* name;
    uint32_t command;
    At at;
    Ends ends;
    BoxRule box;
    TW_UINT16 condition;  // of the failing call, as DAT_STATUS reports it
    bool stopped;         // the scanner is sent the stop command after the fault
    int answer;           // how the user answers a question box (0: none is asked)
    const char* reply = nullptr;  // a fault of the reply or of the segment table instead of a status
};
const Site kSites[] = {
    // The user who chose not to wait is no fault of the host's: out of sequence.
    {"readiness poll", 0, At::kSend1, Ends::kPlanningRefused, AskToContinue, TWCC_SEQERROR, false, IDNO},
    {"unit ready", 0, At::kSend2, Ends::kPlanningRefused, NotReadyOrNotFound, TWCC_OPERATIONERROR, true, 0},
    // Every refusal of the window is told, the empty feeder too (the feeder is not in use here).
    {"set window", 1, At::kSend1, Ends::kPlanningRefused, SenseBox, TWCC_OPERATIONERROR, true, 0},
    {"image status", 7, At::kSend1, Ends::kPlanningRefused, ImageStatusBox, TWCC_OPERATIONERROR, false, 0},
    {"tone tables", 4, At::kSend1, Ends::kPlanningRefused, SenseBox, TWCC_OPERATIONERROR, true, 0},
    {"get parameters", 5, At::kSend1, Ends::kPlanningRefused, SenseBox, TWCC_OPERATIONERROR, true, 0},
    // An empty feeder on a read is asked once more; when the second answer is no better the
    // block was never delivered, and the scan fails as for any other word.
    {"first block", 8, At::kFirstBlock, Ends::kTransferFails, SenseBox, TWCC_OPERATIONERROR, true, 0},
    {"middle block", 8, At::kMiddleBlock, Ends::kTransferFails, SenseBox, TWCC_OPERATIONERROR, true, 0},
    {"last block", 8, At::kLastBlock, Ends::kTransferFails, SenseBox, TWCC_OPERATIONERROR, true, 0},
    // Nobody reads the stop's answer: the scan is the clean one.
    {"stop", 6, At::kSend1, Ends::kClean, NoBox, TWCC_SUCCESS, false, 0},
    {"image status of no lines", 7, At::kSend1, Ends::kPlanningRefused, NotReady, TWCC_OPERATIONERROR, true, 0,
     "[Faults]\nLines=0\n"},
    {"image status of no bytes per line", 7, At::kSend1, Ends::kPlanningRefused, NotReady, TWCC_OPERATIONERROR,
     true, 0, "[Faults]\nBytesPerLine=0\n"},
    {"segments of alternating sizes", sim::kLogBufAddr, At::kSend1, Ends::kClean, NoBox, TWCC_SUCCESS, false, 0,
     "[Faults]\nUnevenSegments=1\n"},
    {"segments of 4 KB", sim::kLogBufAddr, At::kSend1, Ends::kClean, NoBox, TWCC_SUCCESS, false, 0,
     "[Faults]\nSegmentBytes=4096\n"},
};

// Faults answered once where the source asks again: the read of an empty feeder is sent once
// more, and the user who says Yes to the readiness question gets the scanner asked again.
struct Retry {
    const char* site;
    std::optional<uint16_t> status;  // none: every status
    BoxRule box;
    int answer;
};
const Retry kRetries[] = {
    {"first block", 0x8321, NoBox, 0},
    {"middle block", 0x8321, NoBox, 0},
    {"last block", 0x8321, NoBox, 0},
    {"readiness poll", std::nullopt, AskToContinue, IDYES},
};

struct Cell {
    const Route* route;
    const Kind* kind;
    const Site* site;
    uint16_t status;
    bool once;
};

struct Expected {
    Ends ends;
    std::optional<Box> box;
    TW_UINT16 condition;
    int answer;
};

Expected ExpectationOf(const Cell& c) {
    if (c.once) {
        for (const Retry& r : kRetries)
            if (std::string(r.site) == c.site->name && (!r.status || *r.status == c.status))
                return {Ends::kClean, r.box(c.status), TWCC_SUCCESS, r.answer};
    }
    return {c.site->ends, c.site->box(c.status), c.site->condition, c.site->answer};
}

std::string CellName(const Cell& c) {
    const std::string status = c.site->reply ? "" : faults::StatusName(c.status);
    return std::string(c.kind->name) + " by " + c.route->name + ": " + status + (c.once ? " once" : "") + " at " +
           c.site->name;
}

// ---- What one scan leaves ----

struct Capture {
    Bytes data;                   // strips one after the other, the bitmap block, or the file
    std::vector<uint32_t> strips; // rows of every memory strip
    bool operator==(const Capture&) const = default;
};

struct Outcome {
    bool planned = false;
    TW_UINT16 rc = TWRC_SUCCESS;       // of the call that ended the image (or of MSG_ENABLEDS)
    TW_UINT16 condition = TWCC_SUCCESS;
    uint16_t stateAfterCall = 0;
    uint16_t stateAfterEndXfer = 0;    // after MSG_ENDXFER
    uint16_t stateAfterEnd = 0;        // after MSG_ENDXFER and MSG_DISABLEDS
    bool windowIdle = false;           // after the call that ended the image
    bool imagePending = false;
    TW_UINT16 pendingAfterEnd = 0xFFFF;
    TW_UINT32 nativeHandle = 0;
    Capture image;
    std::vector<bench::BoxRecord> boxes;
    int closeRequests = 0;
    struct Again {  // one more transfer call after the one that ended the image
        TW_UINT16 rc = 0, condition = 0;
        uint16_t state = 0;
        uint32_t rows = 0;
        size_t boxes = 0, commands = 0;
    } again;
    bool transferReady = false;
    std::vector<sim::LogRecord> log;
    uint32_t seamHeld = 0;
    long long liveHandles = 0;         // global handles against the count before the scan
    std::vector<std::string> filesLeft;
};

std::set<std::string> TempFiles() {
    std::set<std::string> names;
    WIN32_FIND_DATAA d;
    const HANDLE h = FindFirstFileA((std::string(kTempDir) + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(d.cFileName);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return names;
}

Bytes ReadFileBytes(const char* path) {
    Bytes out;
    const HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    if (!out.empty() && !ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr)) got = 0;
    out.resize(got);
    CloseHandle(f);
    return out;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t ch : text) out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}

bool FullMatrix() {
    const char* v = std::getenv("ORBALUX_FAULT_MATRIX");
    return v != nullptr && std::string(v) == "full";
}

class FaultMatrix : public AcquireBench {
protected:
    void SetUp() override {
        AcquireBench::SetUp();
        ASSERT_TRUE(bench::CountGlobalHandles());
        bench::SetProfile(L"ORBALUXINFO", L"BRAND", nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"DSNAME", nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"PLC01", kModelSection);
        bench::SetProfile(kModelSection, nullptr, nullptr);
        // Halves of 512 KB, so that every image takes several blocks.
        SetPhysicalMemoryOverride(4u << 20);
        g_session.state = kState400;
        BindHost(host);
        DeleteFileA(kOutputFile);
    }
    void TearDown() override {
        AbortImageTransfer();
        DeleteFileA(kOutputFile);
        bench::SetProfile(kModelSection, nullptr, nullptr);
        bench::SetProfile(L"ORBALUXINFO", L"PLC01", nullptr);
        AcquireBench::TearDown();
    }

    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return DsEntry(&host, dg, dat, msg, data);
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        Entry(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }

    // Fetches the announced image by the route; the rc and condition of the call that ended it.
    // One transfer call of the route; strips and bitmaps land in `out.image`.
    TW_UINT16 TransferCall(const Route& route, Bytes& buffer, Outcome& out) {
        if (route.mechIndex == 2) {
            TW_IMAGEMEMXFER mx{};
            mx.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
            const TW_UINT16 rc = Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &mx);
            if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
                out.image.data.insert(out.image.data.end(), buffer.begin(),
                                      buffer.begin() + std::min<size_t>(mx.BytesWritten, buffer.size()));
                out.image.strips.push_back(mx.Rows);
            }
            return rc;
        }
        if (route.mechIndex == 0) {
            TW_UINT32 handle = 0xDEAD;
            const TW_UINT16 rc = Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
            out.nativeHandle = handle;
            if (rc == TWRC_XFERDONE && handle != 0) {
                const auto block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
                const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
                out.image.data.assign(p, p + GlobalSize(block));
                GlobalUnlock(block);
                GlobalFree(block);  // the host's block
            }
            return rc;
        }
        const TW_UINT16 rc = Entry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        if (rc == TWRC_XFERDONE) {
            out.image.data = ReadFileBytes(kOutputFile);
            DeleteFileA(kOutputFile);  // the host's file
        }
        return rc;
    }

    // Fetches the announced image by the route; the rc and condition of the call that ended it,
    // then what one more call of the same kind answers.
    void Fetch(const Route& route, Outcome& out) {
        TW_IMAGEINFO info{};
        EXPECT_EQ(Entry(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        const uint32_t rowBytes = (uint32_t(info.ImageWidth) * info.BitsPerPixel + 7) / 8;
        Bytes buffer(size_t{100} * rowBytes);
        for (int call = 0; call < 100000; ++call) {
            out.rc = TransferCall(route, buffer, out);
            if (out.rc != TWRC_SUCCESS) break;
        }
        out.condition = Condition();
        out.stateAfterCall = g_session.state;
        out.windowIdle = g_window.commandsEnabled != 0;
        out.imagePending = g_session.imagePending != 0;
        const size_t boxesBefore = boxes.boxes().size(), logBefore = sim.logCount();
        Outcome again;
        out.again.rc = TransferCall(route, buffer, again);
        out.again.condition = Condition();
        out.again.state = g_session.state;
        out.again.rows = again.image.strips.empty() ? 0 : again.image.strips[0];
        out.again.boxes = boxes.boxes().size() - boxesBefore;
        out.again.commands = sim.logCount() - logBefore;
    }

    // One scan as a host without user interface drives it, with the simulator's `schedule`.
    Outcome Scan(const Route& route, const Kind& kind, const std::string& schedule, std::vector<int> answers = {}) {
        Configure(schedule);
        const std::set<std::string> filesBefore = TempFiles();
        const size_t handlesBefore = bench::LiveGlobalHandles();
        const size_t boxesBefore = boxes.boxes().size();
        boxes.answerWith(std::move(answers));
        bench::ClearDsmCalls();
        if (filterMode_ != route.filterMode) {  // the profile is written only when it changes
            bench::SetProfile(kModelSection, L"FilterMode", route.filterMode);
            filterMode_ = route.filterMode;
        }

        Outcome out;
        g_session.state = kState400;
        g_settings.feederPresent = 0;
        g_window.imageBytes = 0;
        g_window.commandsEnabled = 1;  // the scan starts from usable commands
        g_caps.xferMechIndex = route.mechIndex;
        g_caps.pixelTypeIndex = kind.pixelTypeIndex;
        g_caps.resolutionIndex = kind.resolutionIndex;
        g_currentLayout.Frame = kind.frame;
        if (route.mechIndex == 1) {
            TW_SETUPFILEXFER setup{};
            std::snprintf(setup.FileName, sizeof setup.FileName, "%s", kOutputFile);
            setup.Format = route.format;
            EXPECT_EQ(Entry(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
        }
        TW_USERINTERFACE ui{};
        ui.ShowUI = 0;
        out.rc = Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
        out.planned = out.rc == TWRC_SUCCESS && g_session.state == kState600;
        if (!out.planned) {
            out.condition = Condition();
            out.stateAfterCall = g_session.state;
            out.windowIdle = g_window.commandsEnabled != 0;
            out.imagePending = g_session.imagePending != 0;
            out.stateAfterEnd = g_session.state;
        } else {
            Fetch(route, out);
            TW_PENDINGXFERS pending{};
            EXPECT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
            out.pendingAfterEnd = pending.Count;
            out.stateAfterEndXfer = g_session.state;
            EXPECT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
            out.stateAfterEnd = g_session.state;
        }
        for (const DsmCall& call : bench::DsmCalls()) {
            out.closeRequests += call.dat == DAT_NULL && call.msg == MSG_CLOSEDSREQ;
            out.transferReady |= call.dat == DAT_NULL && call.msg == MSG_XFERREADY;
        }
        out.boxes.assign(boxes.boxes().begin() + boxesBefore, boxes.boxes().end());
        out.log = sim.Log();
        out.seamHeld = g_memorySeam.held;
        out.liveHandles = static_cast<long long>(bench::LiveGlobalHandles()) - static_cast<long long>(handlesBefore);
        for (const std::string& name : TempFiles())
            if (!filesBefore.count(name)) out.filesLeft.push_back(name);
        return out;
    }

    // The clean image of every route and kind, and how many reads it takes.
    struct Clean {
        Capture image;
        uint32_t reads = 0;
    };
    const Clean& CleanOf(const Route& route, const Kind& kind) {
        const auto key = std::make_pair(&route, &kind);
        auto it = clean_.find(key);
        if (it != clean_.end()) return it->second;
        const Outcome o = Scan(route, kind, "");
        Clean c{o.image, 0};
        for (const auto& r : o.log) c.reads += r.command == sim::kCmdRead;
        EXPECT_EQ(o.rc, TWRC_XFERDONE) << kind.name << " by " << route.name;
        EXPECT_TRUE(o.boxes.empty());
        EXPECT_FALSE(o.image.data.empty());
        EXPECT_GE(c.reads, 3u) << "a first, a middle and a last block";
        return clean_.emplace(key, c).first->second;
    }

    uint32_t SendOf(const Cell& c) {
        const uint32_t reads = CleanOf(*c.route, *c.kind).reads;
        switch (c.site->at) {
            case At::kSend1: return 1;
            case At::kSend2: return 2;
            case At::kFirstBlock: return 1;
            case At::kMiddleBlock: return (reads + 1) / 2;
            case At::kLastBlock: return reads;
        }
        return 1;
    }

    void RunCell(const Cell& c) {
        SCOPED_TRACE(CellName(c));
        const Clean& clean = CleanOf(*c.route, *c.kind);
        const Expected e = ExpectationOf(c);
        const uint32_t send = SendOf(c);
        std::vector<int> answers;
        if (e.answer != 0) answers.push_back(e.answer);
        const std::string schedule =
            c.site->reply ? c.site->reply : faults::Schedule(c.site->command, send, c.status, c.once);
        const Outcome o = Scan(*c.route, *c.kind, schedule, answers);

        // What the user reads.
        if (e.box) {
            ASSERT_EQ(o.boxes.size(), 1u) << "one box";
            EXPECT_EQ(o.boxes[0].text, e.box->text);
            EXPECT_EQ(o.boxes[0].title, e.box->title);
            EXPECT_EQ(o.boxes[0].flags & MB_ICONMASK, e.box->icon);
        } else {
            EXPECT_TRUE(o.boxes.empty()) << "no box; the first: " << (o.boxes.empty() ? "" : Narrow(o.boxes[0].text));
        }

        // The host's codes, the state and the scanner.
        const auto reads = [](auto from, auto to) {
            return std::count_if(from, to, [](const auto& r) { return r.command == sim::kCmdRead; });
        };
        const bool planned = e.ends != Ends::kPlanningRefused;
        EXPECT_EQ(o.planned, planned);
        EXPECT_EQ(o.rc, e.ends == Ends::kClean ? TWRC_XFERDONE : TWRC_FAILURE);
        EXPECT_EQ(o.condition, e.condition);
        EXPECT_EQ(o.stateAfterCall, planned ? kState700 : kState400);
        if (planned) {
            EXPECT_EQ(o.pendingAfterEnd, 0);
            EXPECT_EQ(o.stateAfterEndXfer, kState500);
            EXPECT_EQ(o.stateAfterEnd, kState400);
        }
        EXPECT_FALSE(o.imagePending) << "no image left pending";
        // A finished scan leaves the window to its readiness timer; a failed one frees it at once.
        if (e.ends != Ends::kClean) EXPECT_TRUE(o.windowIdle) << "the window usable again";
        EXPECT_EQ(o.closeRequests, e.ends == Ends::kClean ? 0 : 1) << "the host is asked once to close the source";
        if (planned) {
            // A host that calls once more learns nothing new and moves nothing: after a
            // delivered image memory strips answer "done" with no rows, every other call is
            // out of sequence.
            const bool done = e.ends == Ends::kClean && c.route->mechIndex == 2;
            EXPECT_EQ(o.again.rc, done ? TWRC_XFERDONE : TWRC_FAILURE) << "one more transfer call";
            EXPECT_EQ(o.again.condition, done ? TWCC_SUCCESS : TWCC_SEQERROR) << "one more transfer call";
            EXPECT_EQ(o.again.state, kState700) << "one more transfer call";
            EXPECT_EQ(o.again.rows, 0u) << "one more transfer call";
            EXPECT_EQ(o.again.boxes, 0u) << "one more transfer call";
            EXPECT_EQ(o.again.commands, 0u) << "one more transfer call reaches the scanner";
        }
        switch (e.ends) {
            case Ends::kClean:
                // Blocks follow the driver's segments, and a strip never spans two blocks: other
                // segments cut the strips elsewhere, the bytes stay the same.
                if (c.site->command == sim::kLogBufAddr) {
                    EXPECT_TRUE(o.image.data == clean.image.data) << "the bytes of a clean scan";
                } else {
                    EXPECT_TRUE(o.image == clean.image) << "the image of a clean scan";
                }
                break;
            case Ends::kPlanningRefused: {
                EXPECT_FALSE(o.transferReady) << "nothing announced";
                EXPECT_EQ(reads(o.log.begin(), o.log.end()), 0);
                // The command that failed, or that gave the faulty reply.
                const auto failed = std::find_if(o.log.begin(), o.log.end(), [&c](const auto& r) {
                    return r.status != 0 || (c.site->reply && r.command == c.site->command);
                });
                if (c.site->stopped) {
                    ASSERT_NE(failed, o.log.end());
                    EXPECT_TRUE(std::any_of(failed + 1, o.log.end(), [](const auto& r) { return r.command == sim::kCmdStop; }))
                        << "the scanner is stopped";
                }
                break;
            }
            case Ends::kTransferFails: {
                EXPECT_EQ(o.nativeHandle, 0u) << "no bitmap for a transfer that failed";
                // The scanner is stopped after the failed read and reads no more.
                const auto failed = std::find_if(o.log.begin(), o.log.end(),
                                                 [](const auto& r) { return r.command == sim::kCmdRead && r.status != 0; });
                ASSERT_NE(failed, o.log.end());
                EXPECT_EQ(reads(o.log.begin(), failed), SendOf(c) - 1) << "the fault hit the block it was meant for";
                auto after = failed + 1;
                if (c.status == 0x8321) {
                    ASSERT_NE(after, o.log.end());
                    EXPECT_EQ(after->command, sim::kCmdRead) << "an empty feeder is asked once more";
                    ++after;
                }
                EXPECT_EQ(reads(after, o.log.end()), 0);
                EXPECT_TRUE(std::any_of(after, o.log.end(), [](const auto& r) { return r.command == sim::kCmdStop; }))
                    << "the scanner is stopped";
                break;
            }
        }

        // Nothing of the scan is left.
        EXPECT_EQ(o.seamHeld, 0u) << "transfer blocks left allocated";
        EXPECT_EQ(o.liveHandles, 0) << "global memory handles left";
        EXPECT_TRUE(o.filesLeft.empty()) << "a file left: " << (o.filesLeft.empty() ? "" : o.filesLeft[0]);
        EXPECT_FALSE(ImageTransferActive());

        // The next scan is a clean one.
        if (e.ends != Ends::kClean) {
            const Outcome next = Scan(*c.route, *c.kind, "");
            EXPECT_EQ(next.rc, TWRC_XFERDONE) << "the next scan";
            EXPECT_EQ(next.condition, TWCC_SUCCESS) << "the next scan";
            EXPECT_EQ(next.stateAfterEnd, kState400) << "the next scan";
            EXPECT_TRUE(next.boxes.empty()) << "the next scan";
            EXPECT_TRUE(next.image == clean.image) << "the next scan gives the clean image";
        }
    }

    // Every cell of the matrix, or the cut: each site and status on one route and kind in turn,
    // so that every route, kind, site and status is met.
    std::vector<Cell> Cells(bool full) const {
        std::vector<Cell> cells;
        size_t turn = 0;
        const size_t pairs = std::size(kRoutes) * std::size(kKinds);
        const auto add = [&](const Site& site, uint16_t status, bool once) {
            for (size_t p = 0; p < pairs; ++p) {
                if (!full && p != turn % pairs) continue;
                cells.push_back({&kRoutes[p / std::size(kKinds)], &kKinds[p % std::size(kKinds)], &site, status, once});
            }
            ++turn;
        };
        for (const Site& site : kSites) {
            if (site.reply) {
                add(site, 0, false);
                continue;
            }
            for (uint16_t status : kStatuses) add(site, status, false);
        }
        for (const Retry& r : kRetries)
            for (const Site& site : kSites)
                if (std::string(r.site) == site.name)
                    for (uint16_t status : kStatuses)
                        if (!r.status || *r.status == status) add(site, status, true);
        return cells;
    }

    std::map<std::pair<const Route*, const Kind*>, Clean> clean_;
    const wchar_t* filterMode_ = nullptr;
};

TEST_F(FaultMatrix, EveryStatusOnEveryCommandForEveryMechanismEndsAsTheRulesSay) {
    const bool full = FullMatrix();
    const std::vector<Cell> cells = Cells(full);
    for (const Cell& c : cells) {
        RunCell(c);
        if (HasFatalFailure()) return;
    }
    std::printf("fault matrix: %zu cells (%s)\n", cells.size(), full ? "full" : "cut; ORBALUX_FAULT_MATRIX=full for all");
}

}  // namespace
