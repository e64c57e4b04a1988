#include "core/utils_bits.h"

#include <gtest/gtest.h>
#include <random>

using namespace kel;

namespace {

// GatherBits by definition: walk positions Width-1 down to 0, shifting in each masked bit.
int64_t gatherByPositions(int32_t Width, int64_t Value, int64_t Mask)
{
    uint64_t r = 0;
    for (int32_t i = std::min(Width, 64) - 1; i >= 0; --i) {
        if ((uint64_t(Mask) >> i) & 1) {
            r = (r << 1) | ((uint64_t(Value) >> i) & 1);
        }
    }
    return int64_t(r);
}

int64_t scatterByPositions(int32_t Width, int64_t Value, int64_t Mask)
{
    uint64_t r = 0;
    int next = 0;
    for (int32_t i = 0; i < std::min(Width, 64); ++i) {
        if ((uint64_t(Mask) >> i) & 1) {
            r |= ((uint64_t(Value) >> next++) & 1) << i;
        }
    }
    return int64_t(r);
}

} // namespace

TEST(BitHelpers, HighestBits)
{
    EXPECT_EQ(SignificantBits(0x80), 8);
    EXPECT_EQ(HighestBitIndex(0x80), 7);
    EXPECT_EQ(SignificantBits(0), 0);
    EXPECT_EQ(SignificantBits(1), 1);
    EXPECT_EQ(SignificantBits(-1), 64);
    EXPECT_EQ(HighestBitIndex(0), 0);
    EXPECT_EQ(HighestBitIndex(1), 0);
    EXPECT_EQ(HighestBitIndex(INT64_MIN), 63);
    EXPECT_EQ(HighestBit(0), 0u);
    EXPECT_EQ(HighestBit(0x1234), 0x1000u);
    EXPECT_EQ(HighestBit(-1), 0x80000000u);
}

TEST(BitHelpers, ReverseLowBits)
{
    const struct
    {
        uint32_t value;
        int32_t count;
        uint32_t expected;
    } cases[] = {
        {0b1011, 4, 0b1101},          {0x01, 8, 0x80},    {0x1FF, 8, 0xFF}, // bit 8 is dropped
        {0x12345678, 32, 0x1E6A2C48}, {0xFFFFFFFF, 0, 0}, {0b10, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ReverseLowBits(c.value, c.count), c.expected);
    }
}

TEST(BitHelpers, MaskEndBits)
{
    const struct
    {
        int64_t mask, high, low;
    } cases[] = {
        {0, 1LL << 35, 1},
        {0xF0, 0x80, 0x10},
        {(1LL << 35) | 1, 1LL << 35, 1},
        {(1LL << 40) | (1LL << 20), 1LL << 20, 1LL << 20},
        {1LL << 40, 1LL << 35, 1LL << 40}, // nothing at or below bit 35
        {-1, 1LL << 35, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        int64_t high = 0, low = 0;
        GetMaskEndBits(high, low, c.mask);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(low, c.low);
    }
}

TEST(BitHelpers, GatherAndScatter)
{
    const int64_t state = 0xA5C3;
    EXPECT_EQ(GatherBits(36, state, 0xF0), 0xC); // bits 7..4
    EXPECT_EQ(GatherBits(36, state, 0x8001), 0b11);
    EXPECT_EQ(GatherBits(4, state, 0xFF), 0x3); // only positions below Width
    EXPECT_EQ(GatherBits(0, state, 0xFF), 0);
    EXPECT_EQ(GatherBits(32, 0x80000000LL, 0x80000000LL), 1); // channel 31 like any other
    EXPECT_EQ(ScatterBits(36, 0xC, 0xF0), 0xC0);
    EXPECT_EQ(ScatterBits(36, 0b10, 0x8001), 0x8000);
    EXPECT_EQ(GatherBits(64, -1, -1), -1);
    EXPECT_EQ(ScatterBits(64, -1, -1), -1);
}

TEST(BitHelpers, MatchesTheBitWalkOnRandomMasks)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        const int64_t value = int64_t(rng());
        int64_t mask = int64_t(rng() & rng()); // sparse and dense masks
        if (i % 3 == 0) {
            mask &= 0xFFFFFFFFFLL;
        }
        const int32_t width = i % 5 == 0 ? int32_t(rng() % 70) : SignificantBits(mask);
        ASSERT_EQ(GatherBits(width, value, mask), gatherByPositions(width, value, mask));
        ASSERT_EQ(ScatterBits(width, value, mask), scatterByPositions(width, value, mask));
        ASSERT_EQ(bits_detail::ExtractPortable(value, mask), bits_detail::Extract(value, mask));
        ASSERT_EQ(bits_detail::DepositPortable(value, mask), bits_detail::Deposit(value, mask));
        const int64_t packed = GatherBits(64, value, mask);
        ASSERT_EQ(ScatterBits(64, packed, mask), value & mask);
    }
}

TEST(BitHelpers, GatherBetweenEndBits)
{
    const int64_t mask = 0xF0F;
    int64_t high = 0, low = 0;
    GetMaskEndBits(high, low, mask);
    EXPECT_EQ(GatherBitsBetween(mask, 0x50A, high, low), 0x5A);
    EXPECT_EQ(GatherBitsBetween(mask, 0x50A, 0x80, 0x1), 0xA);    // positions 7..0
    EXPECT_EQ(GatherBitsBetween(mask, 0x50A, 0x800, 0x100), 0x5); // positions 11..8
    EXPECT_EQ(GatherBitsBetween(mask, 0x0F0, high, low), 0);      // no shared bit
    EXPECT_EQ(GatherBitsBetween(mask, 0x50A, 0x1, 0x800), 0);     // high below low
}
