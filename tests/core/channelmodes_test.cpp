#include "core/channelmodes.h"
#include "core/utils_bits.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

class ChannelModes : public testing::Test
{
protected:
    ChannelModes() { ResetChannelModes(); }
    ~ChannelModes() override { ResetChannelModes(); }
};

} // namespace

TEST(Bits, CountBits)
{
    EXPECT_EQ(CountBits(0), 0);
    EXPECT_EQ(CountBits(-1), 64);
    EXPECT_EQ(CountBits(0x8000000000000001LL), 2);
    EXPECT_EQ(CountBits(0xF0), 4);
}

TEST_F(ChannelModes, AllChannelsMaskFollowsPods)
{
    EXPECT_EQ(AllChannelsMask(), 0x3FFFF);
    PodCount = 2;
    ProbesPerPod = 9;
    EXPECT_EQ(AllChannelsMask(), 0x3FFFF);
    PodCount = 4;
    ProbesPerPod = 18;
    EXPECT_EQ(AllChannelsMask(), -1);
    PodCount = 0;
    EXPECT_EQ(AllChannelsMask(), 0);
}

TEST_F(ChannelModes, ModeMaskStartsAtFirstChannel)
{
    CaptureChannelModes[2] = 1;
    CaptureChannelModes[4] = kAnyChannelMode;
    CaptureChannelModes[34] = 5;
    CaptureChannelModes[35] = 5;
    EXPECT_EQ(ChannelModeMask(0, 36), (1LL << 2) | (1LL << 4) | (1LL << 34) | (1LL << 35));
    EXPECT_EQ(ChannelModeMask(2, 3), 0b101);
    EXPECT_EQ(ChannelModeMask(34, 4), 0b11); // channels 36 and 37 do not exist
    EXPECT_EQ(ChannelModeMask(36, 4), 0);
    EXPECT_EQ(ChannelModeMask(0, -1), 0);
    EXPECT_EQ(ChannelModeMask(-2, 5), 0b10000); // channel 2 is bit 4
    ClearCaptureChannelModes();
    EXPECT_EQ(ChannelModeMask(0, 36), 0);
}

TEST_F(ChannelModes, CopyTakesTheSignalModes)
{
    SignalChannelModes[7] = 0x9003;
    CopyChannelModes(CaptureChannelModes);
    EXPECT_EQ(CaptureChannelModes, SignalChannelModes);
    EXPECT_EQ(CaptureChannelModes[7], 0x9003);
}

TEST_F(ChannelModes, Matching)
{
    const struct
    {
        uint16_t captured, mode;
        bool exact, expected;
    } cases[] = {
        {0xFFFF, 0x0001, false, true},
        {0xFFFF, 0x3005, false, true},
        {0xFFFF, 0x0001, true, false},
        {0xFFFF, 0xFFFF, true, true},
        {0xFFFF, 0x0000, false, false},
        {0x0000, 0x0001, false, false},
        {0x0000, 0x0000, true, true},
        {0x0001, 0x0002, false, false}, // mode numbers differ
        {0x0001, 0xB001, false, true},  // flags the capture lacks do not matter
        {0xB001, 0x3001, false, false}, // group 0xB000 missing
        {0xB001, 0xB001, false, true},
        {0xA001, 0x2001, false, false}, // group 0xA000 missing
        {0x9001, 0xB001, false, true},  // 0xB000 holds 0x9000
        {0x9001, 0x1001, false, false},
        {0x8001, 0x0001, false, true}, // a lone 0x8000 is no group
        {0xB001, 0xB001, true, true},
        {0xB001, 0xB041, false, true}, // only the low 6 bits name the mode
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.captured << " " << c.mode << " " << c.exact);
        CaptureChannelModes[3] = c.captured;
        EXPECT_EQ(ChannelModeMatches(c.mode, 3, c.exact), c.expected);
    }
    EXPECT_FALSE(ChannelModeMatches(0xFFFF, -1, false));
    EXPECT_FALSE(ChannelModeMatches(0xFFFF, 36, true));
}
