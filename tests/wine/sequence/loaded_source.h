// The installed data source loaded as a host loads it (LoadLibrary of ORBALUX.ds, DS_Entry by
// name), with its own import table pointed at the test's world: a virtual tick counter and
// sleep (so its fixed waits pass at once), message boxes answered by the test, and a record of
// the global memory blocks it holds. The simulated scanner is loaded beside it and kept loaded,
// so that its configuration lives across the source's opens and closes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "scanner/sim_exports_win.h"
#include "shared/twain.h"

namespace seq {

using DsEntryFn = TW_UINT16(WINAPI*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

// Chooses the answer of a message box from its MB_ type bits (the test's random choice).
using BoxAnswerer = std::function<int(uint32_t flags, const std::wstring& text)>;

class LoadedSource {
public:
    LoadedSource() = default;
    ~LoadedSource() { Unload(); }
    LoadedSource(const LoadedSource&) = delete;
    LoadedSource& operator=(const LoadedSource&) = delete;

    // Loads ORBALUX.ds from the install directory and patches its imports; false with `why`.
    bool Load(std::string& why);
    // Unloads it; true when the module is really gone from the process afterwards.
    bool Unload();
    bool loaded() const { return module_ != nullptr; }

    TW_UINT16 Call(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) const {
        return entry_(origin, dg, dat, msg, data);
    }

    // Frees a global block that the source handed to the host (an answer container, a bitmap).
    static void HostFree(HGLOBAL block);
    // Global blocks the source allocated and has not freed, those handed to the host and not
    // yet freed by it included.
    static const std::set<HGLOBAL>& LiveBlocks();
    static uint32_t BoxesShown();
    static const std::wstring& LastBoxText();
    static void AnswerBoxesWith(BoxAnswerer answerer);
    static uint32_t Now();  // the virtual tick count

private:
    HMODULE module_ = nullptr;
    DsEntryFn entry_ = nullptr;
};

// The simulated scanner, loaded once for the whole run; its clock is the virtual one.
class Scanner {
public:
    bool Load(std::string& why);
    void Configure(const std::string& ini) const { exports_.configure(ini.c_str()); }
    uint32_t Commands() const { return exports_.logCount(); }
    ~Scanner() {
        if (module_) FreeLibrary(module_);
    }

private:
    HMODULE module_ = nullptr;
    sim::Exports exports_;
};

}  // namespace seq
