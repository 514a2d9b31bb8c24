// The scanner window's title from the profile's names.
#pragma once
#include <string>
#include <string_view>

// BRAND and a blank (nothing when BRAND is empty or begins with a blank), then a blank, DSNAME,
// a blank and VERSION.
std::wstring ScannerWindowTitle(std::wstring_view brand, std::wstring_view dsName, std::wstring_view version);
