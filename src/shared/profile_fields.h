// The profile's setting keys and the rules for turning their texts into settings and
// back. Profile texts are outside input: every number is read within its field, digits
// only, and every value outside what the rest of the system handles takes its default.
// Platform-free: the Windows reader fills ProfileTexts, these functions decode them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/scan_settings.h"

namespace profile {

// Keys of the settings, in the order they are read.
enum SettingKey : uint8_t {
    kKeyOutputMode,
    kKeyLengthUnit,
    kKeyPaperLength,
    kKeyFrameUnit,
    kKeyFrame,
    kKeyBrightness,
    kKeyGamma,
    kKeyEnhMode,
    kKeyContrast,
    kKeyScanRes,
    kKeyDpiScale,
    kKeyVelocity,
    kKeyScanMode,
    kKeyGammaAgain,
    kKeyGammaSize,
    kKeyGammaCode,
    kKeyPrescanMode,
    kKeyUnitFlag,
    kKeyAutoExposure,
    kKeyDeMoire,
    kKeyOcrMode,
    kKeyOutputModeAgain,
    kKeyFilterMode,
    kKeyScanSource,
    kKeySlideKit,
    kKeyShadow,
    kKeyHilight,
    kKeyMidtone,
    kKeyRatio,
    kSettingKeyCount
};

struct SettingRead {
    const char* key;
    const char* fallback;  // the default text ("Gamma code": one piece, repeated)
    uint16_t width;        // characters read ("Gamma code": per entry)
};
const SettingRead& SettingReadOf(SettingKey key);

// The texts read for one section, one per key, each at most its read width.
struct ProfileTexts {
    std::array<std::string, kSettingKeyCount> text;
};

// Characters read for a key; the gamma code list's width follows the count read before it.
size_t ReadWidth(SettingKey key, const ProfileTexts& readSoFar);
// The default text of a key, cut to its read width.
std::string DefaultText(SettingKey key, const ProfileTexts& readSoFar);
// All defaults: what a section without keys yields.
ProfileTexts DefaultTexts();

// A decimal number in `text` at [offset, offset + width): blanks before and after, digits
// between (an optional leading '-' when `allowSign`). Empty, other characters or more
// digits than an int32 holds give nothing.
std::optional<int32_t> FieldNumber(std::string_view text, size_t offset, size_t width, bool allowSign = false);
// The number of a whole text, or `fallback` when it is none or outside low ... high.
int32_t NumberOr(std::string_view text, int32_t fallback, int32_t low, int32_t high);
// Decimal text of `value`; the same left-aligned in a field of `width` characters.
std::string Decimal(long value);
std::string LeftAligned(long value, int width);

// What the profile's texts put into the settings record and the set-window block.
// `transparencyUnitPresent` and `feederPresent` come from the last identification.
void DecodeSettings(const ProfileTexts& texts, ScanSettings& settings);

// The keys SaveProfileSettings writes, in order, with their texts.
using WrittenKey = std::pair<const char*, std::string>;
std::vector<WrittenKey> EncodeSettings(const ScanSettings& settings, const SettingsFrame& frame, uint16_t scanRes);

// The bed in preview pixels (36 per inch of an 8.5 x 14 inch bed).
inline constexpr uint16_t kBedPreviewWidth = 306;
inline constexpr uint16_t kBedPreviewLength = 504;

// ---- Keys of "ORBALUXINFO" ----

inline constexpr size_t kLanguageCount = 7;
// Language index of a "LANGUAGE" value; 0 (English) for any other value.
uint16_t LanguageIndex(std::string_view name);
const char* LanguageName(uint16_t index);  // English for an index beyond the seven

inline constexpr uint32_t kDefaultWarmUpMs = 1000;
// "WARMUPTICKS": a plain number of 1 to 5 digits, else the default.
uint32_t WarmUpTicksFrom(std::string_view text);
inline constexpr uint32_t kDefaultAllocMegabytes = 2;
inline constexpr uint32_t kMaxAllocMegabytes = 1023;
// "AllocSize": 1 ... 1023 megabytes, else the default.
uint32_t AllocMegabytesFrom(std::string_view text);
// "AutoAlloc": 0 chooses "AllocSize"; any other number, or no number, the automatic size.
bool AutoAllocFrom(std::string_view text);

}  // namespace profile
