/*
 * Checks how configuration text becomes scanner settings and what happens to text that cannot be
 * parsed. ParseConfig fills a SimConfig that starts out with its defaults and returns 1, or
 * returns 0 when something in the text is malformed. A rejected value leaves its setting at the
 * default, and a key counts only under the section it belongs to.
 */
#include <gtest/gtest.h>

#include "sim_config.h"

namespace {

TEST(SimConfig, DefaultsWithoutText) {
    sim::SimConfig c;
    EXPECT_EQ(sim::ParseConfig("", c), 1);
    EXPECT_FALSE(c.transparencyUnit);
    EXPECT_FALSE(c.feeder);
    EXPECT_EQ(c.firmware, "2.10");
    EXPECT_EQ(c.baseLineRate, 1200u);
    EXPECT_EQ(c.delays[2], 16);
    EXPECT_EQ(c.segmentBytes, 65536u);
    EXPECT_TRUE(c.faults.empty());
}

TEST(SimConfig, KeysOfBothSections) {
    sim::SimConfig c;
    // The text mixes line endings, letter case, blanks around '=' and after commas, and
    // hexadecimal with decimal numbers. The last section is unknown, so its Transparency=0 must
    // not undo the earlier 1.
    const char* text =
        "; options\r\n"
        "[Scanner]\r\n"
        "Transparency = 1\r\n"
        "feeder=1\n"
        "FeederPages=3\n"
        "Firmware=1.0\n"
        "BaseLineRate=0xFFFF\n"
        "Delays=4, 2,0\n"
        "BedImage=photo.bmp\n"
        "BusyMs=750\n"
        "TransferRate=5000000\n"
        "LogFile=C:\\log.txt\n"
        "[Faults]\n"
        "Fault1=0,2,255\n"
        "Fault2=1,1,0x8217,from\n"
        "Fault3=8,4,0x1234,once\n"
        "BytesPerLine=2\n"
        "Lines=0\n"
        "UnevenSegments=1\n"
        "SegmentBytes=4096\n"
        "ReadStopAfter=100\n"
        "ReadStopStatus=0x8321\n"
        "[Other]\n"
        "Transparency=0\n";
    EXPECT_EQ(sim::ParseConfig(text, c), 1);
    EXPECT_TRUE(c.transparencyUnit);
    EXPECT_TRUE(c.feeder);
    EXPECT_EQ(c.feederPages, 3u);
    // Shorter firmware text is padded with a blank to the four characters that the inquiry reply
    // carries.
    EXPECT_EQ(c.firmware, "1.0 ");
    EXPECT_EQ(c.baseLineRate, 0xFFFFu);
    EXPECT_EQ(c.delays[0], 4);
    EXPECT_EQ(c.delays[1], 2);
    EXPECT_EQ(c.delays[2], 0);
    EXPECT_EQ(c.bedImage, "photo.bmp");
    EXPECT_EQ(c.busyMs, 750u);
    EXPECT_EQ(c.transferRate, 5000000u);
    EXPECT_EQ(c.logFile, "C:\\log.txt");
    ASSERT_EQ(c.faults.size(), 3u);
    EXPECT_EQ(c.faults[0].command, 0u);
    EXPECT_EQ(c.faults[0].send, 2u);
    EXPECT_EQ(c.faults[0].status, 255);
    // A rule without a mode fires once, the same as one that says so.
    EXPECT_FALSE(c.faults[0].fromThenOn);
    EXPECT_EQ(c.faults[1].status, 0x8217);
    EXPECT_TRUE(c.faults[1].fromThenOn);
    EXPECT_EQ(c.faults[2].status, 0x1234);
    EXPECT_FALSE(c.faults[2].fromThenOn);
    EXPECT_EQ(c.reportBytesPerLine, 2);
    // Zero is a real override here, distinct from leaving the key out.
    EXPECT_EQ(c.reportLines, 0);
    EXPECT_TRUE(c.unevenSegments);
    EXPECT_EQ(c.segmentBytes, 4096u);
    EXPECT_EQ(c.readStopAfter, 100);
    EXPECT_EQ(c.readStopStatus, 0x8321);
}

TEST(SimConfig, MalformedValuesKeepTheDefaultAndAreReported) {
    // Each text breaks one rule: 70000 does not fit 16 bits, 300 does not fit a byte, sends count
    // from 1, and a fault's mode is either once or from.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"flag not 0 or 1", "[Scanner]\nFeeder=yes\n"},
        {"firmware too long", "[Scanner]\nFirmware=12345\n"},
        {"rate beyond 16 bits", "[Scanner]\nBaseLineRate=70000\n"},
        {"two delays", "[Scanner]\nDelays=1,2\n"},
        {"delay beyond a byte", "[Scanner]\nDelays=1,2,300\n"},
        {"fault without status", "[Faults]\nFault=1,2\n"},
        {"fault on send 0", "[Faults]\nFault=1,0,255\n"},
        {"fault with a bad mode", "[Faults]\nFault=1,1,255,twice\n"},
        {"granularity 0", "[Faults]\nSegmentBytes=0\n"},
        {"line without =", "[Scanner]\nFeeder\n"},
        {"unclosed section", "[Scanner\n"},
    };
    for (const auto& c : cases) {
        sim::SimConfig cfg;
        EXPECT_EQ(sim::ParseConfig(c.text, cfg), 0) << c.name;
        const sim::SimConfig defaults;
        EXPECT_EQ(cfg.feeder, defaults.feeder) << c.name;
        EXPECT_EQ(cfg.firmware, defaults.firmware) << c.name;
        EXPECT_EQ(cfg.baseLineRate, defaults.baseLineRate) << c.name;
        EXPECT_EQ(cfg.delays[2], defaults.delays[2]) << c.name;
        EXPECT_TRUE(cfg.faults.empty()) << c.name;
        EXPECT_EQ(cfg.segmentBytes, defaults.segmentBytes) << c.name;
    }
}

}  // namespace
