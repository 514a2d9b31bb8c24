// Where the data source and its companion files live: "\TWAIN_32\ORBALUX\" below the Windows
// directory.
#pragma once
#include <string>

// The Windows directory without a closing backslash; empty when it cannot be read.
std::wstring WindowsDirectory();
// The install directory with its closing backslash; empty when the Windows directory cannot
// be read (nothing is then loaded or read from a relative path).
std::wstring InstallDirectory();
