/*
 * Checks how a scanner's settings travel to and from an INI-style text file: turning a typed name
 * into a path, reading one section into a SettingsSet, and writing a set back. CurrentSet supplies
 * the state before a read, so a test can tell a value taken from the file from one that was kept
 * or defaulted. Read and File wrap the reader and the section header, and FileFields flattens a
 * set so that two can be compared at once. Two rules run through the reading tests: a missing key
 * takes its default, while a value that cannot be read leaves the current one in place. Values sit
 * in fields of fixed width, which the writer must not exceed.
 */
#include "ui/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace settings_file;

constexpr std::string_view kSection = "Corvane";
constexpr std::wstring_view kDir = L"C:\\WINDOWS\\TWAIN_32\\ORBALUX";

// A set unlike every default, as a window would hold it.
SettingsSet CurrentSet() {
    // Members not assigned below stay zero, among them feederPresent, feederSelected and
    // gammaCodeCount; the source and round-trip tests depend on that.
    SettingsSet set{};
    ScanSettings& s = set.settings;
    s.scanMode = kModeGrey;
    s.dpiScale = 0;
    for (int c = 0; c < 4; ++c) {
        // Brightness runs -4, -1, 2, 5 over the four groups, contrast 7 down to 4 and gamma 20 up
        // to 23. With a different value in each group, a column stored in the wrong group shows
        // up.
        s.toneBlock.tone[c] = ToneGroup{static_cast<int8_t>(c * 3 - 4), static_cast<int8_t>(7 - c), static_cast<int8_t>(20 + c), 0};
        s.levels[c] = LevelGroup{static_cast<uint32_t>(5 + c), static_cast<uint32_t>(120 + c), static_cast<uint32_t>(240 + c),
                                 static_cast<uint16_t>(60 + c)};
    }
    s.toneBlock.enhMode = 2;
    s.unitFlag = 3;
    s.autoExposure = 1;
    s.deMoire = 1;
    s.ocrMode = 2;
    s.outputMode = 11;
    s.filterMode = 5;
    s.slideKit = 2;
    // Needed for scanSource 1 below: without a transparency unit a read turns that source into 0.
    s.transparencyUnitPresent = 1;
    s.prescanMode = 1;
    set.frame = {12, 30, 290, 480};
    set.scanRes = 600;
    set.velocity = 0xB1;
    set.scanSource = 1;
    return set;
}

// Every value a settings file carries, in one list to compare.
std::vector<long> FileFields(const SettingsSet& set) {
    // A setting added to the file has to be added here too, or the round-trip test will not notice
    // its loss. PaperLength is missing because it is computed on writing, and so are the flags
    // that say what the scanner has.
    const ScanSettings& s = set.settings;
    std::vector<long> v = {set.frame.left, set.frame.top, set.frame.right, set.frame.bottom, set.scanRes, set.velocity,
                           set.scanSource, s.scanMode, s.dpiScale, s.toneBlock.enhMode, static_cast<long>(s.unitFlag),
                           static_cast<long>(s.autoExposure), static_cast<long>(s.deMoire), s.ocrMode, s.outputMode,
                           s.filterMode, s.slideKit, s.prescanMode, s.gammaCodeCount};
    for (const ToneGroup& t : s.toneBlock.tone) v.insert(v.end(), {t.brightness, t.contrast, t.gamma});
    for (const LevelGroup& l : s.levels)
        v.insert(v.end(), {static_cast<long>(l.shadow), static_cast<long>(l.midtone), static_cast<long>(l.hilight), l.ratio});
    return v;
}

// The set is passed by value, so the caller's copy stays as it was and can serve for several
// reads.
SettingsSet Read(const std::string& file, SettingsSet set = CurrentSet()) {
    ReadSettingsText(file, kSection, set);
    return set;
}

std::string File(const std::string& keys) { return "[Corvane]\r\n" + keys; }

