/*
 * Drives a loaded ORBALUX.ds through long random sequences of TWAIN calls and checks after each
 * one that the source kept its rules. A step draws a call, runs it, checks what a transfer
 * delivered, frees the memory handed over, and then compares an observation of source and scanner
 * with the one taken before. The observation in last_, the host in bound_ and the running image in
 * image_ carry over from step to step, and they steer both the next draw and the checks. Start has
 * to succeed before the first step, and Finish brings the session back to state 300. A broken rule
 * leaves its text in failure_ and makes the step return false.
 */
#include "sequence/fuzzer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <memory>

#include "sequence/host_calls.h"
#include "support/bench.h"

namespace seq {
namespace {

// Nine out of ten capability calls draw from this list; the rest use a random 16-bit number.
constexpr TW_UINT16 kKnownCaps[] = {
    CAP_XFERCOUNT,   ICAP_COMPRESSION, ICAP_PIXELTYPE,    ICAP_UNITS,        ICAP_XFERMECH,     CAP_AUTHOR,
    CAP_CAPTION,     CAP_FEEDERENABLED, CAP_FEEDERLOADED, CAP_TIMEDATE,      CAP_SUPPORTEDCAPS, CAP_EXTENDEDCAPS,
    CAP_AUTOFEED,    CAP_CLEARPAGE,    CAP_FEEDPAGE,      CAP_REWINDPAGE,    CAP_INDICATORS,    ICAP_AUTOBRIGHT,
    ICAP_BRIGHTNESS, ICAP_CONTRAST,    ICAP_FILTER,       ICAP_IMAGEFILEFORMAT, ICAP_LIGHTSOURCE, ICAP_XRESOLUTION,
    ICAP_YRESOLUTION, ICAP_PIXELFLAVOR, ICAP_PLANARCHUNKY, ICAP_SUPPORTEDSIZES, ICAP_THRESHOLD,  ICAP_BITDEPTH,
};
// Values a host may well send, and values that do not fit 16 bits or the tables.
constexpr uint32_t kValues[] = {0,     1,      2,       3,      4,          5,          8,     9,
                                12,    75,     100,     150,    200,        300,        400,   500,
                                600,   1000,   1001,    65836,  0x10002,    65538,      0xFFFF, 0xFFFFFFFF,
                                0xFFFE, 0x7FFF, 0x8000, 0xFFFFFC18 /* -1000 */, 0xFFFFFC17 /* -1001 */};
constexpr TW_UINT16 kMessages[] = {MSG_GET,     MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET,      MSG_RESET,
                                   MSG_NULL,    MSG_GETFIRST,   MSG_QUERYSUPPORT, MSG_OPENDS, MSG_CLOSEDS,
                                   MSG_ENABLEDS, MSG_DISABLEDS, MSG_ENDXFER,    MSG_PROCESSEVENT, 0x7777};
constexpr TW_UINT16 kDats[] = {DAT_CAPABILITY,    DAT_EVENT,         DAT_IDENTITY,    DAT_PARENT,
                               DAT_PENDINGXFERS,  DAT_SETUPMEMXFER,  DAT_SETUPFILEXFER, DAT_STATUS,
                               DAT_USERINTERFACE, DAT_XFERGROUP,     DAT_IMAGEINFO,   DAT_IMAGELAYOUT,
                               DAT_IMAGEMEMXFER,  DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER, 0x0106, DAT_NULL};
// Nothing here creates the folder of the last path, so that entry exercises a file transfer whose
// output cannot be opened.
constexpr const char* kOutputs[] = {"C:\\windows\\temp\\seqfuzz_out.tif", "C:\\windows\\temp\\seqfuzz_out.bmp",
                                    "C:\\no_such_folder\\seqfuzz_out.tif"};
// Scanner set-ups a run moves between (only while no session is open).
constexpr const char* kScannerSetups[] = {
    "",
    "[Scanner]\nFeeder=1\nFeederPages=3\n",
    "[Scanner]\nTransparency=1\n",
    "[Scanner]\nBusyMs=2500\n",
    "[Scanner]\nBaseLineRate=0xFFFF\n",
    "[Faults]\nFault1=8,2,0x8217\n",
    "[Faults]\nFault1=1,1,0x8321\n",
    "[Faults]\nFault1=0,1,255,from\n",  // never ready: opens and scans fail
    "missing driver",                     // the profile names a driver that is not there
};
constexpr uint32_t kBigImageBytes = 12u << 20;  // transfers of larger images are left alone
// Upper limit for a strip buffer. A row of 99,999 pixels at 48 bits takes 599,994 bytes, so 48
// such rows would ask for about 28.8 million bytes; the limit cuts that to 4,194,304.
constexpr uint32_t kMaxStripBytes = 4u << 20;

// Goes by the DAT alone. A transfer DAT with a meaningless message or group counts too, so callers
// that need a real transfer also ask Routed.
bool IsTransfer(TW_UINT16 dat) {
    return dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEFILEXFER;
}

// Serves the log only. An unlisted number gives "DAT?", and Step prints the hexadecimal value next
// to it, so nothing is lost.
const char* DatName(TW_UINT16 dat) {
    switch (dat) {
        case DAT_CAPABILITY: return "CAPABILITY";
        case DAT_EVENT: return "EVENT";
        case DAT_IDENTITY: return "IDENTITY";
        case DAT_PARENT: return "PARENT";
        case DAT_PENDINGXFERS: return "PENDINGXFERS";
        case DAT_SETUPMEMXFER: return "SETUPMEMXFER";
        case DAT_SETUPFILEXFER: return "SETUPFILEXFER";
        case DAT_STATUS: return "STATUS";
        case DAT_USERINTERFACE: return "USERINTERFACE";
        case DAT_XFERGROUP: return "XFERGROUP";
        case DAT_IMAGEINFO: return "IMAGEINFO";
        case DAT_IMAGELAYOUT: return "IMAGELAYOUT";
        case DAT_IMAGEMEMXFER: return "IMAGEMEMXFER";
        case DAT_IMAGENATIVEXFER: return "IMAGENATIVEXFER";
        case DAT_IMAGEFILEXFER: return "IMAGEFILEXFER";
        default: return "DAT?";
    }
}

// The longest result is "0x" with eight digits and the terminator, 11 of the 16 bytes.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Item sizes as they lie packed in a container. The default of 4 covers the 32-bit types and
// TW_FIX32, and also type numbers the switch does not know, so a container with an odd type still
// gets a definite size.
size_t ItemBytes(TW_UINT16 type) {
    switch (type) {
        case TWTY_INT8: case TWTY_UINT8: return 1;
        case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
        case TWTY_FRAME: return 16;
        case TWTY_STR32: return 34;
        case TWTY_STR64: return 66;
        case TWTY_STR128: return 130;
        case TWTY_STR255: return 256;
        default: return 4;
    }
}

// The item type a capability's value is normally sent as.
TW_UINT16 UsualType(TW_UINT16 cap) {
    switch (cap) {
        case CAP_XFERCOUNT: return TWTY_INT16;
        case ICAP_BRIGHTNESS: case ICAP_CONTRAST: case ICAP_XRESOLUTION: case ICAP_YRESOLUTION: return TWTY_FIX32;
        case CAP_FEEDERENABLED: case CAP_AUTOFEED: case CAP_INDICATORS: return TWTY_BOOL;
        default: return TWTY_UINT16;
    }
}

// The value is whole + frac / 65536, so Fix(3, 0x2000) is 3.125.
TW_FIX32 Fix(int16_t whole, uint16_t frac) { return {whole, frac}; }

// Frames: mostly small ones on the bed, some anywhere a 16.16 number reaches.
TW_FRAME RandomFrame(Rng& r) {
    // Sixteen random bytes give edges of either sign and in any order.
    if (r.Chance(15)) {
        TW_FRAME f;
        r.Fill(reinterpret_cast<uint8_t*>(&f), sizeof f);
        // Puts the right edge between 0 and 1 while the left edge stays random, so the frame is
        // reversed whenever Left is the larger.
        if (r.Chance(50)) f.Right.Whole = 0;
        return f;
    }
    // Whole parts run from 0 to 7 for the left edge and from 0 to 12 for the top.
    const int16_t left = static_cast<int16_t>(r.Below(8)), top = static_cast<int16_t>(r.Below(13));
    const uint16_t fl = r.Chance(50) ? 0 : static_cast<uint16_t>(r.U32());
    const uint16_t ft = r.Chance(50) ? 0 : static_cast<uint16_t>(r.U32());
    const int16_t w = static_cast<int16_t>(r.Below(2)), h = static_cast<int16_t>(r.Below(2));
    // Gives the fractions 0.125, 0.375 or 0.625. With left at 3.0 and w = 1 the right edge is at
    // most 4.625, a width of 1.625. With w = 0 and a left edge of 3.9 the right edge is at most
    // 3.625, so small reversed frames occur here as well.
    const auto part = [&r] { return static_cast<uint16_t>(r.Below(3) * 0x4000 + 0x2000); };
    return {Fix(left, fl), Fix(top, ft), Fix(static_cast<int16_t>(left + w), part()),
            Fix(static_cast<int16_t>(top + h), part())};
}

// Returning TRUE goes on to the next window and FALSE ends the enumeration. The output is written
// only on a find, so callers must set it to null beforehand.
BOOL CALLBACK FirstVisibleWindow(HWND w, LPARAM out) {
    if (!IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// The source's temporary files: the transfer name chosen at open and the grey spool file.
uint32_t TemporaryFiles() {
    char dir[MAX_PATH] = {};
    // The returned path ends in a backslash, so the patterns can be appended directly.
    GetTempPathA(MAX_PATH, dir);
    uint32_t n = 0;
    for (const char* pattern : {"TAVRIN*", "Xfer_G.Tmp"}) {
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA((std::string(dir) + pattern).c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) continue;
        // FindFirstFileA has already delivered one match, so it is counted before the next one is
        // asked for.
        do ++n;
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    return n;
}

// Looks at the top-level windows of the calling thread only, so the source has to create its
// window on the thread that runs the fuzzer.
bool WindowShown() {
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FirstVisibleWindow, reinterpret_cast<LPARAM>(&window));
    return window != nullptr;
}

// The exception filter receives no context of its own and finds the fuzzer through this pointer.
// The constructor sets it and the destructor clears it; with two fuzzers alive the later one would
// be reported.
Fuzzer* g_running = nullptr;

// Prints the last 40 log lines at most: of 100 entries, numbers 60 to 99. Step logs a call before
// making it, so the last line printed names the call that raised the exception.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e) {
    if (g_running) {
        const auto& log = g_running->log();
        const size_t from = log.size() > 40 ? log.size() - 40 : 0;
        std::printf("sequence fuzz: exception 0x%08lX at %p (ORBALUX.ds at %p, the test program at %p) during the "
                    "last call below\n",
                    e->ExceptionRecord->ExceptionCode, e->ExceptionRecord->ExceptionAddress,
                    static_cast<void*>(GetModuleHandleW(L"ORBALUX.ds")), static_cast<void*>(GetModuleHandleW(nullptr)));
        for (size_t i = from; i < log.size(); ++i) std::printf("  %s\n", log[i].c_str());
        // The process ends after the filter returns, so output still in the buffer has to be
        // written now.
        std::fflush(stdout);
        // The destructor will not run after an exception that nobody handled, so the profile entry
        // that may name a missing driver is removed here.
        bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);
    }
    // As the answer of the top-level filter this ends the process without the system's error box,
    // which would otherwise hold up an unattended run.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// One host action: the triplet, its data (in guarded memory), what the fuzzer made for it, and
// the return code.
struct Fuzzer::Call {
    int origin = 0;  // index into hosts_
    TW_UINT32 dg = DG_CONTROL;
    TW_UINT16 dat = DAT_NULL, msg = MSG_NULL;
    // Stays null when the operation carries no structure or for a close; the source then receives
    // a null pointer.
    std::unique_ptr<GuardedBuffer> data;
    std::unique_ptr<GuardedBuffer> memory;  // a strip buffer given by pointer, or a message
    std::vector<HGLOBAL> own;               // host blocks to free after the call
    std::string what;
    TW_UINT16 rc = 0;
    bool hostLoop = false;   // not a DS_Entry call: the host's message loop, or a window message
    UINT windowMessage = 0;  // sent to the scanner window before the loop (0: none)
    WPARAM windowParam = 0;
    // Set only for DAT_CAPABILITY. Harvest uses it to recognize the text capabilities and Check to
    // recognize a pure query.
    TW_UINT16 cap = 0;
    // Differs from dat when the message is MSG_PROCESSEVENT, because the data is then a TW_EVENT.
    // Code that reads the data has to go by this field.
    TW_UINT16 shape = DAT_NULL;  // the structure the data holds
    // Copied just before the call. Comparing it with the data afterwards shows whether the source
    // wrote anything.
    std::vector<uint8_t> sent;   // the data as the host sent it
    std::string outputName;  // the file set-up's name before a file transfer
    // An unchecked cast: data must exist, and T must be the structure that shape names.
    template <typename T>
    T* As() const { return reinterpret_cast<T*>(data->data()); }
};

// A single generator draws the calls and the answers to message boxes, so a sequence can repeat
// from its seed only if the source also asks the same boxes in the same order.
Fuzzer::Fuzzer(uint64_t seed) : seed_(seed), rng_(seed) {
    hosts_[0] = bench::HostIdentity(7, "Sequence Host");
    hosts_[1] = bench::HostIdentity(9, "Other Sequence Host");
    // The callback holds this object's address, which is why the destructor must remove it before
    // the object goes away.
    LoadedSource::AnswerBoxesWith([this](uint32_t flags, const std::wstring&) {
        ++totals_.boxes;
        switch (flags & MB_TYPEMASK) {
            // Each answer is one of the buttons that this kind of box offers.
            case MB_OKCANCEL: return rng_.Chance(50) ? IDOK : IDCANCEL;
            case MB_YESNO: return rng_.Chance(50) ? IDYES : IDNO;
            case MB_YESNOCANCEL: return rng_.Pick({IDYES, IDNO, IDCANCEL});
            // Retry gets 30 percent. A source that shows the box again after each Retry is through
            // after 1 / 0.7, about 1.4 boxes on average.
            case MB_RETRYCANCEL: return rng_.Chance(30) ? IDRETRY : IDCANCEL;
            case MB_ABORTRETRYIGNORE: return rng_.Pick({IDABORT, IDRETRY, IDIGNORE});
            default: return IDOK;
        }
    });
    g_running = this;
    SetUnhandledExceptionFilter(ReportCrash);
}

Fuzzer::~Fuzzer() {
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);  // the profile as the other tests expect it
    // The exception filter stays installed; with this pointer null it prints no log.
    g_running = nullptr;
    LoadedSource::AnswerBoxesWith(nullptr);
}

// Puts profile, files and the record of manager calls into a known condition before loading
// anything, because the first observation becomes the base for the comparisons that follow. On
// failure, why says what went wrong and no step may be run.
bool Fuzzer::Start(std::string& why) {
    for (const wchar_t* key : {L"DRIVER", L"LANGUAGE", L"FIRMWAREVER"}) bench::SetProfile(L"ORBALUXINFO", key, nullptr);
    DeleteFileW((bench::WindowsDir() + L"\\watch.ini").c_str());
    WriteProfileStringW(L"PageWise", nullptr, nullptr);
    bench::ClearDsmCalls();
    if (!scanner_.Load(why) || !source_.Load(why)) return false;
    ConfigureScanner();
    // Files that match the patterns already may come from elsewhere, so a close is judged by
    // whether the count has grown beyond this number, not by whether it is zero.
    temporaryFiles_ = TemporaryFiles();
    last_ = Observe(source_, scanner_, Bound());
    if (last_.state != 300) {
        why = "a freshly loaded source is in state " + std::to_string(last_.state);
        return false;
    }
    return true;
}

// To be called only while no session is open, since it changes the driver entry and the scanner's
// behaviour together. The observation in last_ is out of date afterwards, so the caller has to
// observe again.
void Fuzzer::ConfigureScanner() {
    // Two draws out of three take entry 0 directly, and the third can still land on it. With nine
    // entries another set-up comes up in 1/3 x 8/9 of the draws, about 30 percent.
    const uint32_t pick = rng_.Below(3) == 0 ? rng_.Below(std::size(kScannerSetups)) : 0;
    const bool missing = std::string(kScannerSetups[pick]) == "missing driver";
    // The null value deletes the entry, which undoes a missing driver chosen by an earlier draw.
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", missing ? L"MISSING.IOB" : nullptr);
    scanner_.Configure(missing ? "" : kScannerSetups[pick]);
    // Index 1 is the feeder entry of kScannerSetups, so reordering that table means changing this
    // number. Check reads the flag when it judges a failed DAT_PENDINGXFERS call.
    feeder_ = pick == 1;
    Note(std::string("scanner set-up: ") + (pick ? kScannerSetups[pick] : "(default)"));
}

// Step calls this only in state 300, when no session would be cut off. The module must really
// leave the process; otherwise the next load would go on with the old globals.
bool Fuzzer::Reload() {
    ++totals_.reloads;
    Note("reload ORBALUX.ds");
    if (!source_.Unload()) return Fail("ORBALUX.ds stays loaded after FreeLibrary");
    std::string why;
    if (!source_.Load(why)) return Fail(why);
    // A fresh module starts with its own memory, so the next close sets a new base for the block
    // count.
    blocksAtFirstClose_ = SIZE_MAX;
    return true;
}

// Returns false so that a check can record its reason and leave in one statement.
bool Fuzzer::Fail(const std::string& why) {
    failure_ = why;
    return false;
}

// Fills a TW_CAPABILITY and, for MSG_SET, builds a container whose header agrees with its size,
// while types, indexes and values may be nonsense. The container goes into own, and Harvest frees
// it after the call.
void Fuzzer::FillCapability(Call& c) {
    auto* cap = c.As<TW_CAPABILITY>();
    c.cap = rng_.Chance(90) ? rng_.Pick(kKnownCaps) : static_cast<TW_UINT16>(rng_.U32());
    cap->Cap = c.cap;
    c.what = "cap=" + Hex(c.cap);
    // Messages other than MSG_SET bring no container. The structure holds random bytes at this
    // point, so the handle has to be cleared explicitly.
    if (c.msg != MSG_SET) {
        cap->ConType = rng_.Chance(70) ? TWON_DONTCARE16 : static_cast<TW_UINT16>(rng_.Below(8));
        cap->hContainer = nullptr;
        return;
    }
    // Repeated entries act as weights: of nine, three are single values, two are enumerations and
    // the others have one each.
    constexpr TW_UINT16 kConTypes[] = {TWON_ONEVALUE, TWON_ONEVALUE, TWON_ONEVALUE, TWON_ENUMERATION,
                                       TWON_ENUMERATION, TWON_RANGE, TWON_ARRAY, TWON_DONTCARE16, 0};
    const TW_UINT16 con = rng_.Pick(kConTypes);
    const TW_UINT16 type = rng_.Chance(65) ? UsualType(c.cap) : static_cast<TW_UINT16>(rng_.Below(14));
    const uint32_t items = rng_.Below(5);
    size_t bytes = 0;
    switch (con) {
        // TW_ONEVALUE already has room for a 4-byte item, so only the excess is added: a
        // TWTY_STR32 item of 34 bytes needs 30 more.
        case TWON_ONEVALUE: bytes = sizeof(TW_ONEVALUE) + (ItemBytes(type) > 4 ? ItemBytes(type) - 4 : 0); break;
        case TWON_ENUMERATION: bytes = kEnumerationHeaderBytes + items * ItemBytes(type); break;
        case TWON_RANGE: bytes = sizeof(TW_RANGE); break;
        case TWON_ARRAY: bytes = kArrayHeaderBytes + items * ItemBytes(type); break;
        default: bytes = rng_.Below(32); break;
    }
    cap->ConType = con;
    // A movable block of zero bytes is created as discarded and cannot be locked, so at least one
    // byte is requested.
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    c.own.push_back(h);
    cap->hContainer = h;
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    rng_.Fill(p, bytes);
    uint32_t value = rng_.Chance(80) ? rng_.Pick(kValues) : rng_.U32();
    // TW_FIX32 keeps its whole part in the low 16 bits. 65836 is 0x1012C, and the mask leaves
    // 0x012C, which is exactly 300 with no fraction.
    if (type == TWTY_FIX32 && rng_.Chance(70)) value &= 0xFFFF;  // a whole number
    const auto put = [p](size_t at, uint32_t v, size_t n) { std::memcpy(p + at, &v, n); };
    // The item type is the first field of all four container kinds. The size tests matter for the
    // other container types, whose random size can be anything from 0 to 31 bytes.
    if (bytes >= 2) put(0, type, 2);
    if (con == TWON_ONEVALUE && bytes >= 6) put(2, value, 4);
    // The count written at offset 2 is the one the block was sized for, so a source that trusts it
    // stays inside the block.
    if ((con == TWON_ENUMERATION || con == TWON_ARRAY) && bytes >= 6) {
        put(2, items, 4);
        const size_t first = con == TWON_ENUMERATION ? kEnumerationHeaderBytes : kArrayHeaderBytes;
        if (con == TWON_ENUMERATION) {
            // Current and default index run from 0 to items + 1. With three items the valid ones
            // are 0 to 2, so 3 and 4 point past the end.
            put(6, rng_.Below(items + 2), 4);
            put(10, rng_.Below(items + 2), 4);
        }
        // Only the first item gets the chosen value; the others keep their random bytes. For one-
        // and two-byte types the low bytes are copied, so 65836 arrives as 300 in a 16-bit item.
        if (items > 0) put(first, value, ItemBytes(type) < 4 ? ItemBytes(type) : 4);
    }
    // Offset 18 is CurrentValue in the packed TW_RANGE, after the type and four 32-bit fields.
    // Minimum, maximum, step and default stay random.
    if (con == TWON_RANGE) put(18, value, 4);
    GlobalUnlock(h);
    c.what += " con=" + std::to_string(con) + " type=" + std::to_string(type) + " value=" + Hex(value) +
              (con == TWON_ENUMERATION || con == TWON_ARRAY ? " items=" + std::to_string(items) : "") +
              " bytes=" + std::to_string(bytes);
}

// Offers a strip buffer of random size, by pointer in 70 percent of the calls, by handle in 22 and
// with unusual flags in 8. The pointer buffer lives in c.memory and the handle in c.own, so both
// outlast the call.
void Fuzzer::FillMemoryTransfer(Call& c) {
    auto* mx = c.As<TW_IMAGEMEMXFER>();
    // A running image keeps the description it started with; without one, the last observation has
    // to do.
    const TW_IMAGEINFO& info = image_.active ? image_.info : last_.info;
    // Missing or implausible image data falls back to 100 pixels at 8 bits, which also keeps the
    // row calculation below within 32 bits.
    const uint32_t width = info.ImageWidth > 0 && info.ImageWidth < 100000 ? static_cast<uint32_t>(info.ImageWidth) : 100;
    const uint32_t bpp = info.BitsPerPixel > 0 && info.BitsPerPixel <= 48 ? static_cast<uint32_t>(info.BitsPerPixel) : 8;
    // Rows are packed to whole bytes without further padding: 2550 pixels at 1 bit give (2550 + 7)
    // / 8 = 319 bytes.
    const uint32_t row = (width * bpp + 7) / 8;
    uint32_t length = row * (1 + rng_.Below(48));
    // Up to three extra bytes make the length something other than a multiple of the row, so the
    // source has to round down to whole rows.
    if (rng_.Chance(30)) length += rng_.Below(4);
    // Replaces the length altogether; the draw can also give 0 or exactly one row.
    if (rng_.Chance(10)) length = rng_.Below(row + 1);  // less than one row
    if (length > kMaxStripBytes) length = kMaxStripBytes;
    constexpr TW_UINT32 kPointer = TWMF_APPOWNS | TWMF_POINTER, kHandle = TWMF_APPOWNS | TWMF_HANDLE;
    const uint32_t how = rng_.Below(100);
    mx->Memory.Length = length;
    if (how < 70) {
        c.memory = std::make_unique<GuardedBuffer>(length);
        mx->Memory.Flags = kPointer;
        mx->Memory.TheMem = c.memory->data();
        c.what = "pointer";
    } else if (how < 92) {
        // Now and then a handle smaller than the length it is said to hold.
        const SIZE_T real = rng_.Chance(15) && length > 1 ? length / 2 : length;
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, real ? real : 1);
        c.own.push_back(h);
        mx->Memory.Flags = kHandle;
        mx->Memory.TheMem = h;
        c.what = "handle of " + std::to_string(real);
    } else {
        c.memory = std::make_unique<GuardedBuffer>(length);
        // Either random flag bits or memory declared as the source's own, although the pointer
        // still leads to the host's buffer.
        mx->Memory.Flags = rng_.Chance(50) ? rng_.U32() : TWMF_DSOWNS | TWMF_POINTER;
        mx->Memory.TheMem = c.memory->data();
        c.what = "flags " + Hex(mx->Memory.Flags);
    }
    c.what += " length=" + std::to_string(length) + " (row " + std::to_string(row) + ")";
}

// Chooses the structure from the final dat and msg, so both must be settled before this call.
void Fuzzer::FillData(Call& c) {
    // The event test reads a TW_EVENT whatever the DAT.
    c.shape = c.msg == MSG_PROCESSEVENT ? DAT_EVENT : c.dat;
    const TW_UINT16 shape = c.shape;
    const size_t bytes = DataBytes(shape);
    // Without data, later checks have nothing to compare, which is why they test c.data first.
    if (bytes == 0 || (c.dat == DAT_IDENTITY && c.msg == MSG_CLOSEDS)) return;
    c.data = std::make_unique<GuardedBuffer>(bytes);
    // Random bytes come first, so each case sets only the fields that matter to it. Output fields
    // start out as junk, and a value the source should have written but did not shows up in the
    // checks.
    rng_.Fill(c.data->data(), bytes);
    switch (shape) {
        case DAT_CAPABILITY: FillCapability(c); break;
        case DAT_EVENT: {
            c.memory = std::make_unique<GuardedBuffer>(sizeof(MSG));
            auto* m = reinterpret_cast<MSG*>(c.memory->data());
            std::memset(m, 0, sizeof *m);
            constexpr UINT kSafe[] = {WM_NULL, WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_CHAR};
            m->message = rng_.Pick(kSafe);
            constexpr WPARAM kKeys[] = {VK_TAB, VK_SPACE, 'A', VK_LEFT};
            m->wParam = rng_.Pick(kKeys);
            // One event in ten carries no message at all.
            c.As<TW_EVENT>()->pEvent = rng_.Chance(90) ? m : nullptr;
            c.what = "message " + Hex(m->message);
            break;
        }
        case DAT_IDENTITY:
            if (c.msg == MSG_OPENDS && rng_.Chance(85)) {
                auto* id = c.As<TW_IDENTITY>();
                *id = bench::HostIdentity(1 + rng_.Below(1000), "Sequence Source");
                if (rng_.Chance(20)) std::memset(id->ProductName, 'X', sizeof id->ProductName);  // unterminated
                c.what = "identity " + std::to_string(id->Id);
            } else {
                c.what = "random identity";
            }
            break;
        case DAT_SETUPFILEXFER:
            if (c.msg == MSG_SET && rng_.Chance(85)) {
                auto* s = c.As<TW_SETUPFILEXFER>();
                const char* name = rng_.Pick(kOutputs);
                std::memset(s->FileName, 0, sizeof s->FileName);
                std::snprintf(s->FileName, sizeof s->FileName, "%s", name);
                s->Format = rng_.Chance(80) ? static_cast<TW_UINT16>(rng_.Pick({TWFF_TIFF, TWFF_BMP})) : static_cast<TW_UINT16>(rng_.U32());
                c.what = std::string(name) + " format " + std::to_string(s->Format);
            }
            break;
        case DAT_USERINTERFACE: {
            auto* ui = c.As<TW_USERINTERFACE>();
            // ShowUI is 0 in 90 percent of the calls, 1 in 6 and a random value in 4.
            ui->ShowUI = static_cast<TW_BOOL>(rng_.Chance(90) ? 0 : rng_.Chance(60) ? 1 : rng_.U32());
            // When it is not null the parent keeps its random bytes, so it will hardly ever be a
            // real window handle.
            ui->hParent = rng_.Chance(50) ? nullptr : ui->hParent;
            c.what = "ShowUI " + std::to_string(ui->ShowUI);
            break;
        }
        case DAT_IMAGELAYOUT:
            if (c.msg == MSG_SET) {
                auto* l = c.As<TW_IMAGELAYOUT>();
                l->Frame = RandomFrame(rng_);
                // For the log only: 3.125 becomes "3.125000" and is cut to "3.12500".
                const auto fx = [](TW_FIX32 f) { return std::to_string(f.Whole + f.Frac / 65536.0).substr(0, 7); };
                c.what = "frame " + fx(l->Frame.Left) + "," + fx(l->Frame.Top) + "," + fx(l->Frame.Right) + "," +
                         fx(l->Frame.Bottom);
            }
            break;
        case DAT_IMAGEMEMXFER: FillMemoryTransfer(c); break;
        default: break;
    }
}

// Draws an operation with weights that depend on the current state, so that sequences get through
// open, enable and transfer often enough. A weight of 0 rules an operation out in that state.
void Fuzzer::GenerateSensible(Call& c) {
    struct Choice {
        TW_UINT16 dat, msg;
        uint32_t weight[5];  // in 300, 400, 500, 600, 700
    };
    constexpr Choice kChoices[] = {
        {DAT_IDENTITY, MSG_OPENDS, {30, 1, 0, 0, 0}},
        {DAT_IDENTITY, MSG_CLOSEDS, {1, 2, 4, 2, 2}},
        {DAT_IDENTITY, MSG_GET, {2, 1, 1, 1, 1}},
        {DAT_CAPABILITY, MSG_SET, {3, 30, 2, 2, 1}},
        {DAT_CAPABILITY, MSG_GETCURRENT, {2, 6, 2, 2, 1}},
        {DAT_CAPABILITY, MSG_GET, {1, 3, 1, 1, 1}},
        {DAT_CAPABILITY, MSG_RESET, {0, 2, 0, 1, 0}},
        {DAT_IMAGELAYOUT, MSG_SET, {0, 14, 1, 1, 0}},
        {DAT_IMAGELAYOUT, MSG_GET, {0, 2, 1, 1, 0}},
        {DAT_IMAGELAYOUT, MSG_RESET, {0, 1, 0, 0, 0}},
        {DAT_SETUPFILEXFER, MSG_SET, {0, 4, 1, 2, 0}},
        {DAT_SETUPFILEXFER, MSG_RESET, {0, 1, 0, 0, 0}},
        {DAT_USERINTERFACE, MSG_ENABLEDS, {0, 16, 1, 0, 0}},
        {DAT_USERINTERFACE, MSG_DISABLEDS, {0, 1, 10, 1, 1}},
        {DAT_STATUS, MSG_GET, {1, 2, 1, 1, 1}},
        {DAT_PENDINGXFERS, MSG_GET, {0, 1, 1, 2, 2}},
        {DAT_PENDINGXFERS, MSG_ENDXFER, {0, 0, 1, 3, 6}},
        {DAT_PENDINGXFERS, MSG_RESET, {0, 0, 0, 2, 2}},
        {DAT_IMAGEINFO, MSG_GET, {0, 0, 0, 4, 1}},
        {DAT_IMAGEMEMXFER, MSG_GET, {0, 0, 0, 14, 30}},
        {DAT_IMAGENATIVEXFER, MSG_GET, {0, 0, 0, 6, 1}},
        {DAT_IMAGEFILEXFER, MSG_GET, {0, 0, 0, 4, 1}},
        {DAT_EVENT, MSG_PROCESSEVENT, {1, 1, 2, 1, 1}},
    };
    // State 500 gives 500 / 100 - 3 = column 2. A state outside 300 to 700 uses the first column.
    const uint32_t column = last_.state >= 300 && last_.state <= 700 ? last_.state / 100 - 3 : 0;
    uint32_t total = 0;
    for (const Choice& ch : kChoices) total += ch.weight[column];
    uint32_t at = rng_.Below(total);
    for (const Choice& ch : kChoices) {
        // Walks down the table, taking off each weight until the draw falls inside one. In state
        // 500 a draw of 4 passes OPENDS (weight 0), is reduced to 0 by CLOSEDS (weight 4) and then
        // lands on MSG_GET of DAT_IDENTITY (weight 1).
        if (at < ch.weight[column]) {
            c.dat = ch.dat;
            c.msg = ch.msg;
            break;
        }
        at -= ch.weight[column];
    }
    // TWAIN numbers the image DATs from DAT_IMAGEINFO upwards, above the control ones used here.
    c.dg = c.dat >= DAT_IMAGEINFO ? DG_IMAGE : DG_CONTROL;
}

// With no window shown, 4 percent of the calls are message loops, 56 sensible, 22 from the
// operation table and 18 loosely combined. A visible window raises the loops to 30 percent at the
// cost of the sensible calls.
void Fuzzer::Generate(Call& c) {
    const uint32_t kind = rng_.Below(100);
    if (kind < 4 || (kind < 30 && WindowShown())) {  // the host's own message loop, now and then with a message for the window
        c.hostLoop = true;
        c.msg = MSG_PROCESSEVENT;
        if (rng_.Chance(50)) {
            constexpr UINT kWindowMessages[] = {WM_CLOSE, WM_COMMAND, WM_COMMAND, WM_KEYDOWN};
            c.windowMessage = rng_.Pick(kWindowMessages);
            c.windowParam = c.windowMessage == WM_COMMAND ? rng_.Pick({1001u, 1003u}) : VK_ESCAPE;
        }
        return;
    }
    if (kind < 60) {
        GenerateSensible(c);
    } else if (kind < 82) {  // any operation of the table, whatever the state
        OperationAt(rng_.Below(OperationCount()), c.dg, c.dat, c.msg);
        // A capability entry drawn from the table gets its message drawn anew, so it may differ
        // from the table's.
        if (c.dat == DAT_CAPABILITY) c.msg = rng_.Pick({MSG_GET, MSG_GETCURRENT, MSG_SET, MSG_RESET});
    } else {
        c.dat = rng_.Chance(95) ? rng_.Pick(kDats) : static_cast<TW_UINT16>(rng_.U32());
        c.msg = rng_.Chance(95) ? rng_.Pick(kMessages) : static_cast<TW_UINT16>(rng_.U32());
        c.dg = c.dat >= DAT_IMAGEINFO ? DG_IMAGE : DG_CONTROL;
    }
    // A huge image announced in 600 is not worth scanning here: the host resets it instead.
    const bool transfer = IsTransfer(c.dat);
    // The first factor is widened so that the product is formed in 64 bits: 10,200 x 13,200 pixels
    // at 24 bits are 3,231,360,000 bits, more than a signed 32-bit number holds.
    const uint64_t bits = static_cast<uint64_t>(last_.info.ImageWidth) * last_.info.ImageLength *
                          (last_.info.BitsPerPixel > 0 ? last_.info.BitsPerPixel : 24);
    // 2550 x 3300 pixels at 8 bits are 8,415,000 bytes and pass; at 24 bits they are 25,245,000
    // and the call becomes a reset. A transfer already begun is allowed to go on.
    if (transfer && last_.state == 600 && !image_.active && bits / 8 > kBigImageBytes) {
        c.dg = DG_CONTROL;
        c.dat = DAT_PENDINGXFERS;
        c.msg = MSG_RESET;
    }
    // Comes after the group has been chosen, so it can spoil any of the calls above, including the
    // reset.
    if (rng_.Chance(6)) {
        constexpr TW_UINT32 kGroups[] = {0, DG_CONTROL, DG_IMAGE, 3, 4, 0xFFFF, 0xFFFFFFFF};
        c.dg = rng_.Pick(kGroups);
    }
    // A call from another host than the bound one.
    c.origin = last_.state >= 400 && rng_.Chance(4) ? 1 - bound_ : bound_;
    // In state 300 no host is bound, so either of the two may open the source. The expression 1 -
    // bound_ turns 0 into 1 and 1 into 0.
    if (last_.state == 300 && rng_.Chance(20)) c.origin = 1 - bound_;
    FillData(c);
}

// The host's message loop: every queued message goes through the event test first.
bool Fuzzer::HostLoop(Call& c) {
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FirstVisibleWindow, reinterpret_cast<LPARAM>(&window));
    c.what = window ? "window " + Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))) : "no window";
    if (window && c.windowMessage) {
        c.what += " gets " + Hex(c.windowMessage) + "/" + std::to_string(c.windowParam);
        // Posted rather than sent, so the message takes the same way through the queue and the
        // event test as a real key or click.
        PostMessageW(window, c.windowMessage, c.windowParam, 0);
    }
    MSG m;
    // The limit of 64 ends the loop even when the window keeps producing new messages, such as
    // timers.
    for (int i = 0; i < 64 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        // The marker is not MSG_NULL, so finding MSG_NULL afterwards proves that the source wrote
        // the field.
        TW_EVENT event{&m, 0x5555};
        const TW_UINT16 rc = source_.Call(&Bound(), DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        ++totals_.calls;
        if (event.TWMessage != MSG_NULL) return Fail("the event test left TWMessage " + Hex(event.TWMessage));
        // Only messages the source declines are dispatched here; one it claims has been dealt with
        // and must not be handled twice.
        if (rc == TWRC_NOTDSEVENT) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        } else if (rc != TWRC_DSEVENT) {
            return Fail("the event test answered " + std::to_string(rc));
        }
    }
    return true;
}

