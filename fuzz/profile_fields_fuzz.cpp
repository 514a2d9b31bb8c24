// Any bytes as the profile's setting keys (one line a key, in the order they are read; a line
// of one 0x01 byte is a missing key): every number is read within its field, every setting the
// texts give lies in its range, and what SaveProfileSettings would write, read again, gives the
// same settings. The same bytes go to the number reader (against the standard library's),
// the left-aligned writer and the "ORBALUXINFO" values.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "shared/command_blocks.h"
#include "shared/profile_fields.h"
#include "shared/scan_settings.h"

using namespace profile;

namespace {

using fuzz::Require;

// What the Windows reader hands over: each key's text cut to its read width, the default text
// for a missing key, nothing for a key of width 0.
ProfileTexts ReadTexts(const std::vector<std::string_view>& lines) {
    ProfileTexts texts;
    for (uint8_t k = 0; k < kSettingKeyCount; ++k) {
        const auto key = static_cast<SettingKey>(k);
        const size_t width = ReadWidth(key, texts);
        if (width == 0) continue;
        const bool missing = k >= lines.size() || lines[k] == "\x01";
        const std::string text = missing ? DefaultText(key, texts) : std::string(lines[k]);
        texts.text[key] = text.substr(0, width);
    }
    return texts;
}

ScanSettings Decode(const ProfileTexts& texts, uint8_t parts) {
    ApplySettingsStartValues();
    g_settings.transparencyUnitPresent = parts & 1;
    g_settings.feederPresent = (parts >> 1) & 1;
    g_settings.feederSelected = g_settings.feederPresent && ((parts >> 2) & 1);
    DecodeSettings(texts, g_settings);
    return g_settings;
}

struct BlockSettings {
    SettingsFrame frame;
    uint16_t scanRes;
    uint8_t velocity, source;
};
BlockSettings FromBlock() { return {GetSettingsFrame(), GetScanRes(), GetVelocity(), GetScanSource()}; }

void RequireInRange(const ScanSettings& s, const BlockSettings& b) {
    Require(b.frame.left <= b.frame.right && b.frame.right <= kBedPreviewWidth);
    Require(b.frame.top <= b.frame.bottom && b.frame.bottom <= kBedPreviewLength);
    Require(b.scanRes >= 1 && b.scanRes <= 9600 && b.source <= 3);
    Require(s.outputMode <= 11 && s.toneBlock.enhMode <= 9999 && s.dpiScale <= 5 && s.unitFlag <= 3);
    Require(s.scanMode >= kModeLineArt && s.scanMode <= kModeColour && s.prescanMode == 1);
    Require(s.autoExposure <= 1 && s.deMoire <= 1 && s.ocrMode <= 2 && s.filterMode <= 8 && s.slideKit <= 2);
    Require(s.gammaCodeCount <= kMaxGammaCodes);
    for (size_t i = 0; i < s.gammaCodeCount; ++i) Require(s.gammaCode[i] <= 999);
    // A stored 2 names the feeder only where one may be fitted.
    Require(b.source != 2 || s.transparencyUnitPresent || s.feederPresent);
    for (const ToneGroup& t : s.toneBlock.tone) {
        Require(t.brightness >= -127 && t.contrast >= -127 && t.gamma >= 1);
    }
    for (const LevelGroup& l : s.levels) Require(l.shadow <= 255 && l.midtone <= 255 && l.hilight <= 255 && l.ratio <= 999);
}

bool SameSettings(const ScanSettings& a, const ScanSettings& b) {
    const auto bytes = [](const ScanSettings& s) {
        // Compared field by field: the record has padding.
        std::vector<long> v = {s.scanMode, s.dpiScale, static_cast<long>(s.unitFlag), s.prescanMode, s.slideKit,
                               static_cast<long>(s.feederSelected), s.toneBlock.enhMode, static_cast<long>(s.autoExposure),
                               s.gammaCodeCount, s.outputMode, s.filterMode, static_cast<long>(s.deMoire), s.ocrMode};
        for (const ToneGroup& t : s.toneBlock.tone) v.insert(v.end(), {t.brightness, t.contrast, t.gamma});
        for (const LevelGroup& l : s.levels)
            v.insert(v.end(), {static_cast<long>(l.shadow), static_cast<long>(l.midtone), static_cast<long>(l.hilight), l.ratio});
        for (size_t i = 0; i < s.gammaCodeCount; ++i) v.push_back(s.gammaCode[i]);
        return v;
    };
    return bytes(a) == bytes(b);
}

SettingKey KeyOf(const char* name, bool second) {
    for (uint8_t k = 0; k < kSettingKeyCount; ++k) {
        const auto key = static_cast<SettingKey>(k);
        if (std::strcmp(SettingReadOf(key).key, name) == 0 && !(second && (key == kKeyOutputMode || key == kKeyGamma)))
            return key;
    }
    std::abort();  // a written key the reader does not know
}

void RoundTrip(const ProfileTexts& texts, const ScanSettings& first, const BlockSettings& block, uint8_t parts) {
    ProfileTexts again = texts;  // the keys that are not written keep their texts
    for (const auto& [name, text] : EncodeSettings(first, block.frame, block.scanRes)) {
        const SettingKey key = KeyOf(name, false);
        again.text[key] = text.substr(0, ReadWidth(key, again));
        if (key == kKeyOutputMode) again.text[kKeyOutputModeAgain] = text.substr(0, ReadWidth(kKeyOutputModeAgain, again));
    }
    const ScanSettings second = Decode(again, parts);
    const BlockSettings secondBlock = FromBlock();
    Require(SameSettings(first, second));
    Require(std::memcmp(&secondBlock.frame, &block.frame, sizeof block.frame) == 0);
    Require(secondBlock.scanRes == block.scanRes && secondBlock.velocity == block.velocity &&
            secondBlock.source == block.source);
}

// The number reader against std::from_chars on the same piece.
void Numbers(std::string_view text, size_t offset, size_t width, bool sign) {
    const std::optional<int32_t> n = FieldNumber(text, offset, width, sign);
    std::string_view piece = offset < text.size() ? text.substr(offset, width) : std::string_view{};
    const size_t first = piece.find_first_not_of(' ');
    piece = first == piece.npos ? std::string_view{} : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    const bool digitsOnly = !piece.empty() && (sign || piece[0] != '-') && piece != "-" &&
                            piece.find_first_not_of("0123456789", piece[0] == '-' ? 1 : 0) == piece.npos;
    int64_t value = 0;
    const bool parsed = digitsOnly && std::from_chars(piece.data(), piece.data() + piece.size(), value).ec == std::errc{};
    const bool fits = parsed && value >= -INT32_MAX && value <= INT32_MAX;
    Require(n.has_value() == fits);
    if (n) Require(*n == value);

    // Written left-aligned in its field, a value reads back as itself.
    if (n && *n >= -9999 && *n <= 99999) {
        const std::string field = LeftAligned(*n, 5);
        Require(field.size() == 5 && FieldNumber(field, 0, 5, true) == n);
    }
}

void InfoValues(std::string_view text) {
    const uint32_t warm = WarmUpTicksFrom(text);
    const bool plain = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == text.npos;
    Require(warm == (plain ? static_cast<uint32_t>(std::stoul(std::string(text))) : kDefaultWarmUpMs));
    const uint32_t alloc = AllocMegabytesFrom(text);
    Require(alloc >= 1 && alloc <= kMaxAllocMegabytes);
    const uint16_t language = LanguageIndex(text);
    Require(language < kLanguageCount);
    Require(language == 0 || text == LanguageName(language));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t parts = data[0];
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= all.size();) {
        const size_t end = std::min(all.find('\n', start), all.size());
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }

    const ProfileTexts texts = ReadTexts(lines);
    for (uint8_t k = 0; k < kSettingKeyCount; ++k) {
        const auto key = static_cast<SettingKey>(k);
        Require(texts.text[key].size() <= ReadWidth(key, texts));
    }
    const ScanSettings first = Decode(texts, parts);
    const BlockSettings block = FromBlock();
    RequireInRange(first, block);
    RoundTrip(texts, first, block, parts);

    for (size_t i = 0; i < lines.size() && i < 8; ++i) {
        Numbers(lines[i], (parts >> 3) & 7, (parts & 0x0F) + 1, (parts & 0x80) != 0);
        Numbers(lines[i], 0, lines[i].size(), true);
        InfoValues(lines[i]);
    }
    return 0;
}
