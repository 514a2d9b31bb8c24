// Shared fixtures of the Windows test programs: a virtual clock, a message-box recorder,
// the source-manager stand-in's record, and hosts' identities.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/twain.h"
#include "source-manager/dsm_standin.h"

namespace bench {

// Time that advances only when the data source waits on it, by `step` ms a pause. The data
// source reads it in steps of `counterStep` ms, as the system's tick counter steps by about
// 16 ms; Now() is the time itself.
struct VirtualClock {
    static void Install(uint32_t start = 1000, uint32_t step = 1, uint32_t counterStep = 1);
    static uint32_t Now();
    static void Set(uint32_t now);
    static uint32_t pauses;
};

struct BoxRecord {
    HWND owner;
    std::wstring text;
    std::wstring title;
    uint32_t flags;
};

// Records every message box the data source shows and answers it (IDOK unless told).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    const std::vector<BoxRecord>& boxes() const;
    void answerWith(std::vector<int> answers);  // consumed in order, then IDOK
};

// Every test program starts with boxes answered "No" and reported on stderr; a recorder
// takes over while it lives. Call this after a test has bound the system's own box.
void GuardAgainstStrayBoxes();

// The source-manager stand-in loaded into this process.
bool StandInLoaded();
std::vector<DsmCall> DsmCalls();
void ClearDsmCalls();

TW_IDENTITY HostIdentity(uint32_t id, const char* productName, const char* family = "Test Hosts");

// Runs the module's start-up as the system does when it attaches the data source.
void AttachFreshModule();

// The Windows directory, without a closing backslash.
std::wstring WindowsDir();
// Windows directory + "\TWAIN_32\ORBALUX\".
std::wstring InstallDir();
// Writes `bytes` as the whole file `path`; true when all were written.
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);

// Profile (WIN.INI) helpers.
void SetProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value);  // null value deletes
std::wstring GetProfile(const wchar_t* section, const wchar_t* key);

}  // namespace bench
