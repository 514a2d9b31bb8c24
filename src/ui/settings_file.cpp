/*
 * Turns settings text in INI form into a SettingsSet and back, and decides what a typed settings
 * name stands for. Reading runs from ReadSettingsText through TextOf and IniValue, which cut a
 * key's text out of the file, to helpers that convert it piece by piece, so a bad piece spoils
 * only its own field. Writing runs the other way: values are clamped, set at fixed widths and
 * joined into one section. Both directions share the piece widths, the tone order and
 * UsableSection, so a change to one of these must suit both. Nothing here opens a file or keeps
 * state between calls.
 */
#include "ui/settings_file.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "shared/profile_fields.h"
#include "ui/resolution_rules.h"

namespace settings_file {
namespace {

using profile::FieldNumber;

// The file lists tone values red, green, blue, all channels; the record keeps all channels first.
constexpr int kToneOfPiece[4] = {kToneRed, kToneGreen, kToneBlue, kToneMaster};
constexpr size_t kPieceWidth = 3;
constexpr size_t kFrameWidth = 4;
constexpr uint16_t kMaxScanRes = 9600;  // the highest interpolated resolution
// Gammas are held times ten, so 16 means 1.6 for a single colour and the 10 below means 1.0 for
// all channels.
constexpr int8_t kGammaChannelStandard = 16;
constexpr int8_t kGammaAllStandard = 10;
constexpr char kDefaultSection[] = "Corvane";

// What the reader takes of one key: the default text and the characters read.
struct KeyRead {
    const char* key;
    // Stands in only when the key is missing. A key that is present but empty yields empty text,
    // and its setting keeps the current value.
    const char* fallback;
    size_t width;
};
// The leading blanks belong to the first four-character field. They survive because a fallback
// does not pass through IniValue, which would trim them and shift the fields.
constexpr KeyRead kFrame{"Frame", "  78  81 150 145", 16};
// ReadTones uses four pieces of three, so only the first 12 of the 16 characters kept here count.
constexpr KeyRead kBrightness{"Brightness", "00000000000000000", 16};
constexpr KeyRead kContrast{"Contrast", "00000000000000000", 16};
// The zeros are not used as gammas: ReadSettingsText replaces anything below 1 with the standard
// values, so a file without this key gets those.
constexpr KeyRead kGamma{"Gamma", "00000000000000000", 16};
constexpr KeyRead kEnhanceMode{"EnhanceMode", "0", 4};
constexpr KeyRead kScanRes{"ScanRes", "300", 4};
constexpr KeyRead kDpiScale{"DpiScale", "1", 4};
constexpr KeyRead kVelocity{"Velocity", "1", 3};
constexpr KeyRead kScanMode{"ScanMode", "1014", 4};
constexpr KeyRead kGammaSize{"Gamma Size", "0", 3};
constexpr KeyRead kUnitFlag{"UnitFlag", "0", 1};
constexpr KeyRead kAutoExposure{"AutoExposure", "0", 1};
constexpr KeyRead kDeMoire{"DeMoire", "0", 1};
constexpr KeyRead kOcrMode{"OCRMode", "0", 1};
// Two characters, so that the monitors 10 and 11 come back as written.
constexpr KeyRead kOutputMode{"OutputMode", "0", 2};
constexpr KeyRead kFilterMode{"FilterMode", "0", 1};
constexpr KeyRead kScanSource{"ScanSource", "0", 1};
constexpr KeyRead kSlideKit{"SlideKit", "0", 1};
constexpr KeyRead kShadow{"Shadow", "0000000000000", 12};
constexpr KeyRead kHilight{"Hilight", "255255255255255", 12};
constexpr KeyRead kMidtone{"Midtone", "128128128128128", 12};
constexpr KeyRead kRatio{"Ratio", "050050050050050", 12};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, so matching keys and sections does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A section name that cannot be written as one: the model's standard name instead.
std::string_view UsableSection(std::string_view section) {
    // A bracket or line break inside the name would break the header line that IniValue has to
    // recognise. Reader and writer both come through here, so an unusable name leads both to the
    // same section.
    const bool usable = !Trimmed(section).empty() && std::none_of(section.begin(), section.end(), [](char c) {
        return c == '[' || c == ']' || c == '\r' || c == '\n' || c == '\0';
    });
    // The result is trimmed because IniValue trims the name in the file but not the one it is
    // given. It is a view into the argument or the constant, so the caller's text must outlive it.
    return usable ? Trimmed(section) : std::string_view(kDefaultSection);
}

// The text of a key as read: the file's value or the default, at most its width.
std::string_view TextOf(std::string_view file, std::string_view section, const KeyRead& read) {
    std::string_view text = IniValue(file, section, read.key).value_or(read.fallback);
    // The cut comes before any conversion, so a ScanRes of "12000" is read as "1200" and not
    // clamped down from 12000.
    return text.substr(0, read.width);
}

// A number of a field clamped to low ... high; `current` when the field holds none.
int32_t Clamped(std::string_view text, size_t offset, size_t width, int32_t low, int32_t high, int32_t current,
                bool allowSign = false) {
    const std::optional<int32_t> n = FieldNumber(text, offset, width, allowSign);
    return n ? std::clamp(*n, low, high) : current;
}

// A whole text clamped in the same way.
template <typename T>
void ReadClamped(std::string_view text, int32_t low, int32_t high, T& field) {
    // The cast is lossless only while low and high fit T, which each caller has to ensure.
    field = static_cast<T>(Clamped(text, 0, text.size(), low, high, static_cast<int32_t>(field)));
}

// A code of a field: the current value unless the field holds one of low ... high.
template <typename T>
void ReadCode(std::string_view text, int32_t low, int32_t high, T& field) {
    // Codes are not clamped as quantities are: pulling an unknown code to the nearest limit would
    // select a different mode, so it is ignored.
    const std::optional<int32_t> n = FieldNumber(text, 0, text.size());
    if (n && *n >= low && *n <= high) field = static_cast<T>(*n);
}

// Spreads four three-character pieces over the tone groups. The second piece, characters 3 to 5,
// goes to kToneGreen. Signs are allowed here, and the callers' limits of -127 and 127 keep the
// cast to int8_t exact.
template <typename Member>
void ReadTones(std::string_view text, ScanSettings& s, Member member, int32_t low, int32_t high) {
    for (size_t piece = 0; piece < 4; ++piece) {
        ToneGroup& group = s.toneBlock.tone[kToneOfPiece[piece]];
        group.*member = static_cast<int8_t>(Clamped(text, piece * kPieceWidth, kPieceWidth, low, high, group.*member, true));
    }
}

// Unlike the tones, the levels use the same channel order in the file and in the record, so no
// mapping is needed.
template <typename Member>
void ReadLevels(std::string_view text, ScanSettings& s, Member member, int32_t high) {
    for (size_t channel = 0; channel < 4; ++channel) {
        auto& field = s.levels[channel].*member;
        // Since field is a reference, decltype names a reference type; it is stripped so that the
        // cast yields a plain value of the member's type.
        field = static_cast<std::remove_reference_t<decltype(field)>>(
            Clamped(text, channel * kPieceWidth, kPieceWidth, 0, high, static_cast<int32_t>(field)));
    }
}

std::string DecimalIn(long value, long low, long high) { return profile::Decimal(std::clamp(value, low, high)); }

// Four values of three characters each; the range keeps every value within its three.
template <typename Get>
std::string Pieces(Get get, long low, long high) {
    std::string out;
    for (size_t piece = 0; piece < 4; ++piece)
        out += profile::LeftAligned(std::clamp<long>(get(piece), low, high), kPieceWidth);
    return out;
}

// The lower limit is -99 because the minus sign takes one of the three characters. A brightness of
// -120 is therefore written as -99; written in full it would push the later pieces out of place.
template <typename Member>
std::string TonePieces(const ScanSettings& s, Member member) {
    return Pieces([&](size_t piece) { return s.toneBlock.tone[kToneOfPiece[piece]].*member; }, -99, 999);
}

template <typename Member>
std::string LevelPieces(const ScanSettings& s, Member member) {
    return Pieces([&](size_t channel) { return static_cast<long>(s.levels[channel].*member); }, 0, 999);
}

bool HasAny(std::wstring_view text, std::wstring_view chars) { return text.find_first_of(chars) != text.npos; }

bool SameExtension(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               const auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
               return up(x) == up(y);
           });
}

}  // namespace

