#include "acquisition/kmecfg.h"

#include "core/LAData.h"
#include "fakedriver.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

using W = std::vector<uint16_t>;

W slice(const Tfifo &fifo, int from, int count)
{
    W out;
    for (int i = from; i < from + count; ++i)
        out.push_back(fifo[i]);
    return out;
}

// Six one-hot nibble words of each value, interleaved.
W pair(uint32_t a, uint32_t b)
{
    W out;
    for (int s = 20; s >= 0; s -= 4) {
        out.push_back(OneHotWord(a >> s));
        out.push_back(OneHotWord(b >> s));
    }
    return out;
}

// A seven-word header and the trigger units come first.
constexpr int MemoryAt = 428, StoreAt = 440, ChannelsAt = 452;

class KmeCfgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver.DeviceId = 0x5A3C1009;
        driver.SerialNumber = QStringLiteral("000000012345");
        driver.SerialValue = 0x0000123456789ABCULL;
        store = data.CreateBuffer(driver.DeviceId);
        driver.LADataBuff = store;
        cfg.CurrentDriver = [this] { return &driver; };
        cfg.Channels = 18;
    }
    void Capacity(int64_t Entries) { ASSERT_EQ(store->SetCapacity(Entries), Entries); }

    TLAData data{8000000};
    TLADataBuff *store = nullptr;
    test::TFakeDriver driver;
    TKMECFG cfg{1};
};

} // namespace

TEST(KmeCfgWords, OneHotAndLowClearMask)
{
    EXPECT_EQ(OneHotWord(0), 1);
    EXPECT_EQ(OneHotWord(0x1F), 0x8000);
    EXPECT_EQ(LowClearMask(3), 0xFFFFFFF8u);
    EXPECT_EQ(LowClearMask(31), 0x80000000u);
    EXPECT_EQ(LowClearMask(40), 0x80000000u);
}

TEST_F(KmeCfgTest, HeaderNamesTheConnectedDevice)
{
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, 0, 7), (W{12345, 0x1009, 0, 0xCC00, 0x1234, 0x5678, 0x9ABC}));
    driver.SerialNumber = QStringLiteral("KME-A");
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo[0], 0);
    cfg.CurrentDriver = nullptr;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, 0, 7), (W{0, 0, 0, 0xCC00, 0, 0, 0}));
}

TEST_F(KmeCfgTest, MemoryAndStoreWordsFollowThePrefill)
{
    Capacity(10008); // A = 1250
    struct Case
    {
        uint8_t Prefill, Preview;
        uint32_t P, B;
    } cases[] = {
        {0, 0, 1, 1},
        {50, 0, 262143, 625},
        {100, 0, 0x7FFFD, 1248},
        {100, 1, 0x7FFFD, 62}, // preview: A = 125 above 1000 entries
    };
    for (const Case &c : cases) {
        cfg.Prefill = c.Prefill;
        cfg.Preview = c.Preview;
        cfg.Compile();
        SCOPED_TRACE(c.Prefill);
        EXPECT_EQ(slice(cfg.Fifo, MemoryAt, 12), pair(0x7FFFF, c.P));
        EXPECT_EQ(slice(cfg.Fifo, StoreAt, 12), pair(c.Preview ? 125 : 1250, c.B));
    }

    Capacity(1000);
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, StoreAt, 12), pair(124, 62));
    cfg.CurrentDriver = nullptr; // no store: depth 0
    cfg.Preview = 0;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, StoreAt, 12), pair(0, 0xFFFFFFFE));
}

TEST_F(KmeCfgTest, ChannelTablesAndGlitchFilterByChannelCount)
{
    cfg.ChannelEnableMask = 1ULL << 0 | 1ULL << 9 | 1ULL << 3;
    cfg.Compile();
    // 18 channels: pairs for channel n + 9 and n, from n = 8 down.
    W expect(18, 0);
    expect[16] = 0xFF00;
    expect[17] = 0xF0F0;
    expect[11] = 0xF0F0; // channel 3
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt, 18), expect);
    EXPECT_EQ(cfg.Fifo.Count(), ChannelsAt + 18 + 36 + 1);
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt + 18, 2), (W{0xFFFF, 0xFFF8})); // filter off
    EXPECT_EQ(cfg.Fifo[cfg.Fifo.Count() - 1], 0);

    cfg.Channels = 9;
    cfg.FilterEnable = 1;
    cfg.FilterWidth = 2;
    cfg.Compile();
    EXPECT_EQ(cfg.FilterWidth, 4);
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt + 10, 8), (W{0xFF00, 0xF0F0, 0, 0, 0, 0, 0xFF00, 0xF0F0}));
    EXPECT_EQ(cfg.Fifo.Count(), ChannelsAt + 18 + 18 + 1);
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt + 18, 2), (W{0xFFFF, 0xFFF8}));

    cfg.Channels = 4;
    cfg.FilterEnable = 0;
    cfg.FilterWidth = 40;
    cfg.Compile();
    EXPECT_EQ(cfg.FilterWidth, 32);
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt, 16), (W{0xCCCC, 0xAAAA, 0xCCCC, 0xAAAA, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0xCCCC, 0xAAAA, 0xCCCC, 0xAAAA}));
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt + 16, 2), (W{0xFFFF, 0xFFF8})); // off: width ignored
    cfg.FilterEnable = 1;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt + 16, 2), (W{0x8000, 0}));
    EXPECT_EQ(cfg.Fifo.Count(), ChannelsAt + 16 + 8 + 1);

    cfg.ChannelEnableMask = 0;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, ChannelsAt, 16), W(16, 0));

    cfg.Channels = 36; // not a fifth-generation count: one word 0, then the filter words
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo.Count(), ChannelsAt + 1 + 72 + 1);
}
