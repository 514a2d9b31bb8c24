/*
 * Checks the rules that turn scanner replies, host values and names from outside into values the
 * program can use. InquiryReply builds a reply block, ReadInquiry decodes it into InquiryFacts,
 * and the identity test hands those facts on to MarkIdentityFound, so a change to the reply layout
 * touches several tests at once. The remaining tests call their rules directly with literal values
 * and share no state. Window frames are in units of 1200 per inch on a bed of 10200 by 16800.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/driver_name.h"
#include "device/identify_rules.h"
#include "protocol/open_close.h"
#include "shared/scan_settings.h"
#include "shared/string_ids.h"

namespace {

// The option bits travel in the high byte of the second model word, whose low byte is 1, so
// options 0x4C give the word 0x4C01. Exactly four firmware characters are read, so the text may
// lack a terminator or hold a zero in the middle.
Block InquiryReply(uint8_t options, const char* firmware) {
    Block b;
    for (size_t i = 0; i < 4; ++i) b.setU8(cmd::test_unit_ready::kFirmware + i, static_cast<uint8_t>(firmware[i]));
    b.setU16(cmd::test_unit_ready::kModelWords, 1200);
    b.setU16(cmd::test_unit_ready::kModelWords + 2, static_cast<uint16_t>(options << 8 | 1));
    b.setU16(cmd::test_unit_ready::kModelWords + 4, 600);
    b.setU16(cmd::test_unit_ready::kModelWords + 6, 10);
    return b;
}

TEST(Inquiry, OptionBitsFirmwareAndModelWords) {
    const InquiryFacts f = ReadInquiry(InquiryReply(0x40 | 0x04 | 0x08, "2.10"));
    EXPECT_TRUE(f.transparencyUnit);
    EXPECT_TRUE(f.feeder);
    EXPECT_TRUE(f.feederPaper);
    EXPECT_STREQ(f.firmware, "2.10");
    EXPECT_EQ(f.modelWords[0], 1200);
    EXPECT_EQ(f.modelWords[1], (0x4C << 8) | 1);
    const InquiryFacts none = ReadInquiry(InquiryReply(0, "1.00"));
    EXPECT_FALSE(none.transparencyUnit || none.feeder || none.feederPaper);
}

TEST(Inquiry, IdentityRecordsFirmwareFeederAndPort) {
    TW_IDENTITY id{};
    // This text fills the 34-byte field with its terminator and is longer than the 30 characters
    // written over it. A missing terminator would therefore leave old characters showing at the
    // end.
    std::strcpy(id.Version.Info, "Tavrin Flatbed Scanners Twain DS ");
    MarkIdentityFound(id, ReadInquiry(InquiryReply(0x04, "2.10")));
    // The text is a 1 for a scanner that was found, the firmware without its dot, the feeder digit
    // and then the fixed names. Firmware 2.10 with option bit 0x04 gives 1, 210, 1.
    EXPECT_EQ(std::string(id.Version.Info), "1210" "1" "ORBALUX.DS\nParallel Port\n");
    EXPECT_STREQ(id.ProductFamily, "Flatbed Scanner");
    MarkIdentityFound(id, ReadInquiry(InquiryReply(0, "3.45")));
    EXPECT_EQ(std::string(id.Version.Info), "1345" "0" "ORBALUX.DS\nParallel Port\n");
    MarkIdentityNotFound(id);
    EXPECT_EQ(id.Version.Info[0], '0');
    // A zero byte in the firmware text ends the firmware part; the rest still follows.
    const char zeroFirmware[4] = {'2', '.', '\0', '0'};
    MarkIdentityFound(id, ReadInquiry(InquiryReply(0, zeroFirmware)));
    EXPECT_EQ(std::string(id.Version.Info), "12" "ORBALUX.DS\nParallel Port\n");
}

TEST(Inquiry, ControlCharactersOfTheFirmwareBecomeBlanks) {
    // The revision goes to the profile's "FIRMWAREVER" and the host's identity: a driver's line
    // break must not start a profile line of its own.
    struct Case {
        // Four characters leave no room for a terminator, which suits InquiryReply because it
        // copies by count and not up to a zero.
        const char sent[4];
        const char* kept;
    };
    // Codes below 0x20 and 0x7F become blanks one for one, so the length stays the same. 0xE9 must
    // survive: as a signed char it is negative, and a plain comparison with 0x20 would blank it.
    const Case cases[] = {
        {{'2', '.', '1', '0'}, "2.10"},
        {{'\n', '[', 'X', ']'}, " [X]"},
        {{'1', '\r', '\n', '0'}, "1  0"},
        {{'\x01', '\x1F', '\x7F', '~'}, "   ~"},
        {{'\xE9', '2', '\t', '\0'}, "\xE9" "2 "},  // a zero still ends the text
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ReadInquiry(InquiryReply(0, c.sent)).firmware, c.kept) << c.kept;
    }
}

TEST(ColourDelays, ResolutionOfOneDelayStep) {
    struct Case {
        uint16_t res, rate, expected;
    };
    // With a rate the result is the resolution times 1200 divided by the rate: 600 * 1200 / 600 =
    // 1200. The last row would give 11520000 and is held at 0xFFFF instead of wrapping. A rate of
    // 0 must not reach the division; 300 and 600 are then doubled, while 1200 stays.
    const Case cases[] = {{300, 1200, 300}, {600, 600, 1200}, {300, 0, 600}, {600, 0, 1200},
                          {1200, 0, 1200},  {9600, 1, 0xFFFF}};
    for (const Case& c : cases) EXPECT_EQ(DelayResolution(c.res, c.rate), c.expected) << c.res << "/" << c.rate;
}

// The fraction counts 65536ths of an inch, so 49152 stands for 0.75.
TW_FIX32 Inches(int16_t whole, uint16_t frac = 0) { return {whole, frac}; }

TEST(HostLayout, TakenInInchesAndKeptOnTheBed) {
    struct Case {
        const char* name;
        TW_FRAME layout;
        WindowFrame expected;
    };
    // 8.75 inches would be 10500 units and is cut to 10200. The bottom edge of 30000 inches comes
    // to 36000000 units, so the limit has to be applied before the value is narrowed to 16 bits.
    const Case cases[] = {
        {"zero layout gives the default frame", {}, {401, 0, 10200, 13937}},
        {"right 8.75 in is limited to the bed", {Inches(1), Inches(1), Inches(8, 49152), Inches(2)},
         {1200, 1200, 10200, 2400}},
        {"negative edges start at the bed's edge", {Inches(-3), Inches(-1), Inches(2), Inches(3)},
         {0, 0, 2400, 3600}},
        {"reversed edges are swapped", {Inches(5), Inches(9), Inches(1), Inches(2)}, {1200, 2400, 6000, 10800}},
        {"bottom beyond 14 in", {Inches(0), Inches(0), Inches(4), Inches(30000)}, {0, 0, 4800, 16800}},
    };
    for (const Case& c : cases) {
        const WindowFrame f = LayoutToWindow(c.layout);
        // Braces don't shield commas from the preprocessor, so the extra parentheses are needed to
        // pass each array as one macro argument.
        EXPECT_EQ((std::array{f.left, f.top, f.right, f.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.name;
    }
}

TEST(HostLayout, NarrowFramesWidenInsideTheBed) {
    WindowFrame f{100, 0, 110, 500};
    ApplyMinimumWidth(f, 64);
    EXPECT_EQ(f.left, 100);
    EXPECT_EQ(f.right, 164);
    // Widening to the right would end at 10190 + 64 = 10254, off the bed, so the right edge stays
    // at 10200 and the left one moves to 10200 - 64.
    f = {10190, 0, 10200, 500};
    ApplyMinimumWidth(f, 64);
    EXPECT_EQ(f.left, 10136);
    EXPECT_EQ(f.right, 10200);
    f = {10, 0, 20, 500};
    ApplyMinimumWidth(f, 20000);  // wider than the bed: from the bed's edge
    EXPECT_EQ(f.left, 0);
    EXPECT_EQ(f.right, 20);
}

TEST(HostValues, ResolutionIndexAndToneValues) {
    // Index 7 is the last one with a resolution of its own here; index 8 falls back to 300.
    EXPECT_EQ(ResolutionOfIndex(0), 75);
    EXPECT_EQ(ResolutionOfIndex(7), 600);
    EXPECT_EQ(ResolutionOfIndex(8), 300);
    EXPECT_EQ(ToneOfCapability(1000), 127);
    EXPECT_EQ(ToneOfCapability(-1000), -127);
    // The range of -1000 to 1000 maps to -127 to 127, and 500 * 127 / 1000 = 63.5 loses its
    // fraction. Values outside the range are limited first.
    EXPECT_EQ(ToneOfCapability(500), 63);
    EXPECT_EQ(ToneOfCapability(-32768), -127);
}

TEST(FrameCheck, RefusalsBeforeTheImageStatus) {
    // The result is the string id of the message to show, or 0 when the frame is accepted. A frame
    // one unit wide is refused in the two 1-bit modes but passes in grey.
    EXPECT_EQ(FrameRefusal(100, 100, kModeColour, 300, 0), str::kBadScanArea);
    EXPECT_EQ(FrameRefusal(100, 101, kModeLineArt, 100, 0.1), str::kScanAreaTooSmall);
    EXPECT_EQ(FrameRefusal(100, 101, kModeHalftone, 100, 0.1), str::kScanAreaTooSmall);
    EXPECT_EQ(FrameRefusal(100, 101, kModeGrey, 100, 0.1), 0);
    EXPECT_EQ(FrameRefusal(100, 200, kModeLineArt, 100, 0.16), 0);
}

TEST(DriverName, OnlyPlainFileNamesAreLoaded) {
    for (const wchar_t* ok : {L"ORBALUX.IOB", L"taspi_sp.dll", L"my driver.iob"})
        EXPECT_TRUE(IsPlainDriverFileName(ok)) << ok;
    // A separator, a drive colon or two dots could lead the load to another directory, so they are
    // refused wherever they stand, as in a..b. Empty names, a lone dot and control characters are
    // refused as well.
    for (const wchar_t* bad : {L"", L".", L"..\\evil.dll", L"C:evil.dll", L"C:\\x\\evil.dll", L"sub/evil.dll",
                               L"\\\\server\\share\\x.dll", L"a..b", L"x\tdll"}) {
        EXPECT_FALSE(IsPlainDriverFileName(bad)) << bad;
    }
    EXPECT_TRUE(IsAspiLibraryName(L"TASPI_SP.DLL"));
    EXPECT_TRUE(IsAspiLibraryName(L"taspi_sp.dll"));
    // Only the part after the last backslash is compared, without regard to case, and it has to
    // match to its end.
    EXPECT_TRUE(IsAspiLibraryName(L"C:\\windows\\Taspi_Sp.Dll"));
    EXPECT_FALSE(IsAspiLibraryName(L"TASPI_SP.DLL.bak"));
    EXPECT_FALSE(IsAspiLibraryName(L"ORBALUX.IOB"));
}

TEST(OpenRules, OtherPackageTitleAndTransferFileName) {
    struct Case {
        const wchar_t *brand, *model, *package, *title;
    };
    // A part that is only a blank counts as empty, so the joined title has no doubled, leading or
    // trailing blanks.
    const Case cases[] = {
        {L"", L"", L"cover sensor", L"cover sensor"},
        {L"Acme", L"X1", L"Pro", L"Acme X1 Pro"},
        {L"Acme", L" ", L"Pro", L"Acme Pro"},
        {L" ", L"X1", L"", L"X1"},
        {L"", L"", L"", L""},
        {L" ", L" ", L" ", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(OtherPackageTitle(c.brand, c.model, c.package), c.title);
    EXPECT_EQ(WithExtension(L"C:\\TEMP\\TAV1A2.tmp", L".TIF"), L"C:\\TEMP\\TAV1A2.TIF");
    // The dot is looked for only after the last backslash; otherwise the name would be cut inside
    // the directory a.b.
    EXPECT_EQ(WithExtension(L"C:\\a.b\\TAV1A2", L".TIF"), L"C:\\a.b\\TAV1A2.TIF");
}

}  // namespace
