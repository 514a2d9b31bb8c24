/*
 * Converts scan settings between their stored profile text and typed values, without reading or
 * writing the profile itself. One table gives the name, width and fallback of each key to read;
 * the texts are gathered in key order, because the width of the gamma codes depends on the count
 * read before them. DecodeSettings then checks each field by itself, so one bad field takes its
 * default and leaves the others alone. EncodeSettings goes the other way and returns key and text
 * pairs. Both also use setters or getters that do not receive the settings record.
 */
#include "shared/profile_fields.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace profile {
namespace {

// Indexed by SettingKey, so the rows must stay in the enum's order. A name may occur twice with
// different widths, as "Gamma" and "OutputMode" do; the key tells them apart, not the name.
constexpr SettingRead kReads[kSettingKeyCount] = {
    {"OutputMode", "0", 3},
    {"Length Unit", "0", 3},
    {"PaperLength", "88", 3},
    {"Frame Unit", "0", 3},
    {"Frame", "  78  81 150 145", 16},
    {"Brightness", "    0    0    0    0", 20},
    {"Gamma", "   12   12   12   10", 20},
    {"EnhMode", "   0", 4},
    {"Contrast", "    0    0    0    0", 20},
    {"ScanRes", "400", 4},
    {"DpiScale", "0", 4},
    {"Velocity", "1", 3},
    {"ScanMode", "1014", 4},
    {"Gamma", "1", 2},
    {"Gamma Size", "0", 3},
    {"Gamma code", "0", 3},
    {"PrescanMode", "0", 1},
    {"UnitFlag", "0", 1},
    {"AutoExposure", "0", 1},
    {"DeMoire", "0", 1},
    {"OCRMode", "0", 1},
    {"OutputMode", "0", 1},
    {"FilterMode", "0", 1},
    {"ScanSource", "0", 1},
    {"SlideKit", "0", 1},
    {"Shadow", "0000000000000", 12},
    {"Hilight", "255255255255", 12},
    {"Midtone", "128128128128", 12},
    {"Ratio", "050050050050", 12},
};

// The position is the language index, and entry 0 also answers for unknown names and indexes.
constexpr const char* kLanguageNames[kLanguageCount] = {"English", "German",  "French", "Italian",
                                                        "Spanish", "Dutch",   "Chinese"};

// The tone lists are stored red, green, blue, master; the record keeps master first.
constexpr int kToneOfPiece[4] = {kToneRed, kToneGreen, kToneBlue, kToneMaster};

// The largest number that fits the three digits of one stored gamma code.
constexpr int16_t kMaxGammaCodeValue = 999;
constexpr uint16_t kMaxScanRes = 9600;  // 1200 dpi interpolated eight times

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number outside low..high is replaced by the fallback, not clamped: a brightness of 200 against
// -127..127 yields the default, not 127. The fallback itself is not checked.
int32_t PieceOr(std::string_view text, size_t offset, size_t width, int32_t fallback, int32_t low, int32_t high,
                bool allowSign = false) {
    const std::optional<int32_t> n = FieldNumber(text, offset, width, allowSign);
    return n && *n >= low && *n <= high ? *n : fallback;
}

// Four tone values of one kind, in the stored order.
template <typename Member>
std::string ToneList(const ScanSettings& s, Member member) {
    std::string out;
    // Five characters leave a blank after values such as -127, which keeps the pieces at the fixed
    // offsets DecodeToneList reads.
    for (int piece = 0; piece < 4; ++piece) out += LeftAligned(s.toneBlock.tone[kToneOfPiece[piece]].*member, 5);
    return out;
}

// Each piece falls back to the piece at the same offset of the default text. The gamma default "
// 12   12   12   10" thus gives 12 to red, green and blue and 10 to master. The bounds must fit
// int8_t because of the cast.
template <typename Member>
void DecodeToneList(std::string_view text, std::string_view fallback, ScanSettings& s, Member member, int32_t low,
                    int32_t high) {
    for (size_t piece = 0; piece < 4; ++piece) {
        const int32_t standard = FieldNumber(fallback, piece * 5, 5, true).value_or(0);
        s.toneBlock.tone[kToneOfPiece[piece]].*member =
            static_cast<int8_t>(PieceOr(text, piece * 5, 5, standard, low, high, true));
    }
}

// The pieces are three digits with nothing between them: "050050050050" is 50 four times. Unlike
// the tone lists, they are stored in the record's own channel order.
template <typename Member>
void DecodeLevelList(std::string_view text, std::string_view fallback, ScanSettings& s, Member member, int32_t high) {
    for (size_t channel = 0; channel < 4; ++channel) {
        const int32_t standard = FieldNumber(fallback, channel * 3, 3).value_or(0);
        auto& field = s.levels[channel].*member;
        field = static_cast<std::remove_reference_t<decltype(field)>>(PieceOr(text, channel * 3, 3, standard, 0, high));
    }
}

}  // namespace

