#include "acquisition/kmestatus.h"

#include "acquisition/hwif.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace kel;

TEST(KmeStatus, PacketFieldsKeepOnlyTheirBits)
{
    const uint8_t bytes[8] = {0x86, 0x01, 0x02, 0x03, 0xFC, 0x34, 0x12, 0xFE};
    const TKMEStatusPacket p = DecodeKMEStatus(bytes);
    EXPECT_EQ(p.Flags, 0x86);
    EXPECT_EQ(p.StreamCount, 0x04030201u);
    EXPECT_EQ(p.Counter, 0x21234u);
}

TEST(KmeStatus, StateTableFirstMatchingRowWins)
{
    struct Case
    {
        uint8_t Flags;
        bool Done;
        uint8_t Prefill;
        bool Early;
        uint8_t State, Triggered;
    } cases[] = {
        {0xFF, true, 50, false, HWS_NOTREADY, 0},
        {0x02, true, 50, false, HWS_FULL, 7}, // triggered unchanged
        {0x42, false, 50, false, HWS_IDLE, 1},
        {0x12, false, 50, false, HWS_RESETTING, 1},
        {0x22, false, 50, false, HWS_POSTFILLING, 1},
        {0x29, false, 50, false, HWS_WAITTRIGGER, 0},
        {0x28, false, 50, true, HWS_PREFILLARMED, 0},
        {0x28, false, 50, false, HWS_WAITPREFILL, 0},
        {0x28, false, 0, true, HWS_WAITTRIGGER, 0},
        {0x21, false, 50, false, HWS_WAITRUN, 0},
        {0x20, false, 50, false, HWS_PREFILLING, 0},
        {0x20, false, 0, false, HWS_WAITRUN, 0},
        {0x00, false, 50, false, HWS_HALTED, 0},
    };
    for (const Case &c : cases) {
        uint8_t triggered = 7;
        SCOPED_TRACE(c.Flags);
        EXPECT_EQ(KMEStateOf(c.Flags, c.Done, c.Prefill, c.Early, triggered), c.State);
        EXPECT_EQ(triggered, c.Triggered);
    }
}

TEST(KmeStatus, TransferBlocksLoseTheirHeadersAndPartialWords)
{
    std::vector<uint8_t> transfer(4096 + 4096 + 23);
    std::iota(transfer.begin(), transfer.end(), 0);
    std::vector<std::pair<int64_t, int64_t>> parts; // offset, length
    auto append = [&](const uint8_t *p, int64_t n) { parts.push_back({p - transfer.data(), n}); };
    EXPECT_EQ(SplitKMETransfer(transfer.data(), uint32_t(transfer.size()), append),
              4088 + 4088 + 12);
    EXPECT_EQ(parts,
              (std::vector<std::pair<int64_t, int64_t>>{{8, 4088}, {4104, 4088}, {8200, 12}}));

    for (uint32_t size : {4100u, 9u, 8u}) {
        parts.clear();
        SCOPED_TRACE(size);
        SplitKMETransfer(transfer.data(), size, append);
        EXPECT_EQ(parts.size(), size == 4100 ? 1u : 0u);
    }
}

TEST(KmeStatus, ThresholdDacCodes)
{
    EXPECT_EQ(KMEDacCode(0), 464);
    EXPECT_EQ(KMEDacCode(200), 323);
    EXPECT_EQ(KMEDacCode(-400), 800);
    EXPECT_EQ(KMEDacCode(400), 179);
    EXPECT_EQ(KMEDacCode(-100000), 1023);
    EXPECT_EQ(KMEDacCode(100000), 0);
    EXPECT_EQ(KMEThresholdWord(0), 1u | 358u << 2 | 464u << 12);
}
