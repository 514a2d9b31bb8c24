/*
 * Loads the data source module and points five of its imports at functions that work on the
 * variables here: a clock, a set of global memory handles, and the count, last text and answerer
 * of message boxes. These variables belong to the process and not to a LoadedSource, so they
 * outlive an unload, while the import patches are applied again by each Load. The scanner module
 * reads the same clock through its tick hook, so a sleep in the source also moves the scanner's
 * time.
 */
#include "sequence/loaded_source.h"

#include "support/bench.h"
#include "support/import_patch.h"

namespace seq {
namespace {

uint32_t g_now = 1000;
std::set<HGLOBAL> g_live;
uint32_t g_boxes = 0;
std::wstring g_lastBox;
BoxAnswerer g_answerer;

using GlobalAllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI*)(HGLOBAL);

DWORD WINAPI VirtualTicks() { return g_now; }
// One pause of a wait moves the clock on as far as the system's tick would.
void WINAPI VirtualSleep(DWORD ms) { g_now += ms > 16 ? ms : 16; }
uint32_t __stdcall ScannerTicks() { return g_now; }

HGLOBAL WINAPI TrackedAlloc(UINT flags, SIZE_T bytes) {
    const HGLOBAL h = GlobalAlloc(flags, bytes);
    if (h) g_live.insert(h);
    return h;
}

HGLOBAL WINAPI TrackedFree(HGLOBAL h) {
    const HGLOBAL left = GlobalFree(h);
    // GlobalFree answers null on success, so a block whose release failed stays in the record.
    if (left == nullptr) g_live.erase(h);
    return left;
}

int WINAPI AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT flags) {
    ++g_boxes;
    g_lastBox = text ? text : L"";
    return g_answerer ? g_answerer(flags, g_lastBox) : IDOK;
}

}  // namespace

// When a step after LoadLibraryW fails, module_ stays set, so loaded() is true and Unload or the
// destructor still releases the module.
bool LoadedSource::Load(std::string& why) {
    module_ = LoadLibraryW((bench::InstallDir() + L"ORBALUX.ds").c_str());
    if (module_ == nullptr) {
        why = "ORBALUX.ds is not installed in the prefix";
        return false;
    }
    entry_ = reinterpret_cast<DsEntryFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DS_Entry")));
    struct Import {
        const char* dll;
        const char* function;
        void* replacement;
    };
    const Import imports[] = {
        {"kernel32.dll", "GetTickCount", reinterpret_cast<void*>(VirtualTicks)},
        {"kernel32.dll", "Sleep", reinterpret_cast<void*>(VirtualSleep)},
        {"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(TrackedAlloc)},
        {"kernel32.dll", "GlobalFree", reinterpret_cast<void*>(TrackedFree)},
        {"user32.dll", "MessageBoxW", reinterpret_cast<void*>(AnswerBox)},
    };
    for (const Import& i : imports) {
        if (bench::PatchImport(module_, i.dll, i.function, i.replacement) == nullptr) {
            why = std::string("ORBALUX.ds does not import ") + i.function;
            return false;
        }
    }
    if (entry_ == nullptr) why = "ORBALUX.ds has no DS_Entry";
    return entry_ != nullptr;
}

bool LoadedSource::Unload() {
    if (module_ == nullptr) return true;
    FreeLibrary(module_);
    module_ = nullptr;
    entry_ = nullptr;
    // FreeLibrary drops one reference only, so the lookup by name tells whether another still
    // holds the module.
    return GetModuleHandleW(L"ORBALUX.ds") == nullptr;
}

void LoadedSource::HostFree(HGLOBAL block) {
    if (block == nullptr) return;
    // This GlobalFree is the test's own import and not the patched one, so the record is updated
    // by hand.
    g_live.erase(block);
    GlobalFree(block);
}

const std::set<HGLOBAL>& LoadedSource::LiveBlocks() { return g_live; }
uint32_t LoadedSource::BoxesShown() { return g_boxes; }
const std::wstring& LoadedSource::LastBoxText() { return g_lastBox; }
void LoadedSource::AnswerBoxesWith(BoxAnswerer answerer) { g_answerer = std::move(answerer); }
uint32_t LoadedSource::Now() { return g_now; }

bool Scanner::Load(std::string& why) {
    module_ = LoadLibraryW((bench::InstallDir() + L"ORBALUX.IOB").c_str());
    if (module_ == nullptr || !exports_.Bind(module_)) {
        why = "ORBALUX.IOB (the simulated scanner) is not installed";
        return false;
    }
    exports_.setTickSource(ScannerTicks);
    return true;
}

}  // namespace seq
