// What the data source and the outside About module (About.dll) agree on: the module, its one
// export and the arguments it is given.
#pragma once
#include <cstdint>

namespace about {

inline constexpr wchar_t kModuleFile[] = L"About.dll";
inline constexpr char kExportName[] = "AboutDiag";
// VERSION is handed over cut to this many characters.
inline constexpr uint32_t kVersionChars = 5;

// AboutDiag(owner window, model code, firmware revision (4 characters, terminated), VERSION,
// language index, bed type, ready-test status (-1 when the test failed), second status word),
// standard call; it returns when its modal box is closed.
#ifdef _WIN32
using AboutDiagFn = int32_t(__stdcall*)(void* owner, uint16_t modelCode, const char* firmware, const char* version,
                                        uint16_t language, uint16_t bedType, int32_t status, uint16_t secondWord);
#endif

}  // namespace about
