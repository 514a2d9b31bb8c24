// The profile through the real WIN.INI: what SaveProfileSettings leaves in the file, what
// ReadProfileSettings makes of missing, written and hostile values, and the language key.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "shared/profile.h"
#include "shared/scan_settings.h"
#include "shared/session.h"
#include "shared/string_ids.h"
#include "shared/strings.h"
#include "support/bench.h"

namespace {

// RawSection is given the same name as a narrow string, so the two spellings have to be changed
// together.
constexpr wchar_t kModelSection[] = L"ProfileBench";
constexpr wchar_t kSibling[] = L"TVRINFO_SP";

std::wstring WinIniPath() { return bench::WindowsDir() + L"\\win.ini"; }

// The lines of one section exactly as they stand in the file, "key=value" with nothing
// trimmed, in file order.
std::vector<std::pair<std::string, std::string>> RawSection(const std::string& section) {
    WriteProfileStringW(nullptr, nullptr, nullptr);  // the system writes out what it caches
    // Opened in binary so that blanks and line ends arrive untouched; the carriage return is then
    // taken off by hand.
    std::ifstream in(std::filesystem::path(WinIniPath()), std::ios::binary);
    std::vector<std::pair<std::string, std::string>> entries;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // A header switches the flag on or off, so a section ends where the next one begins.
            // The name has to match in case too, and an empty name looks for "[]".
            inside = line == "[" + section + "]";
            continue;
        }
        // The first equals sign splits the line and later ones stay in the value; lines without
        // one are passed over.
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos) entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

// The profile keeps no blanks at the end of a value, so the last field of a "%-4d" or
// "%-5d" list stands shortened in the file; the blanks between fields stay.
std::string StoredForm(std::string written) {
    while (!written.empty() && written.back() == ' ') written.pop_back();
    // For example "12  34  300 500 " becomes "12  34  300 500": the double blanks inside stay, the
    // last one goes.
    return written;
}

// The edges come in the order left, top, right, bottom, as an array that gtest can compare and
// print.
std::array<uint16_t, 4> Frame() {
    const SettingsFrame f = GetSettingsFrame();
    return {f.left, f.top, f.right, f.bottom};
}

class ProfileFile : public ::testing::Test {
protected:
    // The old values are fetched before anything is changed, because TearDown puts them back.
    // PLC01 then names the section that SaveProfileSettings writes to, so the tests work in one of
    // their own.
    void SetUp() override {
        bench::AttachFreshModule();
        saved_language_ = bench::GetProfile(kInfoSection, L"LANGUAGE");
        saved_model_ = bench::GetProfile(kInfoSection, L"PLC01");
        bench::SetProfile(kInfoSection, L"PLC01", kModelSection);
        // A null key deletes the whole section, so nothing from an earlier test or a broken run is
        // read.
        WriteProfileStringW(kModelSection, nullptr, nullptr);
        ApplySettingsStartValues();
        // Without these units the feeder source in the hostile values has to fall back to 0.
        g_settings.feederPresent = 0;
        g_settings.transparencyUnitPresent = 0;
    }
    void TearDown() override {
        WriteProfileStringW(kModelSection, nullptr, nullptr);
        Restore(L"LANGUAGE", saved_language_);
        Restore(L"PLC01", saved_model_);
        bench::SetProfile(kSibling, L"LANGUAGE", nullptr);
        // Read last, after the LANGUAGE key is back, so that the language in memory agrees with
        // the file again.
        ReadLanguage();
    }
    // An empty saved value is taken as a key that was not there, so it is removed and not written
    // back empty.
    static void Restore(const wchar_t* key, const std::wstring& value) {
        bench::SetProfile(kInfoSection, key, value.empty() ? nullptr : value.c_str());
    }
    static void Write(const wchar_t* key, const wchar_t* value) { bench::SetProfile(kModelSection, key, value); }
    // Reading is given the section directly, while saving finds it through PLC01; both have to
    // lead to the same one.
    static void Read() { ReadProfileSettings(kModelSection); }

