/*
 * Builds the install path from the Windows directory.
 */
#include <windows.h>

#include "shared/install_dir.h"

std::wstring WindowsDirectory() {
    wchar_t dir[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so it counts as
    // failure.
    return n > 0 && n < MAX_PATH ? std::wstring(dir, n) : std::wstring();
}

std::wstring InstallDirectory() {
    const std::wstring windows = WindowsDirectory();
    return windows.empty() ? windows : windows + L"\\TWAIN_32\\ORBALUX\\";
}
