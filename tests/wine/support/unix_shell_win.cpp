/*
 * RunShell turns a command line into a /bin/sh call that ends by touching a mark file, then gives
 * PumpUntil a check for that file. PumpUntil alternates between the check, the message queue and a
 * short wait. UnixPath supplies the mark's name as the shell sees it.
 */
#include "support/unix_shell.h"

#include <cstdint>

namespace unixshell {

std::string UnixPath(const std::wstring& windowsPath) {
    std::string out;
    // Only a leading "Z:" is skipped: Z:\tmp\a.png becomes /tmp/a.png.
    for (size_t i = windowsPath.rfind(L"Z:", 0) == 0 ? 2 : 0; i < windowsPath.size(); ++i)
        out.push_back(windowsPath[i] == L'\\' ? '/' : static_cast<char>(windowsPath[i]));
    return out;
}

bool PumpUntil(const std::function<bool()>& done, DWORD boundMs, HWND dialog, HANDLE wake) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
        if (GetTickCount() - start > boundMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog != nullptr && IsDialogMessageW(dialog, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A message just dispatched may have fulfilled the condition, so this saves a needless
        // wait.
        if (done()) break;
        // The 20 ms limit makes this a poll, since a condition such as a new file wakes nothing.
        MsgWaitForMultipleObjects(wake ? 1 : 0, wake ? &wake : nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

bool RunShell(const std::string& line, DWORD boundMs, HWND dialog) {
    // The mark lies beside the test program, on Z:, where both sides see it under one name.
    static uint32_t runs = 0;
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    const std::wstring markPath =
        dir + L"shell-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs) + L".done";
    const wchar_t* mark = markPath.c_str();
    // A leftover mark of the same name would end the wait at once.
    DeleteFileW(mark);
    // With ";" the mark is made even when `line` fails, so true means ended, not succeeded.
    const std::string script = line + " ; touch '" + UnixPath(mark) + "'";
    std::wstring command = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to its command line, hence the mutable buffer.
    if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    const bool ended =
        PumpUntil([&] { return GetFileAttributesW(mark) != INVALID_FILE_ATTRIBUTES; }, boundMs, dialog);
    DeleteFileW(mark);
    return ended;
}

}  // namespace unixshell
