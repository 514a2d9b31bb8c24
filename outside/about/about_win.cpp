// The About box of the stand-in: a message box owned by the data source's window that names
// what it was given, so that a test can read the arguments back from it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shared/about_module.h"

namespace {
std::wstring Widen(const char* text) {
    std::wstring out;
    for (; text != nullptr && *text != '\0'; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}
}  // namespace

extern "C" int32_t __stdcall AboutDiag(void* owner, uint16_t modelCode, const char* firmware,
                                                            const char* version, uint16_t language,
                                                            uint16_t bedType, int32_t status,
                                                            uint16_t secondWord) {
    wchar_t numbers[160];
    std::swprintf(numbers, 160, L"model %u, language %u, bed type %u, status %ld, word %u", modelCode, language,
                  bedType, static_cast<long>(status), secondWord);
    const std::wstring text = L"About stand-in 0.1\nversion " + Widen(version) + L", firmware " + Widen(firmware) +
                              L"\n" + numbers;
    MessageBoxW(static_cast<HWND>(owner), text.c_str(), L"About stand-in", MB_OK);
    return 1;
}