    std::wstring saved_language_;
    std::wstring saved_model_;
};

TEST_F(ProfileFile, SavingCopiesTheLanguageToTheSiblingAndLeavesItsOwnKey) {
    struct Case {
        const wchar_t* stored;  // "LANGUAGE" of "ORBALUXINFO"
        uint16_t base;
        const wchar_t* sibling;  // what "TVRINFO_SP" receives
    };
    // Each known name has a base 1000 above the one before. The match is exact: "german" in small
    // letters counts as unknown, gives base 0 and is passed on as "English".
    const Case cases[] = {
        {L"English", 0, L"English"},    {L"German", 1000, L"German"},   {L"French", 2000, L"French"},
        {L"Italian", 3000, L"Italian"}, {L"Spanish", 4000, L"Spanish"}, {L"Dutch", 5000, L"Dutch"},
        {L"Chinese", 6000, L"Chinese"}, {L"Klingon", 0, L"English"},    {L"german", 0, L"English"},
        {L"", 0, L"English"},
    };
    for (const Case& c : cases) {
        bench::SetProfile(kInfoSection, L"LANGUAGE", c.stored);
        // A value that no language produces, so a save that did not write the key would be
        // noticed.
        bench::SetProfile(kSibling, L"LANGUAGE", L"untouched");
        ReadLanguage();
        EXPECT_EQ(g_session.languageBase, c.base) << c.stored;
        SaveProfileSettings({10, 20, 30, 40});
        // "Klingon" and the empty text stay as they were too; the correction to English goes to
        // the sibling alone.
        EXPECT_EQ(bench::GetProfile(kInfoSection, L"LANGUAGE"), c.stored) << "the own key is only read";
        EXPECT_EQ(bench::GetProfile(kSibling, L"LANGUAGE"), c.sibling) << c.stored;
    }
    // The key missing altogether is English too.
    bench::SetProfile(kInfoSection, L"LANGUAGE", L"Dutch");
    // Dutch sets the base to 5000 first. The table ends on base 0, so without this step a
    // ReadLanguage that ignored a missing key would still pass.
    ReadLanguage();
    bench::SetProfile(kInfoSection, L"LANGUAGE", nullptr);
    ReadLanguage();
    EXPECT_EQ(g_session.languageBase, 0);
}

TEST_F(ProfileFile, AnUnknownLanguageShowsEnglishTexts) {
    // Asked for by base 0, so the English text comes whatever language is set at the moment.
    const std::wstring english = LoadTextIn(0, str::kScannerNotReady);
    // The text is pinned down first; otherwise two failed loads could be equal to each other and
    // pass below.
    ASSERT_EQ(english, L"Flatbed Scanner not ready.");
    bench::SetProfile(kInfoSection, L"LANGUAGE", L"German");
    ReadLanguage();
    EXPECT_NE(LoadText(str::kScannerNotReady), english) << "a known language has its own text";
    bench::SetProfile(kInfoSection, L"LANGUAGE", L"Esperanto");
    ReadLanguage();
    EXPECT_EQ(LoadText(str::kScannerNotReady), english);
}