// Frees what the host owns after the call: its own blocks, and what the source handed over.
void Fuzzer::Harvest(Call& c) {
    // This refers to the record itself, not a copy, so the lookups below see blocks that have been
    // freed in the meantime.
    const auto& live = LoadedSource::LiveBlocks();
    if (c.shape == DAT_CAPABILITY && c.data) {
        auto* h = static_cast<HGLOBAL>(c.As<TW_CAPABILITY>()->hContainer);
        // A container the host made is freed at the end through own; freeing it here as well would
        // release it twice. Handles that are not in the live record, such as leftover random
        // bytes, are passed over.
        const bool ours = std::find(c.own.begin(), c.own.end(), h) != c.own.end();
        if (h && !ours && live.count(h)) {
            // The text capabilities of the listed hosts carry a block of their own in the item.
            if (GlobalSize(h) >= sizeof(TW_ONEVALUE)) {
                const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(h));
                const auto inner = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(one->Item));
                const bool text = c.cap == CAP_AUTHOR || c.cap == CAP_CAPTION || c.cap == CAP_TIMEDATE;
                GlobalUnlock(h);
                // The item may be an ordinary number, so it is freed only if it is a block known
                // to be live. It was read before the outer block goes, because the item lies
                // inside that block.
                if (text && live.count(inner)) LoadedSource::HostFree(inner);
            }
            LoadedSource::HostFree(h);
        }
    }
    for (HGLOBAL h : c.own) GlobalFree(h);
    c.own.clear();
}

