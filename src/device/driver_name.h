// Rules for the I/O driver's file name from the profile ("DRIVER"). Platform-free.
#pragma once
#include <string_view>

// The name is outside input naming a module to load from the install directory: only a
// plain file name is accepted (no path separator, no drive, no "..", no control
// characters, not empty).
bool IsPlainDriverFileName(std::wstring_view name);
// The SCSI access library, recognised by the file-name part regardless of case.
bool IsAspiLibraryName(std::wstring_view name);