// A name without an extension gets .PAR; another extension, a bare dot or an empty stem is
// refused. Wildcards list files when loading and are refused when saving. Separators, drive
// letters, double dots and control characters are refused in both cases, so a file cannot land
// outside the dialog's directory. Of a 200-character name 130 characters are kept.
TEST(SettingsFileNames, TypedNamesInTheDialogsDirectory) {
    struct Case {
        std::wstring_view dir;
        std::wstring typed;
        bool loading;
        NameOutcome outcome;
        std::wstring expected;  // path, or the pattern listed
    } cases[] = {
        {kDir, L"SCAN", true, NameOutcome::kFile, L"C:\\WINDOWS\\TWAIN_32\\ORBALUX\\SCAN.PAR"},
        {kDir, L"scan.par", false, NameOutcome::kFile, L"C:\\WINDOWS\\TWAIN_32\\ORBALUX\\scan.par"},
        {L"C:\\", L"SCAN", true, NameOutcome::kFile, L"C:\\SCAN.PAR"},
        {kDir, L"SCAN.TXT", true, NameOutcome::kRefused, L""},
        {kDir, L"SCAN.", false, NameOutcome::kRefused, L""},
        {kDir, L".PAR", false, NameOutcome::kRefused, L""},
        {kDir, L"*", true, NameOutcome::kListFiles, L"*.PAR"},
        {kDir, L"SCAN.*", true, NameOutcome::kListFiles, L"*.*"},
        {kDir, L"S?AN.PAR", true, NameOutcome::kListFiles, L"S?AN.PAR"},
        {kDir, L"*", false, NameOutcome::kRefused, L""},
        {kDir, L"..\\SCAN.PAR", true, NameOutcome::kRefused, L""},
        {kDir, L"..", false, NameOutcome::kRefused, L""},
        {kDir, L"a..PAR", false, NameOutcome::kRefused, L""},
        {kDir, L"sub\\SCAN.PAR", false, NameOutcome::kRefused, L""},
        {kDir, L"sub/SCAN.PAR", false, NameOutcome::kRefused, L""},
        {kDir, L"D:SCAN.PAR", true, NameOutcome::kRefused, L""},
        {kDir, L"C:\\SCAN.PAR", false, NameOutcome::kRefused, L""},
        {kDir, L"", true, NameOutcome::kRefused, L""},
        {kDir, L"A\tB.PAR", false, NameOutcome::kRefused, L""},
        {L"C:\\", std::wstring(200, L'N'), false, NameOutcome::kFile,
         L"C:\\" + std::wstring(130, L'N') + L".PAR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        const NameResult r = ResolveSettingsName(c.dir, c.typed, c.loading);
        EXPECT_EQ(r.outcome, c.outcome);
        // Path and pattern are separate results, and the outcome tells which one counts. For a
        // refused name the path must be empty.
        EXPECT_EQ(r.outcome == NameOutcome::kListFiles ? r.pattern : r.path, c.expected);
    }
    // The directory has 203 characters; the separator and .PAR add 5. A 60-character name
    // therefore makes 268 and is too long, while 46 characters make 254 and fit.
    const std::wstring deep = L"C:\\" + std::wstring(200, L'd');
    EXPECT_EQ(ResolveSettingsName(deep, std::wstring(60, L'n'), true).outcome, NameOutcome::kTooLong);
    EXPECT_EQ(ResolveSettingsName(deep, std::wstring(46, L'n'), true).outcome, NameOutcome::kFile) << "254 characters";
}

// The starting set holds 600 dpi and grey, so 300 and colour below prove that missing keys are
// replaced by defaults and not kept. The 1200 under [Other] must not leak in.
TEST(SettingsFileReading, DefaultsOfMissingKeys) {
    // No key at all (another section only): every value takes its default.
    const SettingsSet set = Read("[Other]\r\nScanRes=1200\r\nGamma=30 30 30 30\r\n");
    const ScanSettings& s = set.settings;
    EXPECT_EQ(set.scanRes, 300);
    EXPECT_EQ(s.dpiScale, 1);
    EXPECT_EQ(set.velocity, 1);
    EXPECT_EQ(s.scanMode, kModeColour);
    EXPECT_EQ(set.frame.left, 78);
    EXPECT_EQ(set.frame.bottom, 145);
    EXPECT_EQ(s.unitFlag, 0u);
    EXPECT_EQ(s.outputMode, 0);
    EXPECT_EQ(s.levels[2].hilight, 255u);
    EXPECT_EQ(s.levels[3].midtone, 128u);
    EXPECT_EQ(s.levels[0].ratio, 50);
    EXPECT_EQ(s.gammaCodeCount, 0);
}

// A missing key, zeros and a negative number all end at 16 for the three colours and 10 for the
// master, not at the 20 to 23 the starting set holds.
TEST(SettingsFileReading, GammaBelowOneTakesTheStandardGammas) {
    for (const std::string file : {File("ScanRes=300\r\n"), File("Gamma=0  0  0  0  \r\n"), File("Gamma=-5 0  0  0\r\n")}) {
        SCOPED_TRACE(file);
        const auto& tone = Read(file).settings.toneBlock.tone;
        EXPECT_EQ(tone[kToneRed].gamma, 16);
        EXPECT_EQ(tone[kToneGreen].gamma, 16);
        EXPECT_EQ(tone[kToneBlue].gamma, 16);
        EXPECT_EQ(tone[kToneMaster].gamma, 10);
    }
}

// Each file value against what the set holds afterwards; the set starts as CurrentSet().
TEST(SettingsFileReading, OutsideValuesStayInTheirFieldsAndRanges) {
    // Numbers out of range are either clamped (ScanRes 50 to 72, Velocity 999 to 255) or refused,
    // which keeps the current value (DpiScale 6, FilterMode 8). Signs and stray characters in
    // ScanRes are refused as well. Field width comes first: ScanRes=30000 is read as its first
    // four characters, 3000, and UnitFlag=21 as 2.
    const SettingsSet current = CurrentSet();
    struct Case {
        std::string keys;
        long (*field)(const SettingsSet&);
        long expected;
    } cases[] = {
        {"ScanMode=1015", [](const SettingsSet& s) -> long { return s.settings.scanMode; }, kModeGrey},
        {"ScanMode=1011", [](const SettingsSet& s) -> long { return s.settings.scanMode; }, kModeLineArt},
        {"ScanRes=30000", [](const SettingsSet& s) -> long { return s.scanRes; }, 3000},
        {"ScanRes=50", [](const SettingsSet& s) -> long { return s.scanRes; }, 72},
        {"ScanRes=3x0", [](const SettingsSet& s) -> long { return s.scanRes; }, 600},
        {"ScanRes=+300", [](const SettingsSet& s) -> long { return s.scanRes; }, 600},
        {"ScanRes=-300", [](const SettingsSet& s) -> long { return s.scanRes; }, 600},
        {"Velocity=999", [](const SettingsSet& s) -> long { return s.velocity; }, 255},
        {"UnitFlag=21", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.unitFlag); }, 2},
        {"UnitFlag=7", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.unitFlag); }, 3},
        {"DpiScale=6", [](const SettingsSet& s) -> long { return s.settings.dpiScale; }, 0},
        {"FilterMode=8", [](const SettingsSet& s) -> long { return s.settings.filterMode; }, 5},
        {"OutputMode=10", [](const SettingsSet& s) -> long { return s.settings.outputMode; }, 10},
        {"OutputMode=12", [](const SettingsSet& s) -> long { return s.settings.outputMode; }, 11},
        {"AutoExposure=0", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.autoExposure); }, 0},
        {"DeMoire=2", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.deMoire); }, 1},
        {"PrescanMode=0", [](const SettingsSet& s) -> long { return s.settings.prescanMode; }, 1},
        {"Frame=999 0   5   -1  ", [](const SettingsSet& s) -> long { return s.frame.right; }, 306},
        {"Frame=999 0   5   -1  ", [](const SettingsSet& s) -> long { return s.frame.left; }, 5},
        {"Frame=999 0   5   -1  ", [](const SettingsSet& s) -> long { return s.frame.bottom; }, 480},
        {"Frame=10  20  1000 300", [](const SettingsSet& s) -> long { return s.frame.right; }, 306},
        {"Frame=10  20  1000 300", [](const SettingsSet& s) -> long { return s.frame.bottom; }, 300},
        {"Frame=10  20  1000 300", [](const SettingsSet& s) -> long { return s.frame.top; }, 20},
        {"Brightness=-99127x  9  ", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneRed].brightness; }, -99},
        {"Brightness=-99127x  9  ", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneGreen].brightness; }, 127},
        {"Brightness=-99127x  9  ", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneBlue].brightness; }, 5},
        {"Brightness=-99127x  9  ", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneMaster].brightness; }, 9},
        {"Contrast=999", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneRed].contrast; }, 127},
        {"Gamma=999", [](const SettingsSet& s) -> long { return s.settings.toneBlock.tone[kToneRed].gamma; }, 127},
        {"Hilight=300", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.levels[0].hilight); }, 255},
        {"hIlIgHt=12", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.levels[0].hilight); }, 12},
        {"Ratio=\"999\"", [](const SettingsSet& s) -> long { return s.settings.levels[0].ratio; }, 999},
        {"Midtone=1 2", [](const SettingsSet& s) -> long { return static_cast<long>(s.settings.levels[0].midtone); }, 120},
        {"Gamma Size=2\r\nGamma code=010020", [](const SettingsSet& s) -> long { return s.settings.gammaCode[1]; }, 20},
        {"Gamma Size=2\r\nGamma code=010020", [](const SettingsSet& s) -> long { return s.settings.gammaCodeCount; }, 2},
    };
    // Frame has four columns of four characters: left, top, right, bottom. In "999 0   5   -1  "
    // the left edge is clamped to 306 and then swapped with the right edge 5, and -1 is refused,
    // so the bottom stays 480. Brightness has columns of three, in the order red, green, blue,
    // master: "-99", "127", "x  ", "9  ". Blue cannot be read and keeps its 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(c.field(Read(File(c.keys + "\r\n"), current)), c.expected);
    }
}

