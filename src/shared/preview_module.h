// What the data source and the preview module (prescan.dll) agree on: the module and its one
// export, the bitmap it leaves in the install directory, and the codes it returns.
#pragma once
#include <cstdint>

namespace preview {

inline constexpr wchar_t kModuleFile[] = L"prescan.dll";
inline constexpr char kExportName[] = "PreScan_Image";
inline constexpr wchar_t kBitmapFile[] = L"TVRC0000.BMP";

// PreScan_Image(film kind | negative flag << 16, scan source, language index, unused), standard
// call, four 32-bit arguments; the result is 16 bits.
#ifdef _WIN32
using PreScanImageFn = uint16_t(__stdcall*)(uint32_t film, uint32_t source, uint32_t language, uint32_t unused);
#endif

// Result codes.
inline constexpr uint16_t kWritten = 0;          // the bitmap is written (also after Esc or a read error)
inline constexpr uint16_t kFileError = 5;        // the bitmap file cannot be created or written
inline constexpr uint16_t kNoDiskSpace = 108;    // less free space than the image + 1078 bytes
inline constexpr uint16_t kNoMemory = 109;       // no memory for the image
inline constexpr uint16_t kNotReady = 200;       // no driver, a command up to 5 failed, no lines,
                                                 // or no transfer buffers
inline constexpr uint16_t kCoverOpen = 210;      // the image-status command failed

}  // namespace preview
