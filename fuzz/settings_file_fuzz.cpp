// Any bytes as a settings file: the reader takes every value into its setting's range, and what
// it read, written again, reads back as itself. The same bytes as a name typed into a dialog give
// a file of the dialog's directory with the settings extension, or no file at all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/settings_file.h"

namespace {

using namespace settings_file;

// Aborting ends the process, which libFuzzer reports as a crash together with the input; unlike
// assert, the check stays in builds that define NDEBUG.
void Require(bool promise) {
    if (!promise) std::abort();
}

// Bits 0 to 2 of the flags choose the fitted parts and the feeder selection: 5 gives a selected
// feeder and no transparency unit. The frame, resolution and gamma start at values RequireInRange
// accepts, so a setting the reader leaves alone does not fail there; a gamma of 0 would.
SettingsSet StartSet(uint8_t flags) {
    SettingsSet set{};
    set.settings.scanMode = kModeColour;
    set.settings.feederPresent = flags & 1;
    set.settings.transparencyUnitPresent = (flags >> 1) & 1;
    set.settings.feederSelected = (flags >> 2) & 1;
    set.frame = {78, 81, 150, 145};
    set.scanRes = 300;
    for (auto& t : set.settings.toneBlock.tone) t.gamma = 10;
    return set;
}

void RequireInRange(const SettingsSet& set) {
    const ScanSettings& s = set.settings;
    Require(set.frame.left <= set.frame.right && set.frame.right <= 306);
    Require(set.frame.top <= set.frame.bottom && set.frame.bottom <= 504);
    Require(set.scanRes >= 72 && set.scanRes <= 9600);
    Require(s.scanMode >= kModeLineArt && s.scanMode <= kModeColour);
    Require(s.dpiScale <= 5 && s.unitFlag <= 3 && s.autoExposure <= 1 && s.deMoire <= 1 && s.ocrMode <= 2);
    Require(s.outputMode <= 11 && s.filterMode <= 7 && s.slideKit <= 2 && s.prescanMode == 1);
    Require(set.scanSource <= 3 && s.gammaCodeCount <= kMaxGammaCodes && s.toneBlock.enhMode <= 9999);
    // Source 1 needs the transparency unit, and sources 2 and 3 need the feeder, whatever the file
    // asks for.
    Require(set.scanSource != 1 || s.transparencyUnitPresent);
    Require(set.scanSource < 2 || s.feederPresent);
    for (const ToneGroup& t : s.toneBlock.tone) {
        Require(t.brightness >= -127 && t.contrast >= -127 && t.gamma >= 1);
    }
    for (const LevelGroup& l : s.levels) Require(l.shadow <= 255 && l.midtone <= 255 && l.hilight <= 255 && l.ratio <= 999);
}

// Flattens the settings that must survive writing and rereading into one list, in a fixed order.
// The gamma codes are left out, because the reread must end with none; the fitted parts are inputs
// from StartSet.
std::vector<long> FileFields(const SettingsSet& set) {
    const ScanSettings& s = set.settings;
    std::vector<long> v = {set.frame.left, set.frame.top, set.frame.right, set.frame.bottom, set.scanRes, set.velocity,
                           set.scanSource, s.scanMode, s.dpiScale, s.toneBlock.enhMode, static_cast<long>(s.unitFlag),
                           static_cast<long>(s.autoExposure), static_cast<long>(s.deMoire), s.ocrMode, s.outputMode,
                           s.filterMode, s.slideKit, s.prescanMode};
    for (const ToneGroup& t : s.toneBlock.tone) v.insert(v.end(), {t.brightness, t.contrast, t.gamma});
    for (const LevelGroup& l : s.levels)
        v.insert(v.end(), {static_cast<long>(l.shadow), static_cast<long>(l.midtone), static_cast<long>(l.hilight), l.ratio});
    return v;
}

void Names(const uint8_t* data, size_t size) {
    std::wstring typed;
    // Two bytes make one character, low byte first, so 2E 00 is a dot; an odd last byte is
    // dropped.
    for (size_t i = 0; i + 1 < size && typed.size() < 200; i += 2) typed.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    constexpr std::wstring_view dir = L"C:\\WINDOWS\\TWAIN_32\\ORBALUX";
    for (const bool loading : {true, false}) {
        const NameResult r = ResolveSettingsName(dir, typed, loading);
        if (r.outcome != NameOutcome::kFile) continue;
        Require(r.path.size() <= kMaxPathChars && r.path.compare(0, dir.size(), dir) == 0);
        const std::wstring_view name = std::wstring_view(r.path).substr(dir.size() + 1);
        Require(r.path[dir.size()] == L'\\' && name.find_first_of(L"\\/:*?") == name.npos && name.find(L"..") == name.npos);
        // At least one character must precede the dot and its three-character extension: in a
        // five-character name the dot is at index 1.
        Require(name.size() > 4 && name[name.size() - 4] == L'.');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0 holds the starting flags, so an empty input has to be turned away before it is read;
    // a single byte means an empty file.
    if (size == 0 || size > kMaxFileBytes) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    SettingsSet set = StartSet(data[0]);
    ReadSettingsText(file, "Corvane", set);
    RequireInRange(set);

    const std::string written = WriteSettingsText(set, "Corvane", {static_cast<int32_t>(size), 504});
    // The fitted parts stay the same but the feeder selection starts reversed, so a compared field
    // that still depended on it would differ.
    SettingsSet again = StartSet(static_cast<uint8_t>(data[0] ^ 4));
    // A nonzero count shows that the reread itself clears it.
    again.settings.gammaCodeCount = 7;
    ReadSettingsText(written, "Corvane", again);
    Require(FileFields(again) == FileFields(set));
    Require(again.settings.gammaCodeCount == 0);

    Names(data, size);
    return 0;
}