TEST_F(ProfileFile, WrittenFormsStandInTheFileExactlyAndInOrder) {
    // Each tone holds brightness, contrast and gamma in that order, but the file keeps one list
    // per property, red, green, blue, master. The brightness line thus collects the first numbers:
    // -100, 5, 0, 127.
    auto& tone = g_settings.toneBlock.tone;
    tone[kToneRed] = {-100, 7, 12, 0};
    tone[kToneGreen] = {5, -127, 15, 0};
    tone[kToneBlue] = {0, 0, 20, 0};
    tone[kToneMaster] = {127, 55, 10, 0};
    g_settings.toneBlock.enhMode = 3;
    g_settings.scanMode = kModeGrey;
    g_settings.dpiScale = 2;
    g_settings.unitFlag = 2;
    g_settings.autoExposure = 1;
    g_settings.deMoire = 0;
    g_settings.ocrMode = 1;
    g_settings.outputMode = 4;
    g_settings.filterMode = 5;
    g_settings.slideKit = 1;
    SetScanRes(600);
    SetScanSource(1);
    SetVelocity(2);
    SaveProfileSettings({12, 34, 300, 500});

    // The frame pads its fields to four characters and the tone lists to five, so "-100 " keeps
    // one blank and "5    " four. PrescanMode is not set above; its 1 comes from the start values.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Frame", "12  34  300 500 "},
        {"Brightness", "-100 5    0    127  "},
        {"Gamma", "12   15   20   10   "},
        {"EnhMode", "3    "},
        {"Contrast", "7    -127 0    55   "},
        {"ScanMode", "1013"},
        {"ScanRes", "600"},
        {"DpiScale", "2"},
        {"Velocity", "2"},
        {"PrescanMode", "1"},
        {"UnitFlag", "2"},
        {"AutoExposure", "1"},
        {"DeMoire", "0"},
        {"OCRMode", "1"},
        {"OutputMode", "4"},
        {"FilterMode", "5"},
        {"ScanSource", "1"},
        {"SlideKit", "1"},
    };
    const auto raw = RawSection("ProfileBench");
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(raw.size(), expected.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(raw[i].first, expected[i].first) << "key " << i;
        EXPECT_EQ(raw[i].second, StoredForm(expected[i].second)) << expected[i].first;
    }

    // And what was written reads back as it was.
    const ScanSettings written = g_settings;
    ApplySettingsStartValues();
    Read();
    EXPECT_EQ(Frame(), (std::array<uint16_t, 4>{12, 34, 300, 500}));
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(g_settings.toneBlock.tone[t].brightness, written.toneBlock.tone[t].brightness) << t;
        EXPECT_EQ(g_settings.toneBlock.tone[t].contrast, written.toneBlock.tone[t].contrast) << t;
        EXPECT_EQ(g_settings.toneBlock.tone[t].gamma, written.toneBlock.tone[t].gamma) << t;
    }
    EXPECT_EQ(g_settings.toneBlock.enhMode, 3);
    EXPECT_EQ(g_settings.scanMode, kModeGrey);
    EXPECT_EQ(GetScanRes(), 600);
    EXPECT_EQ(GetScanSource(), 1);
    EXPECT_EQ(GetVelocity(), 2);
    EXPECT_EQ(g_settings.filterMode, 5);
    EXPECT_EQ(g_settings.outputMode, 4);
}

TEST_F(ProfileFile, AnEmptyModelSectionNameWritesNoSettings) {
    bench::SetProfile(kInfoSection, L"PLC01", L"");
    // Removed first, so that the "English" found below can only come from this save.
    bench::SetProfile(kSibling, L"LANGUAGE", nullptr);
    SaveProfileSettings({1, 2, 3, 4});
    EXPECT_EQ(bench::GetProfile(kSibling, L"LANGUAGE"), L"English") << "the language is written all the same";
    // A save that ignored the empty name would leave its keys under "[]".
    EXPECT_TRUE(RawSection("").empty()) << "nothing under a section without a name";
    // An empty name and a missing key differ: empty means no settings are written, missing falls
    // back to a fixed name.
    bench::SetProfile(kInfoSection, L"PLC01", nullptr);
    EXPECT_EQ(ModelSectionName(), L"Corvane");
}

