/*
 * Reads profile strings through the Windows profile API; the info-section reader only supplies the
 * section name to the general one.
 */
#include <windows.h>

#include <vector>

#include "shared/profile_value.h"

std::wstring ReadProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                              uint32_t maxChars) {
    // The extra element holds the terminator, so maxChars 32 still yields 32 characters.
    std::vector<wchar_t> buffer(size_t{maxChars} + 1, L'\0');
    const DWORD n = GetProfileStringW(section, key, fallback, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n < buffer.size() ? n : maxChars);
}

std::wstring ReadInfoValue(const wchar_t* key, const wchar_t* fallback, uint32_t maxChars) {
    return ReadProfileValue(kInfoSection, key, fallback, maxChars);
}
