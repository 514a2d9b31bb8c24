// Settings files (".PAR"): a named copy of the scan settings and the frame in private-profile
// (INI) form. A settings file is outside input: any program or person can write one. The reader
// takes each value from its own field only, digits only, clamps numbers to what their setting
// holds and keeps the current setting for a value that is no number or no code of its setting.
// The writer clamps every value so that it fits the field it is read back from.
// Platform-free: the Windows shell reads and writes the bytes and runs the dialogs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/scan_settings.h"

namespace settings_file {

// What a file holds: fields of the settings record and of the set-window block.
struct SettingsSet {
    ScanSettings settings;  // feederPresent and transparencyUnitPresent describe the scanner
    SettingsFrame frame;    // preview pixels
    uint16_t scanRes;
    uint8_t velocity;
    uint8_t scanSource;
};

// Files larger than this are no settings file of ours; the reader refuses them unread.
inline constexpr size_t kMaxFileBytes = 64 * 1024;

// The value of `key` in `section` as the system's profile calls find it: the first section and
// key of that name (neither compared by case), blanks around the value and one pair of
// enclosing quotes removed. Nothing when the key is not there.
std::optional<std::string_view> IniValue(std::string_view file, std::string_view section, std::string_view key);

// Reads the file's keys from `section` into `set`; a key the file lacks takes its default.
void ReadSettingsText(std::string_view file, std::string_view section, SettingsSet& set);

// The visible length the file records: preview-area height against the whole bed's.
struct PreviewLength {
    int32_t areaHeight;
    int32_t fullHeight;
};
// The whole file: the one section and its keys, in the order they are read back.
std::string WriteSettingsText(const SettingsSet& set, std::string_view section, PreviewLength length);

// ---- File names ----

inline constexpr size_t kMaxNameChars = 130;  // what the name box gives
inline constexpr size_t kMaxPathChars = 254;  // a longer path is refused with a beep
inline constexpr std::wstring_view kExtension = L"PAR";
inline constexpr std::wstring_view kPattern = L"*.PAR";

// Directory and name with one backslash between them (none added after a root such as "C:\").
std::wstring BuildFileName(std::wstring_view directory, std::wstring_view name);

enum class NameOutcome : uint8_t {
    kFile,       // `path` is the settings file to read or write
    kListFiles,  // the load dialog lists the directory with `pattern`
    kTooLong,    // answered with a beep
    kRefused,    // silently: a wrong extension, or a name that is no plain file name
};
struct NameResult {
    NameOutcome outcome;
    std::wstring path;
    std::wstring pattern;
};
// The name typed into a dialog's box, in the dialog's directory. The name is a plain file name:
// no path separators, drive or "..", so that the file stays in the directory shown. Without a
// dot it gets ".PAR"; any other extension is refused. Wildcards list the directory when loading
// (an extension with "*" lists every file) and are refused when saving.
NameResult ResolveSettingsName(std::wstring_view directory, std::wstring_view typed, bool loading);

}  // namespace settings_file