// Adds up the rows of the strips and holds them against the image description taken before the
// first transfer. Answers other than success and done are left to Check.
bool Fuzzer::CheckStrip(const Call& c) {
    const auto* mx = c.As<TW_IMAGEMEMXFER>();
    if (c.rc != TWRC_SUCCESS && c.rc != TWRC_XFERDONE) return true;
    if (!image_.active) return true;  // the answer after the last strip
    // After the last strip, or after a failure that ended the image, the answer is "done" with no rows.
    if (mx->Rows == 0 && mx->BytesWritten == 0 && c.rc == TWRC_XFERDONE &&
        (image_.ended || image_.rows == static_cast<uint32_t>(image_.info.ImageLength))) {
        image_.active = false;
        return true;
    }
    // An ordinary strip shows that an earlier failure had only turned down the buffer, so the
    // image is still running.
    image_.ended = false;
    const uint32_t expectRows = static_cast<uint32_t>(image_.info.ImageLength);
    // With 319 bytes per row and 48 rows, BytesWritten has to be 15,312.
    if (mx->BytesWritten != mx->BytesPerRow * mx->Rows) return Fail("BytesWritten is not BytesPerRow x Rows");
    if (mx->BytesWritten > mx->Memory.Length) return Fail("the strip is larger than the host's buffer");
    // Strips follow each other without gap or overlap: after a first strip of 48 rows the next one
    // has to start at row 48.
    if (mx->YOffset != image_.rows) {
        return Fail("strip YOffset " + std::to_string(mx->YOffset) + " after " + std::to_string(image_.rows) + " rows");
    }
    if (static_cast<int32_t>(mx->Columns) != image_.info.ImageWidth) {
        return Fail("strip Columns " + std::to_string(mx->Columns) + " but ImageWidth " +
                    std::to_string(image_.info.ImageWidth));
    }
    // A host that loops until TWRC_XFERDONE would get nowhere on such an answer.
    if (mx->Rows == 0 && c.rc == TWRC_SUCCESS) return Fail("a strip of no rows that is not the last");
    image_.rows += mx->Rows;
    if (image_.rows > expectRows) return Fail("more rows than ImageLength");
    // The end must fall exactly on ImageLength; for 3300 rows, a done after 3299 fails here and a
    // row too many fails above.
    if (c.rc == TWRC_XFERDONE && image_.rows != expectRows) {
        return Fail("the image ended after " + std::to_string(image_.rows) + " of " + std::to_string(expectRows) +
                    " rows");
    }
    ++totals_.strips;
    return true;
}

