/*
 * Judges driver file names by their text alone, without looking at the disk. One test refuses
 * names with path parts, the other compares the last path part with the ASPI library's name.
 */
#include "device/driver_name.h"

namespace {
constexpr std::wstring_view kAspiLibrary = L"TASPI_SP.DLL";

// Folds only a to z, independent of the locale. Only the input is folded, so kAspiLibrary itself
// must stay in upper case.
wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
}  // namespace

bool IsPlainDriverFileName(std::wstring_view name) {
    // Two dots are refused anywhere in the name, so "a..b.dll" fails as well.
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring_view::npos) return false;
    for (const wchar_t c : name) {
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':') return false;
    }
    return true;
}

bool IsAspiLibraryName(std::wstring_view name) {
    const size_t slash = name.find_last_of(L'\\');
    const std::wstring_view file = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
    if (file.size() != kAspiLibrary.size()) return false;
    for (size_t i = 0; i < file.size(); ++i) {
        if (Upper(file[i]) != kAspiLibrary[i]) return false;
    }
    return true;
}