// The returned view points into `file`, or into what it was cut from, so that text must stay alive
// while the value is used.
std::optional<std::string_view> IniValue(std::string_view file, std::string_view section, std::string_view key) {
    // A UTF-8 byte order mark would otherwise hide the '[' of a header on the first line.
    if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
    bool inSection = false;
    while (!file.empty()) {
        const size_t end = file.find_first_of("\r\n");
        std::string_view line = Trimmed(file.substr(0, end));
        // Only one line-end character is dropped. After a CR the LF is left over and gives an
        // empty line, which is skipped, so CR, LF and CRLF files all work.
        file.remove_prefix(end == file.npos ? file.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without its closing bracket matches no section, so the keys below it are
            // passed over.
            inSection = close != line.npos && SameWord(Trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        // The line is split at its first '=', so a value may itself contain that character.
        const size_t equals = line.find('=');
        if (!inSection || equals == line.npos || !SameWord(Trimmed(line.substr(0, equals)), key)) continue;
        std::string_view value = Trimmed(line.substr(equals + 1));
        // The size test keeps a lone quote from counting as both ends, which would make size() - 2
        // wrap around. Blanks inside the quotes are kept, since trimming has already been done.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

// `set` must already hold the current settings and the scanner's feederPresent and
// transparencyUnitPresent: unreadable values leave fields as they are, and the source check relies
// on the two flags.
void ReadSettingsText(std::string_view file, std::string_view sectionName, SettingsSet& set) {
    const std::string_view section = UsableSection(sectionName);
    const auto text = [&](const KeyRead& read) { return TextOf(file, section, read); };
    ScanSettings& s = set.settings;

    // The length and unit keys only describe the frame's bed; the frame itself is all we take.
    const std::string_view frameText = text(kFrame);
    // The edges start from the current frame, so an unreadable one keeps its old position while
    // the others change.
    std::array<uint16_t, 4> edge = {set.frame.left, set.frame.top, set.frame.right, set.frame.bottom};
    for (size_t i = 0; i < 4; ++i) {
        // Even indexes are the left and right edges, limited by the bed's width; odd ones are top
        // and bottom, limited by its length.
        const int32_t limit = (i % 2 == 0) ? profile::kBedPreviewWidth : profile::kBedPreviewLength;
        edge[i] = static_cast<uint16_t>(Clamped(frameText, i * kFrameWidth, kFrameWidth, 0, limit, edge[i]));
    }
    // Keeps left <= right and top <= bottom even for a file with reversed edges: left 150 and
    // right 78 become 78 and 150. It must follow the loop, since a kept edge can also end up on
    // the wrong side of a new one.
    if (edge[0] > edge[2]) std::swap(edge[0], edge[2]);
    if (edge[1] > edge[3]) std::swap(edge[1], edge[3]);
    set.frame = {edge[0], edge[1], edge[2], edge[3]};

    ReadTones(text(kBrightness), s, &ToneGroup::brightness, -127, 127);
    ReadTones(text(kContrast), s, &ToneGroup::contrast, -127, 127);
    // Gamma x 10; none below 0.1, where the curve has no meaning: the standard gammas instead.
    ReadTones(text(kGamma), s, &ToneGroup::gamma, -127, 127);
    // This loop runs over the record's own channel order, not the file's, so the master is
    // recognised by kToneMaster.
    for (int channel = 0; channel < 4; ++channel) {
        int8_t& gamma = s.toneBlock.tone[channel].gamma;
        if (gamma < 1) gamma = channel == kToneMaster ? kGammaAllStandard : kGammaChannelStandard;
    }
    uint16_t enhMode = s.toneBlock.enhMode;  // the block is packed: no reference into it
    ReadClamped(text(kEnhanceMode), 0, 9999, enhMode);
    s.toneBlock.enhMode = enhMode;

    ReadClamped(text(kScanRes), kResolutionMin, kMaxScanRes, set.scanRes);
    ReadCode(text(kDpiScale), 0, 5, s.dpiScale);
    ReadClamped(text(kVelocity), 0, 255, set.velocity);
    ReadCode(text(kScanMode), kModeLineArt, kModeColour, s.scanMode);

    // The user gamma list: a file of ours leaves it empty.
    ReadClamped(text(kGammaSize), 0, kMaxGammaCodes, s.gammaCodeCount);
    // Built here because the width depends on the count just read: two codes take 6 characters, 0
    // to 2 and 3 to 5. The count has to be settled before this line.
    const KeyRead codes{"Gamma code", "", s.gammaCodeCount * kPieceWidth};
    const std::string_view codeText = IniValue(file, section, codes.key).value_or("").substr(0, codes.width);
    for (size_t i = 0; i < s.gammaCodeCount; ++i) {
        // A code that cannot be read becomes 0, not the previous entry, so no remains of an older
        // list mix with the new one.
        s.gammaCode[i] = static_cast<uint16_t>(Clamped(codeText, i * kPieceWidth, kPieceWidth, 0, 999, 0));
    }

    s.prescanMode = 1;  // whatever the file says
    ReadCode(text(kUnitFlag), 0, 3, s.unitFlag);
    ReadCode(text(kAutoExposure), 0, 1, s.autoExposure);
    ReadCode(text(kDeMoire), 0, 1, s.deMoire);
    ReadCode(text(kOcrMode), 0, 2, s.ocrMode);
    ReadCode(text(kOutputMode), 0, 11, s.outputMode);
    ReadCode(text(kFilterMode), 0, 7, s.filterMode);
    ReadCode(text(kScanSource), 0, 3, set.scanSource);
    ReadCode(text(kSlideKit), 0, 2, s.slideKit);
    // A file from a scanner with more parts: a source this one lacks loads as reflective.
    const bool feederSource = set.scanSource == 2 || set.scanSource == 3;
    // Source 1 needs the transparency unit, 2 and 3 need the feeder, and 0 needs neither. The test
    // follows ReadCode and so also covers a source kept from the current settings.
    if ((feederSource && !s.feederPresent) || (set.scanSource == 1 && !s.transparencyUnitPresent)) {
        if (feederSource) s.feederSelected = 0;
        set.scanSource = 0;
    }

    ReadLevels(text(kShadow), s, &LevelGroup::shadow, 255);
    ReadLevels(text(kHilight), s, &LevelGroup::hilight, 255);
    ReadLevels(text(kMidtone), s, &LevelGroup::midtone, 255);
    ReadLevels(text(kRatio), s, &LevelGroup::ratio, 999);
}

std::string WriteSettingsText(const SettingsSet& set, std::string_view sectionName, PreviewLength length) {
    const ScanSettings& s = set.settings;
    // The visible length in eighths of an inch of a 14-inch bed.
    const long eighths = length.fullHeight > 0 && length.areaHeight > 0
                             ? static_cast<long>(static_cast<double>(length.areaHeight) * 14.0 / length.fullHeight * 8.0)
                             : 0;
    // An area of 300 in a full height of 400 gives 300 * 14 / 400 = 10.5 inches, so 84 eighths. A
    // height of zero or less on either side gives 0 and avoids the division.
    const std::string paperLength = DecimalIn(eighths, 0, 999);
    std::string frame;
    for (const uint16_t v : {set.frame.left, set.frame.top, set.frame.right, set.frame.bottom})
        frame += profile::LeftAligned(std::min<long>(v, 999), kFrameWidth);

    // Each numeric limit matches the width its key is read with, such as 9 for one character and
    // 99 for OutputMode's two. "Gamma Size" is not written, so reading the file back takes its
    // default of 0 codes. The lower-case "hilight" is still found because keys match without
    // regard to case.
    const std::pair<const char*, std::string> keys[] = {
        {"Length Unit", "0"},
        {"PaperLength", paperLength},
        {"Frame Unit", paperLength},
        {"Frame", frame},
        {"Brightness", TonePieces(s, &ToneGroup::brightness)},
        {"Contrast", TonePieces(s, &ToneGroup::contrast)},
        {"Gamma", TonePieces(s, &ToneGroup::gamma)},
        {"EnhanceMode", DecimalIn(s.toneBlock.enhMode, 0, 9999)},
        {"ScanMode", DecimalIn(s.scanMode, 0, 9999)},
        {"ScanRes", DecimalIn(set.scanRes, 0, 9999)},
        {"DpiScale", DecimalIn(s.dpiScale, 0, 9999)},
        {"Velocity", DecimalIn(set.velocity, 0, 255)},
        {"PrescanMode", "1"},
        {"UnitFlag", DecimalIn(static_cast<long>(s.unitFlag), 0, 9)},
        {"AutoExposure", s.autoExposure ? "1" : "0"},
        {"DeMoire", s.deMoire ? "1" : "0"},
        {"OCRMode", DecimalIn(s.ocrMode, 0, 9)},
        {"OutputMode", DecimalIn(s.outputMode, 0, 99)},
        {"FilterMode", DecimalIn(s.filterMode, 0, 9)},
        {"ScanSource", DecimalIn(set.scanSource, 0, 9)},
        {"SlideKit", DecimalIn(s.slideKit, 0, 9)},
        {"Shadow", LevelPieces(s, &LevelGroup::shadow)},
        {"hilight", LevelPieces(s, &LevelGroup::hilight)},
        {"Midtone", LevelPieces(s, &LevelGroup::midtone)},
        {"Ratio", LevelPieces(s, &LevelGroup::ratio)},
    };
    std::string out = "[";
    out += UsableSection(sectionName);
    out += "]\r\n";
    for (const auto& [key, value] : keys) {
        out += key;
        out += '=';
        out += value;
        out += "\r\n";
    }
    return out;
}

std::wstring BuildFileName(std::wstring_view directory, std::wstring_view name) {
    std::wstring path(directory);
    // The empty test has to come first, since back() must not be called on an empty string.
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += name;
    return path;
}

NameResult ResolveSettingsName(std::wstring_view directory, std::wstring_view typed, bool loading) {
    std::wstring name(typed.substr(0, kMaxNameChars));
    // A plain file name of the directory shown: nothing that names another place.
    const bool control = std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < L' '; });
    // The wildcards * and ? are missing from this set on purpose: they are dealt with below, where
    // loading and saving differ.
    if (name.empty() || control || HasAny(name, L"\\/:<>\"|") || name.find(L"..") != name.npos) {
        return {NameOutcome::kRefused, {}, {}};
    }
    // Added before the path is built, so the length limit counts it too. It also guarantees that
    // the rfind below finds a dot.
    if (name.find(L'.') == name.npos) name += L"." + std::wstring(kExtension);
    const std::wstring path = BuildFileName(directory, name);
    if (path.size() > kMaxPathChars) return {NameOutcome::kTooLong, {}, {}};

    // The last dot decides, so "a.b.par" has the extension "par" and is accepted.
    const size_t dot = name.rfind(L'.');
    const std::wstring_view extension = std::wstring_view(name).substr(dot + 1);
    if (HasAny(name, L"*?")) {
        if (!loading) return {NameOutcome::kRefused, {}, {}};
        // A typed "*" has become "*.PAR" by now and lists only that extension, while "a*.p*" has a
        // star in its extension and lists everything.
        return {NameOutcome::kListFiles, {}, HasAny(extension, L"*") ? L"*.*" : name};
    }
    // A dot at position 0 means there is only an extension, as in ".PAR", which names no file
    // here. "scan." is refused as well, because its extension is empty.
    if (dot == 0 || !SameExtension(extension, kExtension)) return {NameOutcome::kRefused, {}, {}};
    return {NameOutcome::kFile, path, {}};
}

}  // namespace settings_file