// Judges the handle that a native transfer left in the host's 32-bit slot, and frees a bitmap the
// source allocated, whatever the verdict.
bool Fuzzer::CheckBitmap(const Call& c) {
    const auto handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(*c.As<TW_UINT32>()));
    const auto& live = LoadedSource::LiveBlocks();
    // After a failure that left the slot alone it still holds random bytes, which must not be
    // taken for a handle.
    if (c.rc == TWRC_FAILURE && std::memcmp(c.sent.data(), c.data->data(), c.sent.size()) == 0) return true;
    if (handle == nullptr) return c.rc == TWRC_XFERDONE ? Fail("a native transfer done without a bitmap") : true;
    if (!live.count(handle)) return Fail("the native transfer handed over a handle the source did not allocate");
    bool ok = true;
    if (c.rc == TWRC_XFERDONE) {
        const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(handle));
        const SIZE_T size = GlobalSize(handle);
        // Bitmap rows are padded to four bytes: 2550 pixels at 1 bit give 2581 / 32 = 80 words,
        // 320 bytes.
        const uint32_t rowBytes = (static_cast<uint32_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
        // The block must hold header, colour table and rows. With two colours and 3300 rows of 320
        // bytes that is 40 + 8 + 1,056,000 bytes. Requiring biHeight to equal ImageLength also
        // rules out a negative height.
        ok = h->biSize == 40 && h->biWidth == image_.info.ImageWidth && h->biHeight == image_.info.ImageLength &&
             h->biBitCount == image_.info.BitsPerPixel &&
             size >= 40 + 4 * h->biClrUsed + static_cast<SIZE_T>(rowBytes) * h->biHeight;
        GlobalUnlock(handle);
    }
    LoadedSource::HostFree(handle);
    return ok ? true : Fail("the bitmap does not match the image information");
}

