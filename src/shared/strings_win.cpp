#include <windows.h>

#include "shared/session.h"
#include "shared/strings.h"

std::wstring LoadTextIn(uint16_t languageBase, uint16_t englishId) {
    // With a zero buffer size the call hands out the resource's own text and its length,
    // so no text is ever cut; the resource text has no terminating zero.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(static_cast<HINSTANCE>(g_session.instance),
                                   static_cast<UINT>(languageBase) + englishId, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) return {};
    return std::wstring(text, static_cast<size_t>(length));
}

std::wstring LoadText(uint16_t englishId) { return LoadTextIn(g_session.languageBase, englishId); }

std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), n, nullptr, nullptr);
    return ansi;
}
