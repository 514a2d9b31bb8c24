/*
 * Turns profile texts into scan settings and back, and checks the values that come out for good,
 * odd and random texts. A test builds a ProfileTexts, mostly from the defaults with a few entries
 * replaced, and decodes it into the shared g_settings. Resolution, frame, source and velocity are
 * not read from the returned settings but through getters, which show the state the latest decode
 * left. A getter check therefore has to follow the decode it belongs to.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shared/profile_fields.h"
#include "shared/scan_settings.h"

using namespace profile;

namespace {

// Starts from the default texts, so a test names just the entries it cares about. A key given
// twice keeps the later text, since each pair overwrites the entry.
ProfileTexts With(std::initializer_list<std::pair<SettingKey, const char*>> values) {
    ProfileTexts t = DefaultTexts();
    for (const auto& [key, text] : values) t.text[key] = text;
    return t;
}

// Applies the start values first so that nothing from an earlier decode shows through. The unit
// flags have to be in place before DecodeSettings, because the meaning of a stored source depends
// on them. The result is a copy: a later call changes g_settings and what the getters return, but
// not settings already handed out.
ScanSettings Decoded(const ProfileTexts& t, bool transparency = false, bool feeder = false) {
    ApplySettingsStartValues();
    g_settings.transparencyUnitPresent = transparency;
    g_settings.feederPresent = feeder;
    g_settings.feederSelected = feeder;
    DecodeSettings(t, g_settings);
    return g_settings;
}

TEST(ProfileNumbers, FieldsAreReadWithinTheirWidthsDigitsOnly) {
    struct Case {
        const char* text;
        size_t offset, width;
        // True lets a leading minus through; a minus with no digit after it still gives no number.
        bool sign;
        std::optional<int32_t> expected;
    };
    // Offset and width cut one field out of the text, and blanks around the digits are ignored. In
    // the first text, offset 12 with width 4 is " 145", which gives 145. The two ten-digit rows
    // sit on either side of the largest int32_t: 2147483647 is read, while 2147483648 gives
    // nothing instead of wrapping round.
    const Case cases[] = {
        {"  78  81 150 145", 0, 4, false, 78},
        {"  78  81 150 145", 12, 4, false, 145},
        {"78  81  ", 4, 4, false, 81},          // written left-aligned
        {"-20  ", 0, 5, true, -20},
        {"-20  ", 0, 5, false, std::nullopt},   // no sign where none is allowed
        {"  -  ", 0, 5, true, std::nullopt},
        {"1e3", 0, 3, false, std::nullopt},
        {"0x10", 0, 4, false, std::nullopt},
        {"    ", 0, 4, false, std::nullopt},
        {"12 3", 0, 4, false, std::nullopt},    // blanks inside a number
        {"150", 8, 4, false, std::nullopt},     // beyond the text
        {"1234567890123456789012345678901234567890", 0, 40, false, std::nullopt},
        {"2147483647", 0, 10, false, 2147483647},
        {"2147483648", 0, 10, false, std::nullopt},
        {"+5", 0, 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldNumber(c.text, c.offset, c.width, c.sign), c.expected) << '"' << c.text << "\" at " << c.offset;
    }
}

TEST(ProfileSettings, AMissingSectionGivesTheStartValues) {
    const ScanSettings s = Decoded(DefaultTexts());
    EXPECT_EQ(s.scanMode, kModeColour);
    EXPECT_EQ(GetScanRes(), 400);
    // The frame comes from the getter, so it shows what the decode above stored, not a member of
    // s.
    const SettingsFrame f = GetSettingsFrame();
    EXPECT_EQ((std::array{f.left, f.top, f.right, f.bottom}), (std::array<uint16_t, 4>{78, 81, 150, 145}));
    // Master starts at 10 and red at 12, so a decode that mixed up the two groups would fail here.
    EXPECT_EQ(s.toneBlock.tone[kToneMaster].gamma, 10);
    EXPECT_EQ(s.toneBlock.tone[kToneRed].gamma, 12);
    EXPECT_EQ(s.levels[3].hilight, 255u);
    EXPECT_EQ(s.levels[2].midtone, 128u);
    EXPECT_EQ(s.levels[1].ratio, 50);
    EXPECT_EQ(GetVelocity(), 1);
    EXPECT_EQ(s.prescanMode, 1);
}

// The stored list ends with the master group, while the tone array begins with it, so decoding has
// to reorder the values and not copy them straight across.
TEST(ProfileSettings, ToneListsAreStoredRedGreenBlueMaster) {
    // Each tone value has a field of five characters. The gamma text is 19 characters long, so its
    // master field at offset 15 is just "  35", one short of the full width, and must still read
    // as 35.
    const ScanSettings s = Decoded(With({{kKeyBrightness, "10   -20  30   -40  "}, {kKeyGamma, "   5   15   25   35"}}));
    EXPECT_EQ(s.toneBlock.tone[kToneRed].brightness, 10);
    EXPECT_EQ(s.toneBlock.tone[kToneGreen].brightness, -20);
    EXPECT_EQ(s.toneBlock.tone[kToneBlue].brightness, 30);
    EXPECT_EQ(s.toneBlock.tone[kToneMaster].brightness, -40);
    EXPECT_EQ(s.toneBlock.tone[kToneMaster].gamma, 35);
}

TEST(ProfileSettings, HostileValuesEndAsValuesTheSystemCanUse) {
    struct Case {
        const char* name;
        SettingKey key;
        const char* text;
    };
    const Case cases[] = {
        {"negative resolution", kKeyScanRes, "-300"},
        {"resolution 0", kKeyScanRes, "0"},
        {"resolution beyond 9600", kKeyScanRes, "9999"},
        {"letters", kKeyScanRes, "abc"},
    };
    // The comma operator decodes first and then asks the getter, which reads the state that decode
    // has just left. The four texts all end at the start resolution of 400.
    for (const Case& c : cases) EXPECT_EQ((Decoded(With({{c.key, c.text}})), GetScanRes()), 400) << c.name;

    EXPECT_EQ(Decoded(With({{kKeyScanMode, "7"}})).scanMode, kModeColour) << "mode 7 leaves the mode";
    EXPECT_EQ(Decoded(With({{kKeyScanMode, "1013"}})).scanMode, kModeGrey);
    EXPECT_EQ(Decoded(With({{kKeyDpiScale, "9"}})).dpiScale, 0);
    EXPECT_EQ(Decoded(With({{kKeyFilterMode, "9"}})).filterMode, 0);
    EXPECT_EQ(Decoded(With({{kKeyUnitFlag, "7"}})).unitFlag, 0u);
    EXPECT_EQ(Decoded(With({{kKeyOutputMode, "99"}})).outputMode, 0);
    // The source is read through its getter too, so the decode stands on the left of the comma.
    EXPECT_EQ((Decoded(With({{kKeyScanSource, "9"}})), GetScanSource()), 0);
    // One value out of range falls back to 0 for its own tone group; the text as a whole is still
    // accepted.
    EXPECT_EQ(Decoded(With({{kKeyBrightness, "200  0    0    0    "}})).toneBlock.tone[kToneRed].brightness, 0);
    EXPECT_EQ(Decoded(With({{kKeyGamma, "0    12   12   10   "}})).toneBlock.tone[kToneRed].gamma, 12)
        << "a gamma of 0 takes the default";
    EXPECT_EQ(Decoded(With({{kKeyShadow, "999000000000"}})).levels[0].shadow, 0u);
    EXPECT_EQ(Decoded(With({{kKeyPrescanMode, "0"}})).prescanMode, 1);

    // A frame beyond the bed stays on it, with its edges in order.
    Decoded(With({{kKeyFrame, "9999 600  10  20"}}));
    // The fields read as left 9999, top 600, right 10 and bottom 20. Putting the edges in order
    // gives 10 to 9999 across and 20 to 600 down, and the bed of 306 by 504 cuts the far edges to
    // 306 and 504.
    const SettingsFrame f = GetSettingsFrame();
    EXPECT_EQ((std::array{f.left, f.top, f.right, f.bottom}), (std::array<uint16_t, 4>{10, 20, 306, 504}));
}

// The flags are written as "0" or "1": another digit is a stale or foreign value, not a
// request for descreening or automatic exposure.
TEST(ProfileSettings, FlagsOtherThanZeroOrOneTakeTheDefault) {
    struct Case {
        SettingKey key;
        const char* text;
        uint32_t expected;
    };
    // The default of both flags is 0, so the two rows with "1" are the ones that show the stored
    // text is read at all.
    const Case cases[] = {
        {kKeyDeMoire, "1", 1},      {kKeyDeMoire, "0", 0},      {kKeyDeMoire, "7", 0},
        {kKeyDeMoire, "-", 0},      {kKeyAutoExposure, "1", 1}, {kKeyAutoExposure, "5", 0},
        {kKeyAutoExposure, "9", 0},
    };
    for (const Case& c : cases) {
        const ScanSettings s = Decoded(With({{c.key, c.text}}));
        // The row's key decides which of the two flags is compared; a key other than kKeyDeMoire
        // is taken as automatic exposure.
        EXPECT_EQ(c.key == kKeyDeMoire ? s.deMoire : s.autoExposure, c.expected)
            << SettingReadOf(c.key).key << "=" << c.text;
    }
}

// The feeder and negative film share the stored value 2, and the source stays 2 for both. What
// tells them apart afterwards is feederSelected, which is 1 for the feeder and 0 for film. With
// neither unit fitted the source falls back to 0.
TEST(ProfileSettings, StoredSourceTwoDependsOnTheFittedUnits) {
    struct Case {
        bool transparency, feeder;
        uint8_t source;
        uint32_t feederSelected;
    };
    const Case cases[] = {
        {false, false, 0, 0},  // nothing that 2 could stand for
        {false, true, 2, 1},   // the feeder
        {true, false, 2, 0},   // negative film
    };
    for (const Case& c : cases) {
        const ScanSettings s = Decoded(With({{kKeyScanSource, "2"}}), c.transparency, c.feeder);
        EXPECT_EQ(GetScanSource(), c.source) << c.transparency << c.feeder;
        EXPECT_EQ(s.feederSelected, c.feederSelected) << c.transparency << c.feeder;
    }
}

TEST(ProfileSettings, GammaCodeListFollowsItsCount) {
    ProfileTexts t = DefaultTexts();
    // The width and default text of the code list are worked out from this entry, so it has to be
    // set before they are asked for. A count of 3 at three characters a code makes 9.
    t.text[kKeyGammaSize] = "3";
    EXPECT_EQ(ReadWidth(kKeyGammaCode, t), 9u);
    EXPECT_EQ(DefaultText(kKeyGammaCode, t), "000000000");
    // Splits into "  1", "020" and "abc", giving 1, 20 and, for the field that is no number, 0.
    t.text[kKeyGammaCode] = "  1020abc";
    const ScanSettings s = Decoded(t);
    EXPECT_EQ(s.gammaCodeCount, 3);
    EXPECT_EQ(s.gammaCode[0], 1);
    EXPECT_EQ(s.gammaCode[1], 20);
    EXPECT_EQ(s.gammaCode[2], 0);
    // A negative count must not turn into a huge width; it counts as no codes.
    t.text[kKeyGammaSize] = "-1";
    EXPECT_EQ(ReadWidth(kKeyGammaCode, t), 0u);
}

TEST(ProfileSettings, WrittenSettingsReadBackTheSame) {
    ApplySettingsStartValues();
    g_settings.toneBlock.tone[kToneRed].brightness = -100;
    g_settings.toneBlock.tone[kToneMaster].contrast = 55;
    g_settings.scanMode = kModeGrey;
    g_settings.filterMode = 5;
    g_settings.deMoire = 1;
    SetScanRes(600);
    SetScanSource(1);
    const SettingsFrame frame{12, 34, 300, 500};
    // Frame and resolution are passed separately because they are not members of the settings
    // struct. The source set above goes by the same block, and its return is checked at the end.
    const auto written = EncodeSettings(g_settings, frame, GetScanRes());
    const char* order[] = {"Frame",       "Brightness", "Gamma",        "EnhMode", "Contrast", "ScanMode",
                           "ScanRes",     "DpiScale",   "Velocity",     "PrescanMode", "UnitFlag", "AutoExposure",
                           "DeMoire",     "OCRMode",    "OutputMode",   "FilterMode", "ScanSource", "SlideKit"};
    // Stops the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(written.size(), std::size(order));
    ProfileTexts t = DefaultTexts();
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_STREQ(written[i].first, order[i]);
        // Finds the setting that reads the written key, so the text lands in the entry the decoder
        // will use.
        for (uint8_t k = 0; k < kSettingKeyCount; ++k) {
            // The first of a key read twice is the one that counts.
            if (written[i].first == std::string(SettingReadOf(SettingKey(k)).key)) {
                // Cuts the text to the width the setting is read with, so a value written too wide
                // for its field would come back changed.
                t.text[k] = written[i].second.substr(0, SettingReadOf(SettingKey(k)).width);
                break;
            }
        }
    }
    // Written fields are left-aligned and padded with blanks: four characters for each frame edge,
    // five for each tone value in the line below.
    EXPECT_EQ(written[0].second, "12  34  300 500 ");
    EXPECT_EQ(written[1].second, "-100 0    0    0    ");
    // Decoded resets and refills g_settings, so the values to compare with have to be copied
    // beforehand.
    const ScanSettings saved = g_settings;
    const ScanSettings read = Decoded(t);
    EXPECT_EQ(read.toneBlock.tone[kToneRed].brightness, -100);
    EXPECT_EQ(read.toneBlock.tone[kToneMaster].contrast, 55);
    EXPECT_EQ(read.scanMode, saved.scanMode);
    EXPECT_EQ(read.filterMode, 5);
    EXPECT_EQ(read.deMoire, 1u);
    EXPECT_EQ(GetScanRes(), 600);
    EXPECT_EQ(GetScanSource(), 1);
    const SettingsFrame f = GetSettingsFrame();
    EXPECT_EQ((std::array{f.left, f.top, f.right, f.bottom}), (std::array<uint16_t, 4>{12, 34, 300, 500}));
}

TEST(ProfileInfoValues, LanguageWarmUpAndAllocation) {
    EXPECT_EQ(LanguageIndex("Dutch"), 5);
    // Names match by exact case, and a name that does not match gives index 0, which is English.
    EXPECT_EQ(LanguageIndex("dutch"), 0);
    EXPECT_EQ(LanguageIndex("Klingon"), 0);
    EXPECT_STREQ(LanguageName(6), "Chinese");
    EXPECT_STREQ(LanguageName(40), "English");

    // Five digits are still accepted, while six digits, a sign, a leading blank or no text at all
    // give 1000. A plain "0" is a valid value and does not take the default.
    const std::pair<const char*, uint32_t> warm[] = {{"2500", 2500}, {"99999", 99999}, {"123456", 1000},
                                                     {"", 1000},     {"-5", 1000},     {" 100", 1000}, {"0", 0}};
    for (const auto& [text, ms] : warm) EXPECT_EQ(WarmUpTicksFrom(text), ms) << text;

    // The accepted range is 1 to 1023; 0, 1024, letters and a number too long for the type all
    // give 2.
    const std::pair<const char*, uint32_t> alloc[] = {{"8", 8}, {"1023", 1023}, {"1024", 2}, {"0", 2},
                                                      {"x", 2}, {"99999999999999999999", 2}};
    for (const auto& [text, mb] : alloc) EXPECT_EQ(AllocMegabytesFrom(text), mb) << text;
    EXPECT_FALSE(AutoAllocFrom("0"));
    EXPECT_TRUE(AutoAllocFrom("1"));
    // Only "0" among these texts switches it off, so even "no" leaves it on.
    EXPECT_TRUE(AutoAllocFrom("no"));
}

// Random texts of every length and alphabet: decoding never reads outside a text and
// always leaves values inside their ranges.
TEST(ProfileSettings, RandomTextsDecodeIntoRange) {
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 rng(1234);
    // Ten of the fifteen characters are digits, so many fields form real numbers and reach the
    // range checks; the others break numbers up.
    const std::string alphabet = " -0123456789+x\x7f";
    for (int round = 0; round < 3000; ++round) {
        ProfileTexts t;
        for (auto& text : t.text) {
            // Lengths run from 0 to 23, so texts may end before or inside a field.
            text.resize(rng() % 24);
            for (char& c : text) c = alphabet[rng() % alphabet.size()];
        }
        const ScanSettings s = Decoded(t, rng() & 1, rng() & 1);
        // Assertions end the test at the first bad round instead of repeating the failure up to
        // 3000 times.
        ASSERT_GE(s.scanMode, kModeLineArt);
        ASSERT_LE(s.scanMode, kModeColour);
        ASSERT_GE(GetScanRes(), 1);
        ASSERT_LE(GetScanRes(), 9600);
        const SettingsFrame f = GetSettingsFrame();
        ASSERT_LE(f.left, f.right);
        ASSERT_LE(f.top, f.bottom);
        ASSERT_LE(f.right, kBedPreviewWidth);
        ASSERT_LE(f.bottom, kBedPreviewLength);
        ASSERT_LE(s.gammaCodeCount, kMaxGammaCodes);
        ASSERT_LE(GetScanSource(), 3);
        for (const ToneGroup& g : s.toneBlock.tone) ASSERT_GE(g.gamma, 1);
        ASSERT_LE(s.dpiScale, 5);
    }
}

}  // namespace