TEST_F(ProfileFile, AMissingSectionYieldsEveryDefault) {
    // Far from the defaults first, so that each one has to be read to be there.
    g_settings.scanMode = kModeLineArt;
    SetScanRes(75);
    SetSettingsFrame({1, 2, 3, 4});
    SetVelocity(9);
    g_settings.toneBlock.tone[kToneMaster] = {50, 50, 50, 0};
    g_settings.levels[2] = {7, 7, 7, 7};
    g_settings.prescanMode = 0;
    // SetUp has deleted the section, so every key is missing here.
    Read();
    EXPECT_EQ(g_settings.scanMode, kModeColour);
    EXPECT_EQ(GetScanRes(), 400);
    EXPECT_EQ(Frame(), (std::array<uint16_t, 4>{78, 81, 150, 145}));
    EXPECT_EQ(GetVelocity(), 1);
    EXPECT_EQ(g_settings.toneBlock.tone[kToneMaster].brightness, 0);
    // The master gamma starts at 10 but the red one at 12, so one default cannot serve for both.
    EXPECT_EQ(g_settings.toneBlock.tone[kToneMaster].gamma, 10);
    EXPECT_EQ(g_settings.toneBlock.tone[kToneRed].gamma, 12);
    EXPECT_EQ(g_settings.levels[2].shadow, 0u);
    EXPECT_EQ(g_settings.levels[2].midtone, 128u);
    EXPECT_EQ(g_settings.levels[2].hilight, 255u);
    EXPECT_EQ(g_settings.levels[2].ratio, 50);
    EXPECT_EQ(g_settings.prescanMode, 1);
    EXPECT_EQ(GetScanSource(), 0);
}

// "%-4d" leaves no blank after a four-digit coordinate, so the digits stand joined to the
// next field's; the reader takes four characters per field, so only a fifth digit moves
// into the next one.
TEST_F(ProfileFile, AWideFrameCoordinateRunsIntoTheNextField) {
    struct Case {
        SettingsFrame written;
        const char* text;
        std::array<uint16_t, 4> read;
    };
    // The second text is cut into "12  ", "34  ", "2000" and "99  "; 2000 is beyond the bed and
    // becomes 306, while 99 is still read whole. In the third the cut falls inside 12345, giving
    // "1234" and "599 ", which are limited to 306 and 504.
    const Case cases[] = {
        {{1000, 81, 150, 145}, "100081  150 145 ", {150, 81, 306, 145}},   // 1000 is off the bed: 306, then in order
        {{12, 34, 2000, 99}, "12  34  200099  ", {12, 34, 306, 99}},
        {{12, 34, 12345, 99}, "12  34  1234599  ", {12, 34, 306, 504}},  // "5" joins the bottom: 599
    };
    for (const Case& c : cases) {
        SaveProfileSettings(c.written);
        const auto raw = RawSection("ProfileBench");
        // Fatal, since the next lines take the first entry; the frame is the first key a save
        // writes.
        ASSERT_FALSE(raw.empty());
        EXPECT_EQ(raw[0].first, "Frame");
        EXPECT_EQ(raw[0].second, StoredForm(c.text));
        Read();
        EXPECT_EQ(Frame(), c.read) << c.text;
    }
}

