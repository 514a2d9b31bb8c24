// Loading texts of the string table: id = language base + English id (str:: in
// string_ids.h). Texts come back as wide strings so that every language shows on any system.
#pragma once
#include <cstdint>
#include <string>

// The text in the current language (languageBase of the session).
std::wstring LoadText(uint16_t englishId);
// The text in the language of the given base (0 for the English identity texts).
std::wstring LoadTextIn(uint16_t languageBase, uint16_t englishId);

// A wide text in the system's ANSI code page, as identities, capability text blocks and
// file set-ups carry it; empty when it cannot be converted.
std::string ToAnsi(const std::wstring& text);