std::string Decimal(long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

// The width is a minimum: a longer number is not cut and would shift every piece after it.
std::string LeftAligned(long value, int width) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%-*ld", width, value);
    return buffer;
}

const SettingRead& SettingReadOf(SettingKey key) { return kReads[key < kSettingKeyCount ? key : 0]; }

// Gamma codes take one table width per code, so the "Gamma Size" text must already be in
// readSoFar; an unreadable or excessive count gives width 0.
size_t ReadWidth(SettingKey key, const ProfileTexts& readSoFar) {
    if (key == kKeyGammaCode) {
        const int32_t count = NumberOr(readSoFar.text[kKeyGammaSize], 0, 0, kMaxGammaCodes);
        return static_cast<size_t>(count) * kReads[kKeyGammaCode].width;
    }
    return SettingReadOf(key).width;
}

std::string DefaultText(SettingKey key, const ProfileTexts& readSoFar) {
    const size_t width = ReadWidth(key, readSoFar);
    if (key == kKeyGammaCode) return std::string(width, '0');
    std::string text = SettingReadOf(key).fallback;
    if (text.size() > width) text.resize(width);
    return text;
}

ProfileTexts DefaultTexts() {
    ProfileTexts texts;
    // Ascending order matters: DefaultText looks up the gamma count in the texts filled so far.
    for (uint8_t k = 0; k < kSettingKeyCount; ++k) {
        const auto key = static_cast<SettingKey>(k);
        texts.text[key] = DefaultText(key, texts);
    }
    return texts;
}

