// One value of the user's profile (WIN.INI): the reader that every module binding the I/O
// driver needs, the preview module included, apart from the settings and the session.
#pragma once
#include <cstdint>
#include <string>

inline constexpr wchar_t kInfoSection[] = L"ORBALUXINFO";

// A value of a WIN.INI section, at most `maxChars` characters.
std::wstring ReadProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                              uint32_t maxChars = 255);
// A value of "ORBALUXINFO", at most `maxChars` characters.
std::wstring ReadInfoValue(const wchar_t* key, const wchar_t* fallback, uint32_t maxChars = 255);