bool Fuzzer::CheckOutputFile(const Call& c) {
    if (c.outputName.empty()) return true;
    const bool exists = GetFileAttributesA(c.outputName.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Removed whatever the outcome, so the file cannot be mistaken for the output of a later
    // transfer.
    DeleteFileA(c.outputName.c_str());
    if (c.rc == TWRC_XFERDONE && !exists) return Fail("a file transfer done without its file " + c.outputName);
    if (c.rc != TWRC_XFERDONE && exists && image_.active) return Fail("a failed file transfer left " + c.outputName);
    return true;
}

bool Fuzzer::Run(Call& c) {
    if (c.hostLoop) return HostLoop(c);
    // Asks the source itself for the file name, because the name may come from its defaults and
    // not from a set-up call made here. The name is used only if it has a terminator, since it is
    // treated as a string from here on.
    if (c.dat == DAT_IMAGEFILEXFER && last_.state == 600) {
        TW_SETUPFILEXFER s{};
        if (source_.Call(&Bound(), DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &s) == TWRC_SUCCESS &&
            std::memchr(s.FileName, 0, sizeof s.FileName)) {
            c.outputName = s.FileName;
            // An older file of this name would make a transfer that wrote nothing look complete.
            DeleteFileA(s.FileName);
        }
    }
    // Now and then the user presses Esc while the transfer runs: the key waits in the queue
    // that the source pumps.
    const bool transfer = IsTransfer(c.dat);
    if (transfer && rng_.Chance(8)) {
        PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        c.what += " (Esc queued)";
    }
    if (c.data) c.sent.assign(c.data->data(), c.data->data() + c.data->size());
    c.rc = source_.Call(&hosts_[c.origin], c.dg, c.dat, c.msg, c.data ? c.data->data() : nullptr);
    ++totals_.calls;
    if (transfer) {  // a key the source did not take is the host's, which drops it
        MSG m;
        // A key left over would otherwise turn up in a later transfer or message loop, far from
        // the step that posted it. Only WM_KEYDOWN is removed; other messages stay for the host's
        // loop.
        while (PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        }
    }
    return true;
}

// One host action from draw to verdict. The order matters: the transfer checks read memory that
// Harvest frees, and Check needs the old and the new observation before last_ is replaced.
bool Fuzzer::Step() {
    Call c;
    Generate(c);
    const Observed before = last_;
    // Remembers how many calls the source had made to the manager, so that the calls made during
    // this step can be told apart below.
    const uint32_t managerBefore = ManagerCallCount();
    const bool transfer = IsTransfer(c.dat);
    // Only a routed transfer by the bound host in state 600 can begin an image. Its description
    // comes from before the call, because the call may move on to the next state.
    const bool wouldStart = transfer && !c.hostLoop && before.state == 600 && c.origin == bound_ &&
                            Routed(c.dg, c.dat, c.msg);
    if (wouldStart && !image_.active) image_ = {true, before.info, 0};
    const std::string head = "#" + std::to_string(totals_.steps) + " [" + std::to_string(before.state) + "] " +
                             (c.hostLoop ? std::string("host message loop")
                                         : "origin " + std::to_string(hosts_[c.origin].Id) + " dg " + Hex(c.dg) +
                                               " " + DatName(c.dat) + "(" + Hex(c.dat) + ") msg " + Hex(c.msg));
    // Written before the call so that a crash report can show it; the result is added to the same
    // entry afterwards.
    Note(head);
    ++totals_.steps;
    if (!Run(c)) return false;
    log_.back() += " " + c.what + (c.hostLoop ? "" : " -> rc " + std::to_string(c.rc));
    bool ok = true;
    if (!c.hostLoop && c.data && image_.active && c.origin == bound_) {
        if (c.shape == DAT_IMAGEMEMXFER) ok = CheckStrip(c);
        if (c.shape == DAT_IMAGENATIVEXFER) ok = CheckBitmap(c);
    } else if (!c.hostLoop && c.shape == DAT_IMAGENATIVEXFER && c.data) {
        const auto handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(*c.As<TW_UINT32>()));
        // No image was running, so there must be no bitmap either. The random fill of the slot is
        // not in the live record and passes.
        if (LoadedSource::LiveBlocks().count(handle)) {
            LoadedSource::HostFree(handle);
            ok = Fail("a refused native transfer handed over a bitmap");
        }
    }
    if (ok && !c.hostLoop && c.dat == DAT_IMAGEFILEXFER && c.origin == bound_) ok = CheckOutputFile(c);
    // Runs before a failed check returns, so the memory of this step is released in that case too.
    Harvest(c);
    if (!ok) return false;
    const bool transferCall = transfer && !c.hostLoop && c.origin == bound_ && Routed(c.dg, c.dat, c.msg) &&
                              (before.state == 600 || before.state == 700);
    if (image_.active && transferCall) {
        if (c.rc == TWRC_XFERDONE) ++totals_.images;
        // A failure may have ended the image or only refused the host's buffer: the next strip tells.
        if (c.rc == TWRC_FAILURE || c.rc == TWRC_CANCEL) image_.ended = true;
        // Native and file transfers are a single call, so any answer but success settles the
        // image. A memory transfer may go on after a failure.
        if (c.shape != DAT_IMAGEMEMXFER && c.rc != TWRC_SUCCESS) image_.active = false;
        if (c.rc == TWRC_XFERDONE) image_.active = false;
    }
    bool xferReady = false;
    // MSG_XFERREADY is what lets a source move on to state 600, so Check needs to know whether it
    // was sent during this call.
    for (uint32_t i = managerBefore, n = ManagerCallCount(); i < n; ++i) {
        xferReady = xferReady || ManagerCallMsg(i) == MSG_XFERREADY;
    }
    // An open binds the host that asked; observe through that one.
    const bool open = !c.hostLoop && before.state == 300 && c.dat == DAT_IDENTITY && c.msg == MSG_OPENDS;
    const int asker = open ? c.origin : bound_;
    const Observed after = Observe(source_, scanner_, hosts_[asker]);
    // Works in both directions: a successful open must end in state 400, and a failed one must
    // not.
    if (open && (c.rc == TWRC_SUCCESS) != (after.state == 400)) {
        return Fail("an open answered " + std::to_string(c.rc) + " and left state " + std::to_string(after.state));
    }
    // Rebinding waits until the open has succeeded, so a failed attempt by the other host changes
    // nothing.
    if (open && after.state == 400) bound_ = asker;
    if (!Check(c, before, after, xferReady)) return false;
    // Below 600 no image is pending; a new announcement is a new image.
    if (after.state < 600 || (after.state == 600 && (before.state != 600 || xferReady))) image_.active = false;
    last_ = after;
    if (after.state >= 300 && after.state <= 700) ++totals_.visits[after.state / 100 - 3];
    if (xferReady) ++totals_.planned;
    if (before.state == 300 && after.state == 400) ++totals_.opens;
    if (!c.hostLoop && c.dat == DAT_USERINTERFACE && before.state == 400 && after.state == 500) ++totals_.windows;
    if (after.state == 300 && before.state != 300) ++totals_.closes;
    // Between sessions: now and then another scanner set-up, or a fresh load of the module;
    // after a failed open, often another set-up (a scanner that is never ready stays so).
    bool anew = false;
    // This case starts from state 300 and the one below from a higher state, so a step takes at
    // most one of them.
    if (open && after.state == 300 && rng_.Chance(40)) {
        ConfigureScanner();
        anew = true;
    }
    if (last_.state == 300 && before.state != 300) {
        if (rng_.Chance(30)) {
            ConfigureScanner();
            anew = true;
        }
        if (rng_.Chance(5)) {
            if (!Reload()) return false;
            anew = true;
        }
    }
    // The new set-up or module changes what is observed. Without a fresh observation the next call
    // would be blamed for the difference.
    if (anew) last_ = Observe(source_, scanner_, Bound());
    return true;
}