// Parses one fixed-width piece, blank-padded on either side: "  78  81" at offset 4, width 4 is
// 81. An empty optional means missing or malformed, which callers can so tell from a stored 0.
std::optional<int32_t> FieldNumber(std::string_view text, size_t offset, size_t width, bool allowSign) {
    // substr throws when the offset lies past the end, so short texts are caught here; a piece
    // that is merely cut short is still parsed.
    if (offset >= text.size()) return std::nullopt;
    std::string_view piece = text.substr(offset, width);
    while (!piece.empty() && IsBlank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && IsBlank(piece.back())) piece.remove_suffix(1);
    bool negative = false;
    if (allowSign && !piece.empty() && piece.front() == '-') {
        negative = true;
        piece.remove_prefix(1);
    }
    // Tested after the sign is removed, so a lone "-" is no number either.
    if (piece.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char c : piece) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit, so the 64-bit value cannot overflow however long the piece is.
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The whole text must be one unsigned number: "12x" and "-1" both give the fallback.
int32_t NumberOr(std::string_view text, int32_t fallback, int32_t low, int32_t high) {
    const std::optional<int32_t> n = FieldNumber(text, 0, text.size());
    return n && *n >= low && *n <= high ? *n : fallback;
}

void DecodeSettings(const ProfileTexts& t, ScanSettings& s) {
    const auto& text = t.text;
    s.outputMode = static_cast<uint16_t>(NumberOr(text[kKeyOutputMode], 0, 0, 11));

    // Frame in preview pixels, kept on the bed with its edges in order.
    uint16_t edge[4];
    const std::string_view frameDefault = kReads[kKeyFrame].fallback;
    for (size_t i = 0; i < 4; ++i) {
        const int32_t standard = FieldNumber(frameDefault, i * 4, 4).value_or(0);
        const int32_t limit = (i % 2 == 0) ? kBedPreviewWidth : kBedPreviewLength;
        // Two different rules: an unreadable edge takes its default, while a readable one beyond
        // the bed, such as 9999, is pulled back to the bed's limit.
        edge[i] = static_cast<uint16_t>(std::min(PieceOr(text[kKeyFrame], i * 4, 4, standard, 0, 65535), limit));
    }
    // Swapped only after clamping, so a stored left of 150 and right of 78 become 78 and 150.
    if (edge[0] > edge[2]) std::swap(edge[0], edge[2]);
    if (edge[1] > edge[3]) std::swap(edge[1], edge[3]);
    SetSettingsFrame({edge[0], edge[1], edge[2], edge[3]});

    DecodeToneList(text[kKeyBrightness], kReads[kKeyBrightness].fallback, s, &ToneGroup::brightness, -127, 127);
    // Gamma x 10: 0 or below would leave the tone curve without a meaning.
    DecodeToneList(text[kKeyGamma], kReads[kKeyGamma].fallback, s, &ToneGroup::gamma, 1, 127);
    s.toneBlock.enhMode = static_cast<uint16_t>(NumberOr(text[kKeyEnhMode], 0, 0, 9999));
    DecodeToneList(text[kKeyContrast], kReads[kKeyContrast].fallback, s, &ToneGroup::contrast, -127, 127);

    SetScanRes(static_cast<uint16_t>(NumberOr(text[kKeyScanRes], 400, 1, kMaxScanRes)));
    s.dpiScale = static_cast<uint16_t>(NumberOr(text[kKeyDpiScale], 0, 0, 5));
    SetVelocity(static_cast<uint8_t>(NumberOr(text[kKeyVelocity], 1, 0, 255)));
    // The fallback is the mode s already holds, so s must be initialised before decoding.
    s.scanMode = static_cast<uint16_t>(NumberOr(text[kKeyScanMode], s.scanMode, kModeLineArt, kModeColour));

    s.gammaCodeCount = static_cast<uint16_t>(NumberOr(text[kKeyGammaSize], 0, 0, kMaxGammaCodes));
    // The count was limited to kMaxGammaCodes above, which bounds the index. Codes missing from a
    // short text become 0: "012345" with a count of 3 gives 12, 345, 0. Entries past the count
    // keep their old values.
    for (size_t i = 0; i < s.gammaCodeCount; ++i) {
        s.gammaCode[i] = static_cast<uint16_t>(PieceOr(text[kKeyGammaCode], i * 3, 3, 0, 0, kMaxGammaCodeValue));
    }

    s.prescanMode = 1;  // whatever was stored
    s.unitFlag = static_cast<uint32_t>(NumberOr(text[kKeyUnitFlag], 0, 0, 3));
    // Flags are stored as "0" or "1"; any other digit is no setting of ours.
    s.autoExposure = static_cast<uint32_t>(NumberOr(text[kKeyAutoExposure], 0, 0, 1));
    s.deMoire = static_cast<uint32_t>(NumberOr(text[kKeyDeMoire], 0, 0, 1));
    s.ocrMode = static_cast<uint16_t>(NumberOr(text[kKeyOcrMode], 0, 0, 2));
    s.filterMode = static_cast<uint16_t>(NumberOr(text[kKeyFilterMode], 0, 0, 8));

    // The check below relies on the presence flags in s, so they must be set before this call.
    uint8_t source = static_cast<uint8_t>(NumberOr(text[kKeyScanSource], 0, 0, 3));
    // A stored 2 names the feeder only on a scanner without transparency unit; with one it
    // is the negative film the planning wrote there.
    if (source == 2 && !s.transparencyUnitPresent && !s.feederPresent) {
        s.feederSelected = 0;
        source = 0;
    }
    SetScanSource(source);
    s.slideKit = static_cast<uint16_t>(NumberOr(text[kKeySlideKit], 0, 0, 2));

    DecodeLevelList(text[kKeyShadow], kReads[kKeyShadow].fallback, s, &LevelGroup::shadow, 255);
    DecodeLevelList(text[kKeyHilight], kReads[kKeyHilight].fallback, s, &LevelGroup::hilight, 255);
    DecodeLevelList(text[kKeyMidtone], kReads[kKeyMidtone].fallback, s, &LevelGroup::midtone, 255);
    DecodeLevelList(text[kKeyRatio], kReads[kKeyRatio].fallback, s, &LevelGroup::ratio, 999);
}

// The resolution comes from the caller, and velocity and scan source from their getters, not from
// s. Levels and gamma codes are not among the keys returned.
std::vector<WrittenKey> EncodeSettings(const ScanSettings& s, const SettingsFrame& frame, uint16_t scanRes) {
    std::string frameText;
    // Left-aligned here although the default is right-aligned; FieldNumber trims both sides, so
    // "78  " and "  78" read alike.
    for (const uint16_t v : {frame.left, frame.top, frame.right, frame.bottom}) frameText += LeftAligned(v, 4);
    return {
        {"Frame", frameText},
        {"Brightness", ToneList(s, &ToneGroup::brightness)},
        {"Gamma", ToneList(s, &ToneGroup::gamma)},
        {"EnhMode", LeftAligned(s.toneBlock.enhMode, 5)},
        {"Contrast", ToneList(s, &ToneGroup::contrast)},
        {"ScanMode", Decimal(s.scanMode)},
        {"ScanRes", Decimal(scanRes)},
        {"DpiScale", Decimal(s.dpiScale)},
        {"Velocity", Decimal(GetVelocity())},
        {"PrescanMode", Decimal(s.prescanMode)},
        {"UnitFlag", Decimal(static_cast<long>(s.unitFlag))},
        {"AutoExposure", s.autoExposure ? "1" : "0"},
        {"DeMoire", s.deMoire ? "1" : "0"},
        {"OCRMode", Decimal(s.ocrMode)},
        {"OutputMode", Decimal(s.outputMode)},
        {"FilterMode", Decimal(s.filterMode)},
        {"ScanSource", Decimal(GetScanSource())},
        {"SlideKit", Decimal(s.slideKit)},
    };
}

// The match is exact and case-sensitive; an unknown name gives 0, the same as "English".
uint16_t LanguageIndex(std::string_view name) {
    for (uint16_t i = 0; i < kLanguageCount; ++i) {
        if (name == kLanguageNames[i]) return i;
    }
    return 0;
}

const char* LanguageName(uint16_t index) { return kLanguageNames[index < kLanguageCount ? index : 0]; }

uint32_t WarmUpTicksFrom(std::string_view text) {
    if (text.empty() || text.size() > 5) return kDefaultWarmUpMs;
    // NumberOr would accept surrounding blanks; this test makes " 500" take the default, while
    // "00500" is 500.
    if (!std::all_of(text.begin(), text.end(), IsDigit)) return kDefaultWarmUpMs;
    return static_cast<uint32_t>(NumberOr(text, static_cast<int32_t>(kDefaultWarmUpMs), 0, 99999));
}

// Zero, a value above the maximum or unreadable text gives the default, not the nearest limit.
uint32_t AllocMegabytesFrom(std::string_view text) {
    return static_cast<uint32_t>(
        NumberOr(text, static_cast<int32_t>(kDefaultAllocMegabytes), 1, static_cast<int32_t>(kMaxAllocMegabytes)));
}

// On unless the text reads as zero: empty or malformed text counts as 1.
bool AutoAllocFrom(std::string_view text) { return NumberOr(text, 1, 0, std::numeric_limits<int32_t>::max()) != 0; }

}  // namespace profile