// Source 1 needs the transparency unit, and 2 and 3 need the feeder. Falling back from a feeder
// source also clears feederSelected; falling back from source 1 leaves it alone. Source 4 is out
// of range, so the current source 1 stays.
TEST(SettingsFileReading, ASourceTheScannerLacksLoadsAsReflective) {
    struct Case {
        const char* source;
        bool feeder, transparency;
        uint8_t expected;
        uint32_t feederSelected;  // cleared with a feeder source the scanner lacks
    } cases[] = {
        {"2", false, true, 0, 0}, {"3", false, false, 0, 0}, {"2", true, false, 2, 1},
        {"1", false, false, 0, 1}, {"1", false, true, 1, 1}, {"4", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        SettingsSet set = CurrentSet();
        set.settings.feederPresent = c.feeder;
        set.settings.transparencyUnitPresent = c.transparency;
        set.settings.feederSelected = 1;
        set = Read(File(std::string("ScanSource=") + c.source + "\r\n"), set);
        EXPECT_EQ(set.scanSource, c.expected);
        EXPECT_EQ(set.settings.feederSelected, c.feederSelected);
    }
}

// Of two sections with the same name the first one wins, so 450 is read and not 900. Section and
// key match in any letter case, with blanks around names and values, and the last line needs no
// line break.
TEST(SettingsFileReading, TheSectionOfTheModelOnly) {
    const std::string file = "; a note\n[Other]\nScanRes=1200\n  [ corvane ]  \n  scanres = 450 \n[Corvane]\nScanRes=900\n";
    EXPECT_EQ(Read(file).scanRes, 450) << "the first section of the name, any case, blanks around";
    EXPECT_EQ(Read("\xEF\xBB\xBF[Corvane]\nScanRes=700").scanRes, 700) << "a UTF-8 mark before the section";
    SettingsSet set = CurrentSet();
    // The unusable name must lead to [Corvane], otherwise the missing section would give the
    // default of 300.
    ReadSettingsText("[Corvane]\r\nScanRes=700\r\n", "bad]name", set);
    EXPECT_EQ(set.scanRes, 700) << "a section name that cannot be written is the model's standard one";
}

TEST(SettingsFileWriting, ARoundTripRestoresEveryField) {
    const SettingsSet saved = CurrentSet();
    // The pair is a height and its full height; equal values mean the whole bed, 14 x 8 = 112
    // eighths of an inch.
    const std::string file = WriteSettingsText(saved, kSection, {504, 504});
    SettingsSet other{};
    // Reading needs this flag to accept the saved source 1. The code count of 3 is there to be
    // overwritten, since the saved set has none and the comparison includes the count.
    other.settings.transparencyUnitPresent = 1;
    other.settings.gammaCodeCount = 3;
    other = Read(file, other);
    EXPECT_EQ(FileFields(other), FileFields(saved));
    EXPECT_EQ(IniValue(file, kSection, "PaperLength"), "112") << "the whole 14-inch bed in eighths";
    EXPECT_EQ(file.substr(0, 11), "[Corvane]\r\n");
}

// The reader takes a fixed number of characters, so a longer value would be cut to a different
// number: an OCRMode of 12 would come back as 1. The writer therefore caps at the largest value
// that fits, 9 for one digit, 999 for three and -99 with a sign.
TEST(SettingsFileWriting, EveryValueFitsTheFieldItIsReadFrom) {
    SettingsSet set = CurrentSet();
    ScanSettings& s = set.settings;
    for (ToneGroup& t : s.toneBlock.tone) t = ToneGroup{-128, 127, -128, 0};
    for (LevelGroup& l : s.levels) l = LevelGroup{4000, 70000, 255, 65535};
    s.toneBlock.enhMode = 65535;
    s.scanMode = 65535;
    s.dpiScale = 65535;
    s.unitFlag = 77;
    s.ocrMode = 12;
    s.outputMode = 300;
    s.filterMode = 10;
    s.slideKit = 10;
    set.scanRes = 65535;
    set.scanSource = 200;
    // Frame columns are four characters wide, but values stop at 999, so a blank always separates
    // them. Tone and level columns are three wide and may touch, as in "-99-99-99-99".
    set.frame = {1200, 65535, 999, 1000};
    const std::string file = WriteSettingsText(set, kSection, {70000, 1});
    const struct {
        const char* key;
        size_t width;
        const char* expected;
    } fields[] = {
        {"PaperLength", 3, "999"},   {"Frame", 16, "999 999 999 999"}, {"Brightness", 16, "-99-99-99-99"},
        {"Contrast", 16, "127127127127"}, {"Gamma", 16, "-99-99-99-99"},  {"EnhanceMode", 4, "9999"},
        {"ScanMode", 4, "9999"},     {"ScanRes", 4, "9999"},           {"DpiScale", 4, "9999"},
        {"UnitFlag", 1, "9"},        {"OCRMode", 1, "9"},              {"OutputMode", 2, "99"},
        {"FilterMode", 1, "9"},      {"ScanSource", 1, "9"},           {"SlideKit", 1, "9"},
        {"Shadow", 12, "999999999999"}, {"Hilight", 12, "255255255255"}, {"Midtone", 12, "999999999999"},
        {"Ratio", 12, "999999999999"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.key);
        const auto value = IniValue(file, kSection, f.key);
        ASSERT_TRUE(value.has_value());
        EXPECT_LE(value->size(), f.width);
        EXPECT_EQ(*value, f.expected);
    }
}

}  // namespace