// Holds the step against the rule tables: first the return code, then the state change, the host's
// data and, for refusals and queries, everything that can be observed. The last part applies only
// when a session closes.
bool Fuzzer::Check(const Call& c, const Observed& before, const Observed& after, bool xferReady) {
    if (!after.inconsistency.empty()) return Fail(after.inconsistency);
    const uint16_t b = before.state, a = after.state;
    const TW_UINT16 rc = c.rc;
    if (c.hostLoop) {
        // A message loop may press buttons and fire timers, so it is measured by the edges of the
        // event operation and has no return code to judge.
        if (!EdgeAllowed(DAT_EVENT, MSG_PROCESSEVENT, b, a, xferReady)) {
            return Fail("the host's message loop moved the state " + std::to_string(b) + " -> " + std::to_string(a));
        }
        return true;
    }
    // Below state 400 no host is bound, so a call from either host counts as the bound one's.
    const bool foreign = b >= 400 && c.origin != bound_;
    const bool routed = Routed(c.dg, c.dat, c.msg);
    const bool stateRefusal = routed && StateRuled(c.dat, c.msg) && !LegalIn(c.dat, c.msg, b);
    // These operations must leave everything as it was when they fail. A failed DAT_PENDINGXFERS
    // counts only without a feeder, and a failed memory transfer only if the state stayed at 600.
    const bool settingRefusal = rc == TWRC_FAILURE &&
                                (c.dat == DAT_CAPABILITY || c.dat == DAT_IMAGELAYOUT || c.dat == DAT_SETUPFILEXFER ||
                                 c.dat == DAT_STATUS || c.dat == DAT_SETUPMEMXFER || c.dat == DAT_XFERGROUP ||
                                 c.dat == DAT_IMAGEINFO || (c.dat == DAT_PENDINGXFERS && !feeder_) ||
                                 (c.dat == DAT_IMAGEMEMXFER && b == 600 && a == 600));
    const bool pure = routed && PureQuery(c.dat, c.msg, c.cap);
    const bool refused = foreign || !routed || stateRefusal || settingRefusal;
    if (refused) ++totals_.refusals;

    // Return codes: what each kind of operation may answer.
    const bool transfer = IsTransfer(c.dat);
    if (c.msg == MSG_PROCESSEVENT) {
        if (rc != TWRC_DSEVENT && rc != TWRC_NOTDSEVENT) return Fail("the event test answered " + std::to_string(rc));
        if (c.data && c.As<TW_EVENT>()->TWMessage != MSG_NULL && !foreign) return Fail("TWMessage not MSG_NULL");
    } else if (rc == TWRC_DSEVENT || rc == TWRC_NOTDSEVENT || rc > TWRC_XFERDONE) {
        return Fail("return code " + std::to_string(rc) + " outside the event test");
    } else if ((rc == TWRC_XFERDONE || rc == TWRC_CANCEL) && (!transfer || refused)) {
        return Fail("return code " + std::to_string(rc) + " from an operation that transferred nothing");
    }
    // Another host's event is never the source's; its other calls fail.
    const TW_UINT16 refusalCode = foreign && c.msg == MSG_PROCESSEVENT ? TWRC_NOTDSEVENT : TWRC_FAILURE;
    // Setting refusals are left out because they are defined by the failure code and would pass
    // this test by definition.
    if ((foreign || !routed || stateRefusal) && rc != refusalCode) {
        return Fail(std::string(foreign ? "a call of another host" : !routed ? "an unrouted triplet" : "a call out of its state") +
                    " answered " + std::to_string(rc));
    }
    // A failure leaves a condition code for the host to read (where it can read one).
    if (rc == TWRC_FAILURE && !foreign && a >= 400 && after.condition == TWCC_SUCCESS) {
        return Fail("a failure without a condition code");
    }
    // The state moves along the table's edges only.
    if (!EdgeAllowed(c.dat, c.msg, b, a, xferReady && !refused)) {
        return Fail("state " + std::to_string(b) + " -> " + std::to_string(a) + (xferReady ? " (after MSG_XFERREADY)" : "") +
                    " is no edge of this operation");
    }
    // The event test is exempt because it writes TWMessage even when it declines the event.
    if ((foreign || !routed || stateRefusal) && c.data && c.msg != MSG_PROCESSEVENT &&
        std::memcmp(c.sent.data(), c.data->data(), c.sent.size()) != 0) {
        return Fail("a refused call wrote into the host's data");
    }
    // A refusal, or a query that succeeded, must leave no trace: no scan announced and no
    // difference between the two observations.
    if (refused || (pure && rc != TWRC_FAILURE)) {
        if (xferReady) return Fail("a refused call or a query planned a scan");
        const std::string d = Differences(before, after);
        if (!d.empty()) return Fail(std::string(refused ? "a refused call" : "a query") + " changed: " + d);
    }
    // Closing releases what the session held: no more global blocks than after the first close.
    if (a == 300 && b != 300) {
        // SIZE_MAX means that no session has closed since the module was loaded. If the first
        // close leaves 3 blocks, a later close with 4 fails and one with 2 passes.
        if (blocksAtFirstClose_ == SIZE_MAX) blocksAtFirstClose_ = after.liveBlocks;
        if (TemporaryFiles() > temporaryFiles_) return Fail("a temporary file of the source is left after the close");
        if (WindowShown()) return Fail("a window of the source is still shown after the close");
        if (after.liveBlocks > blocksAtFirstClose_) {
            return Fail("the source holds " + std::to_string(after.liveBlocks) + " global blocks after a close, " +
                        std::to_string(blocksAtFirstClose_) + " after the first");
        }
    }
    return true;
}

// Steps down from whatever state the last step left: from 700 it resets the transfers, disables
// the source and closes it, from 400 it only closes. Only the answer to the close is checked,
// since the final state shows whether the earlier calls worked.
bool Fuzzer::Finish() {
    Note("finish: close the session");
    bench::SetProfile(L"ORBALUXINFO", L"DRIVER", nullptr);
    TW_USERINTERFACE ui{0, 0, nullptr};
    if (last_.state >= 600) source_.Call(&Bound(), DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &ui);
    if (last_.state >= 500) source_.Call(&Bound(), DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    if (last_.state >= 400 && source_.Call(&Bound(), DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr) != TWRC_SUCCESS) {
        return Fail("the session does not close");
    }
    // Empties the queue so that no message of this run reaches whatever uses the thread next.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    last_ = Observe(source_, scanner_, Bound());
    if (last_.state != 300) return Fail("state " + std::to_string(last_.state) + " after the close");
    bound_ = 0;
    return true;
}

}  // namespace seq
