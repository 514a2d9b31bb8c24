// Unix programs run from a test under Wine (xdotool for real X input, ImageMagick's import for
// screenshots), with the test's windows served meanwhile. A Unix program's process handle says
// nothing under Wine, so the shell marks its end with a file.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace unixshell {

// The Unix path of a path on drive Z: (the root file system under Wine).
std::string UnixPath(const std::wstring& windowsPath);

// Dispatches the thread's messages (through `dialog`'s dialog-message test when given) until
// `done` holds, waking on messages and on `wake`; false after `boundMs` of real time.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 15000, HWND dialog = nullptr,
               HANDLE wake = nullptr);

// Runs `line` through /bin/sh and pumps until it has ended; false when it could not start or
// did not end within `boundMs`.
bool RunShell(const std::string& line, DWORD boundMs = 15000, HWND dialog = nullptr);

}  // namespace unixshell
