#include <gtest/gtest.h>

#include <string>

#include "line_sequence.h"

namespace {

std::string Order(uint32_t a, uint32_t b, std::initializer_list<uint8_t> d, size_t n) {
    const uint8_t delays[3] = {d.begin()[0], d.begin()[1], d.begin()[2]};
    sim::LineSequence seq;
    sim::StartSequence(seq, a, b, delays);
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "RGB"[sim::NextLine(seq).channel];
    return s;
}

struct OrderCase {
    const char* name;
    uint32_t a, b;
    std::initializer_list<uint8_t> delays;
    std::string order;
};

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(LineSequence, ChannelsFollowTheAccumulators) {
    const OrderCase cases[] = {
        // Every channel fires on every step once its delay has passed.
        {"a = b, no delays", 600, 600, {0, 0, 0}, "RGBRGBRGB"},
        // The first 8 steps yield red lines only, the next 8 red and green.
        {"a = b, delays 0 8 16", 1200, 1200, {0, 8, 16}, Repeat("R", 8) + Repeat("RG", 8) + "RGBRGB"},
        // a = b / 4: red fires on steps 1, 5, 9 ..., green from step 9, blue from step 17.
        {"a < b, delays 0 8 16", 300, 1200, {0, 8, 16}, "RRRGRGRGBRGB"},
        // a = b / 2 without delays: all three on the same steps.
        {"a < b, no delays", 600, 1200, {0, 0, 0}, "RGBRGBRGB"},
        {"blue early", 600, 600, {2, 2, 0}, "BBRGBRGB"},
        {"no delays with rate 0xFFFF", 300, 0xFFFF, {0, 0, 0}, "RGBRGBRGB"},
        {"base rate 0 fires on every step", 75, 0, {0, 1, 2}, "RRGRGB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Order(c.a, c.b, c.delays, c.order.size()), c.order) << c.name;
}

TEST(LineSequence, KthLineOfAChannelIsImageRowK) {
    const uint8_t delays[3] = {3, 0, 9};
    sim::LineSequence seq;
    sim::StartSequence(seq, 250, 1200, delays);
    uint32_t next[3] = {0, 0, 0};
    for (int i = 0; i < 5000; ++i) {
        const auto l = sim::NextLine(seq);
        ASSERT_LT(l.channel, 3u);
        EXPECT_EQ(l.row, next[l.channel]++);
    }
    // Over a long run the channels stay within the delay spread of each other.
    EXPECT_LE(next[1] - next[2], 10u);
    EXPECT_GE(next[1], next[0]);
}

TEST(LineSequence, LargeDelaysAndSlowRatesStillDeliver) {
    const uint8_t delays[3] = {255, 255, 255};
    sim::LineSequence seq;
    sim::StartSequence(seq, 1, 65535, delays);
    const auto l = sim::NextLine(seq);
    EXPECT_EQ(l.channel, 0u);
    EXPECT_EQ(l.row, 0u);
}

}  // namespace
