// The user's profile (WIN.INI): the data source's section "ORBALUXINFO", the model
// section with the last scan settings, and the sibling driver's "TVRINFO_SP".
#pragma once
#include <cstdint>
#include <string>

#include "shared/profile_value.h"
#include "shared/scan_settings.h"

// "BRAND" and "DSNAME": the maker's and the product's names that the identity and the
// titles of boxes and windows carry.
std::wstring ReadBrand();
std::wstring ReadDsName();

// "LANGUAGE": sets the session's language base (index x 1000).
void ReadLanguage();
uint16_t CurrentLanguageIndex();

// The model section's name ("PLC01", default "Corvane", at most 65 characters).
std::wstring ModelSectionName();

// Loads the scan settings of `section`. A null or empty section name applies the defaults
// (the profile calls would list the section names instead).
void ReadProfileSettings(const wchar_t* section);
void ApplyProfileDefaults();
// Writes the language to "TVRINFO_SP" and the settings with `frame` to the model section.
void SaveProfileSettings(const SettingsFrame& frame);

uint32_t ReadWarmUpTicks();      // "WARMUPTICKS", milliseconds
uint32_t ReadAllocMegabytes();   // "AllocSize"
bool ReadAutoAlloc();            // "AutoAlloc"
void WriteFirmwareRevision(const char* revision);  // "FIRMWAREVER", four characters