TEST_F(ProfileFile, HostileValuesReadAsValuesTheSystemCanUse) {
    // Without a blank anywhere the field width alone decides where a number ends: ScanRes takes
    // 1234, the gamma code count 123.
    const wchar_t* forty = L"1234567890123456789012345678901234567890";
    struct Case {
        const char* name;
        const wchar_t* key;
        const wchar_t* value;
        // A plain function pointer is enough, because the lambdas below capture nothing and read
        // globals.
        int32_t (*field)();
        int32_t expected;
    };
    const auto scanRes = [] { return int32_t{GetScanRes()}; };
    const auto mode = [] { return int32_t{g_settings.scanMode}; };
    const auto redBrightness = [] { return int32_t{g_settings.toneBlock.tone[kToneRed].brightness}; };
    const auto greenGamma = [] { return int32_t{g_settings.toneBlock.tone[kToneGreen].gamma}; };
    const auto velocity = [] { return int32_t{GetVelocity()}; };
    const auto source = [] { return int32_t{GetScanSource()}; };
    const auto enhMode = [] { return int32_t{g_settings.toneBlock.enhMode}; };
    const auto gammaCount = [] { return int32_t{g_settings.gammaCodeCount}; };
    const auto filter = [] { return int32_t{g_settings.filterMode}; };
    // Three outcomes occur. An unusable number takes the setting's default, as 0x12 gives
    // resolution 400; an unknown mode leaves the mode as it was; a usable beginning is kept, as
    // 1234 out of forty digits.
    const Case cases[] = {
        {"negative resolution", L"ScanRes", L"-300", scanRes, 400},
        {"resolution 0", L"ScanRes", L"0", scanRes, 400},
        {"resolution of 40 digits: four characters are read", L"ScanRes", forty, scanRes, 1234},
        {"resolution beyond eight times 1200", L"ScanRes", L"9999", scanRes, 400},
        {"resolution in hex", L"ScanRes", L"0x12", scanRes, 400},
        {"mode 7 leaves the mode", L"ScanMode", L"7", mode, kModeGrey},
        {"mode 1015 leaves the mode", L"ScanMode", L"1015", mode, kModeGrey},
        {"mode of 40 digits", L"ScanMode", forty, mode, kModeGrey},
        {"mode line art", L"ScanMode", L"1011", mode, kModeLineArt},
        {"brightness of 40 digits", L"Brightness", forty, redBrightness, 0},
        {"brightness beyond a byte", L"Brightness", L"300  0    0    0", redBrightness, 0},
        {"brightness -127", L"Brightness", L"-127 0    0    0", redBrightness, -127},
        {"gamma 0 has no curve", L"Gamma", L"12   0    12   10", greenGamma, 12},
        {"negative gamma", L"Gamma", L"12   -5   12   10", greenGamma, 12},
        {"speed beyond a byte", L"Velocity", L"999", velocity, 1},
        {"feeder source without a feeder", L"ScanSource", L"2", source, 0},
        {"unknown source", L"ScanSource", L"7", source, 0},
        {"enhancement of 40 digits", L"EnhMode", forty, enhMode, 1234},
        {"negative gamma code count", L"Gamma Size", L"-1", gammaCount, 0},
        {"gamma code count beyond the list", L"Gamma Size", forty, gammaCount, 123},
        {"filter beyond the nine", L"FilterMode", L"9", filter, 0},
    };
    for (const Case& c : cases) {
        // The section is emptied for each case, so only the key under test is present and the
        // other settings read as defaults.
        WriteProfileStringW(kModelSection, nullptr, nullptr);
        ApplySettingsStartValues();
        // Set after the start values, and grey because a missing mode reads as colour: only so can
        // a mode left alone be told from one reset to its default.
        g_settings.scanMode = kModeGrey;
        Write(c.key, c.value);
        Read();
        EXPECT_EQ(c.field(), c.expected) << c.name;
    }

    struct FrameCase {
        const char* name;
        const wchar_t* value;
        std::array<uint16_t, 4> read;
    };
    // The first text is cut into "9999", " 600", "  10" and "  20". The limits make that 306, 504,
    // 10, 20, and putting the edges in order gives 10, 20, 306, 504. Negative edges are not
    // limited to 0 but replaced one by one by their defaults.
    const FrameCase frames[] = {
        {"beyond the bed", L"9999 600  10  20", {10, 20, 306, 504}},
        {"40 digits", forty, {306, 504, 306, 504}},
        {"negative edges take their defaults", L"-5  -10 100 100", {78, 81, 100, 100}},
        {"edges the wrong way round", L"300 400 10  20  ", {10, 20, 300, 400}},
        {"letters", L"abcdefghijklmnop", {78, 81, 150, 145}},
    };
    for (const FrameCase& c : frames) {
        // The section need not be emptied between these cases, as each one overwrites the same
        // key.
        Write(L"Frame", c.value);
        Read();
        const auto f = Frame();
        EXPECT_EQ(f, c.read) << c.name;
        // These rules hold for any input, whatever the table expects: left not beyond right, top
        // not beyond bottom, and the frame within a bed of 306 by 504.
        EXPECT_LE(f[0], f[2]) << c.name;
        EXPECT_LE(f[1], f[3]) << c.name;
        EXPECT_LE(f[2], 306) << c.name;
        EXPECT_LE(f[3], 504) << c.name;
    }
}

}  // namespace
