#include "acquisition/kmccfg.h"

#include "core/cfgclass.h"
#include "fakedriver.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace kel;

namespace {

using W = std::vector<uint16_t>;

W operator+(W a, const W &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

W rep(const W &w, int n)
{
    W out;
    for (int i = 0; i < n; ++i)
        out = out + w;
    return out;
}

W slice(const Tfifo &fifo, int from, int count)
{
    W out;
    for (int i = from; i < from + count; ++i)
        out.push_back(fifo[i]);
    return out;
}

// Offsets in the base stream: match unit k, product term k, sequencer k, and the tail.
int matchAt(int k)
{
    return (7 - k) * 39;
}
int prodAt(int k)
{
    return 312 + (7 - k) * 3;
}
int seqAt(int k)
{
    return 336 + (3 - k) * 20;
}
constexpr int GateAt = 416, SumAt = 419, BufferAt = 421, MaskAAt = 429, EnableAt = 447;
// The fifth-generation-style KMC50 stream has a seven-word header in front of the units.
constexpr int Kmc5Header = 7, Kmc5MaskAAt = 436, Kmc5EnableAt = 454, Kmc5FilterAt = 490;

// Hand-derived words of units after reset.
const W ResetMatch = W({0xCC00}) + rep({0x0001}, 10) + W({0xFFF8}) + rep({0x0033, 0, 0x0033}, 9);
const W ClearedSeq = W({0xFFFF, 0}) + rep({0x1111}, 9) + W({0x2222}) + rep({0}, 8);
// Buffer 100 % (0xFFFE) and prefill 50 % (0x7FFF), as one-hot nibbles.
const W DefaultBuffer = {0x8000, 0x8000, 0x8000, 0x4000, 0x0080, 0x8000, 0x8000, 0x8000};

TEST(KmcCfg, DefaultStreamIsTheResetUnitsAndTheDefaultTail)
{
    TKMCCFG cfg(1);
    cfg.Compile();
    const W expected = rep(ResetMatch, 8) + rep({0xA000, 0, 0}, 8) + rep(ClearedSeq, 4) +
                       W({0xFFFF, 0, 0}) + W({0, 0}) + DefaultBuffer + rep({0x6FF6}, 18) +
                       rep({0}, 36);
    ASSERT_EQ(cfg.Fifo.Count(), 483);
    EXPECT_EQ(cfg.Fifo.Words(), expected);

    cfg.Compile(); // a second compile starts over
    EXPECT_EQ(cfg.Fifo.Words(), expected);
}

TEST(KmcCfg, MatchUnitsWriteTheirTablesPerChannelPair)
{
    TKMCCFG cfg(1);
    // Channel 0 high and channel 1 low, with a count of 0x12345.
    cfg.SetMatch(0, 0, 0x1, 0x3, 0xABC0000012345ULL, 0);
    // An edge kind: its value is its mask as well (channel 1 only).
    cfg.SetMatch(1, 3, 0x2, 0xFF, 0, 0);
    // Channels 0 to 3 above 5, and below 5.
    cfg.SetMatch(2, 4, 0x5, 0xF, 0, 0);
    cfg.SetMatch(3, 7, 0x5, 0xF, 0, 0);
    cfg.SetMatch(8, 0, 0, 0, 0, 0); // ignored
    cfg.Compile();

    const W counts = {0x0002, 0x0004, 0x0008, 0x0010, 0x0020};
    const W idle = rep({0xFFFF, 0, 0xFFFF}, 8);
    const W zeroCounts = rep({0x0001}, 10);
    EXPECT_EQ(slice(cfg.Fifo, matchAt(0), 39),
              W({0xCC00}) + counts + counts + W({0xFFF8}) + idle + W({0xFFFF, 0, 0x00CC}));
    EXPECT_EQ(cfg.Match[1].Mask, 0x2u);
    EXPECT_EQ(slice(cfg.Fifo, matchAt(1), 39),
              W({0xCC00}) + zeroCounts + W({0xFFF8}) + idle + W({0xFFFF, 0, 0xF00F}));
    EXPECT_EQ(slice(cfg.Fifo, matchAt(2), 39), W({0xCC00}) + zeroCounts + W({0xFFF8}) +
                                                   rep({0xFFFF, 0, 0xFFFF}, 8) +
                                                   W({0x00CC, 0xFFC0, 0x00CC}));
    EXPECT_EQ(slice(cfg.Fifo, matchAt(3), 39), W({0xCC00}) + zeroCounts + W({0x0007}) +
                                                   rep({0xFFFF, 0, 0xFFFF}, 8) +
                                                   W({0x00CC, 0x001F, 0x00CC}));
    EXPECT_EQ(slice(cfg.Fifo, matchAt(4), 39), ResetMatch);
}

TEST(KmcCfg, MatchModesAndAnUnknownKind)
{
    TKMCCFG cfg(1);
    const struct
    {
        int32_t mode;
        uint16_t word;
    } modes[] = {{1, 0xCC00}, {2, 0x0200}, {3, 0x0C00}, {0, 0x4400}, {4, 0x4400}};
    for (const auto &m : modes) {
        cfg.Match[7].Mode = m.mode;
        cfg.Compile();
        EXPECT_EQ(cfg.Fifo[matchAt(7)], m.word) << m.mode;
    }
    // A kind above 7 writes its first twelve words only.
    cfg.Match[7].Mode = 1;
    cfg.SetMatch(7, 9, 0, 0, 0, 0);
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo.Count(), 483 - 27);
    EXPECT_EQ(slice(cfg.Fifo, 0, 12), W({0xCC00}) + rep({0x0001}, 10) + W({0xFFF8}));
    EXPECT_EQ(slice(cfg.Fifo, 12, 39), ResetMatch);
}

TEST(KmcCfg, ProductTermsSumsAndGate)
{
    TKMCCFG cfg(1);
    cfg.SetProduct(0, 0x0021, 0);
    cfg.SetProduct(1, 0x0300, 1); // nothing in the low byte: no input selected
    cfg.SetProduct(2, 0x00F0, 1);
    cfg.SetProduct(9, 0x0011, 0); // ignored
    cfg.SetSumInputs(0x0191);     // bits above 7 unused
    cfg.Gate.Mode = 1;
    cfg.Gate.Sum.Inputs = 0x0C;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, prodAt(0), 3), (W({0xA000, 0xCCCC, 0xAAAA})));
    EXPECT_EQ(slice(cfg.Fifo, prodAt(1), 3), (W({0x2000, 0, 0})));
    EXPECT_EQ(slice(cfg.Fifo, prodAt(2), 3), (W({0x2000, 0x8000, 0xFFFF})));
    EXPECT_EQ(slice(cfg.Fifo, prodAt(3), 3), (W({0xA000, 0, 0})));
    EXPECT_EQ(slice(cfg.Fifo, GateAt, 3), (W({0x8000, 0, 0xFF00 | 0xF0F0})));
    EXPECT_EQ(slice(cfg.Fifo, SumAt, 2), (W({0xFFAA, 0xAAAA})));

    cfg.Gate.Mode = 2;
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo[GateAt], 0x7FFF);
}

TEST(KmcCfg, SequencerWordsSelectionsAndSums)
{
    TKMCCFG cfg(1);
    TKMCSEQ &seq = cfg.Seq[0];
    seq.Mode = 1;
    seq.CountSource = 3;
    seq.Selectors[0] = 3u << 18; // selection 9 of word 0
    seq.Selectors[1] = 2;
    seq.Selectors[2] = 0;
    seq.Selectors[3] = 3;
    seq.Sums[3].Inputs = 0x01;
    seq.Sums[0].Inputs = 0x20;
    cfg.Seq[1].Mode = 2;
    cfg.Seq[1].CountSource = 4;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, seqAt(0), 20), W({0xFFFF, 0x4000, 0x1118}) + rep({0x1111}, 8) +
                                                 W({0x8141}) + W({0, 0xAAAA}) + rep({0}, 4) +
                                                 W({0xCCCC, 0}));
    EXPECT_EQ(slice(cfg.Fifo, seqAt(1), 2), (W({0x8000, 0})));
    EXPECT_EQ(slice(cfg.Fifo, seqAt(2), 20), ClearedSeq);

    seq.Clear();
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, seqAt(0), 20), ClearedSeq);
}

TEST(KmcCfg, BufferAndPrefillAreClampedAndKept)
{
    const struct
    {
        bool kmc5;
        bool preview;
        uint8_t buffer, prefill;
        uint8_t keptBuffer;
        W words;
    } cases[] = {
        // clang-format off
        {false, false, 100, 50, 100, DefaultBuffer},
        // 1 %: 654; prefill 0 gives 1.
        {false, false, 0, 0, 1, {0x0001, 0x0004, 0x0100, 0x4000, 0x0001, 0x0001, 0x0001, 0x0002}},
        // Above 100 % counts as 100 %; prefill 100 gives the buffer value minus 2.
        {false, false, 250, 100, 100, {0x8000, 0x8000, 0x8000, 0x4000, 0x8000, 0x8000, 0x8000, 0x1000}},
        // 30 %: 19,660; a prefill above 100 % counts as 100 %.
        {false, false, 30, 255, 30, {0x0010, 0x1000, 0x1000, 0x1000, 0x0010, 0x1000, 0x1000, 0x0400}},
        // Preview: 254 and half of it, whatever the percents; 126 for the KMC50.
        {false, true, 0, 0, 1, {0x0001, 0x0001, 0x8000, 0x4000, 0x0001, 0x0001, 0x0080, 0x8000}},
        {true, true, 40, 90, 40, {0x0001, 0x0001, 0x0080, 0x4000, 0x0001, 0x0001, 0x0008, 0x8000}},
        {true, false, 0, 100, 1, {0x0001, 0x0004, 0x0100, 0x4000, 0x0001, 0x0004, 0x0100, 0x1000}},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.kmc5 << c.preview << int(c.buffer) << "/" << int(c.prefill));
        std::unique_ptr<TKMCCFG> cfg =
            c.kmc5 ? std::make_unique<TKMC5CFG>(1) : std::make_unique<TKMCCFG>(1);
        cfg->Preview = c.preview;
        cfg->BufferSize = c.buffer;
        cfg->Prefill = c.prefill;
        cfg->Compile();
        EXPECT_EQ(slice(cfg->Fifo, BufferAt + (c.kmc5 ? Kmc5Header : 0), 8), c.words);
        EXPECT_EQ(cfg->BufferSize, c.keptBuffer);
    }
}

TEST(KmcCfg, ChannelMaskAndEnableWordsNormalAndWide)
{
    TKMCCFG cfg(1);
    cfg.ChannelMaskA = 1ULL << 0 | 1ULL << 19;
    cfg.ChannelEnableMask = 0x5; // channels 0 and 2
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, MaskAAt, 18), rep({0}, 16) + W({0x0FF0, 0x6666}));
    EXPECT_EQ(slice(cfg.Fifo, EnableAt, 36), rep({0}, 33) + W({0xAAAA, 0, 0xAAAA}));

    // Wide: mask A per sample pair, the enable mask repeated above half the channels.
    cfg.Wide = 1;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, MaskAAt, 18), rep({0}, 17) + W({0x3FFC}));
    EXPECT_EQ(slice(cfg.Fifo, EnableAt, 36),
              rep({0}, 15) + W({0xAAAA, 0, 0xAAAA}) + rep({0}, 15) + W({0xAAAA, 0, 0xAAAA}));

    // An 18-channel model writes 18 enable words.
    cfg.Wide = 0;
    cfg.Channels = 18;
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo.Count(), 483 - 18);
}

TEST(KmcCfg, Kmc5HeaderEnablePairsAndGlitchFilter)
{
    test::TFakeDriver driver;
    driver.DeviceId = 0x5A3C1007;
    driver.SerialNumber = QStringLiteral("70000");
    driver.SerialValue = 0x0000123456789ABCULL;
    TKMC5CFG cfg(1);
    cfg.CurrentDriver = [&] { return &driver; };
    cfg.ChannelEnableMask = 1ULL << 0 | 1ULL << 18 | 1ULL << 1;
    cfg.Compile();
    ASSERT_EQ(cfg.Fifo.Count(), 562);
    EXPECT_EQ(slice(cfg.Fifo, 0, 7),
              (W({0, 0x1007, 70000 & 0xFFFF, 0xCC00, 0x1234, 0x5678, 0x9ABC})));
    EXPECT_EQ(slice(cfg.Fifo, Kmc5Header + matchAt(7), 39), ResetMatch);
    EXPECT_EQ(slice(cfg.Fifo, Kmc5MaskAAt, 18), rep({0x6FF6}, 18));
    EXPECT_EQ(slice(cfg.Fifo, Kmc5EnableAt, 36),
              rep({0, 0}, 16) + W({0, 0xF0F0}) + W({0xFF00, 0xF0F0}));
    EXPECT_EQ(slice(cfg.Fifo, Kmc5FilterAt, 72), rep({0xFFFF, 0xFFF8}, 36)); // filter off

    cfg.Wide = 1;
    cfg.FilterEnable = 1;
    cfg.FilterWidth = 10;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, Kmc5EnableAt, 36), rep({0, 0}, 16) + rep({0xF0F0, 0xF0F0}, 2));
    EXPECT_EQ(slice(cfg.Fifo, Kmc5FilterAt, 72), rep({0xFFFF, 0xFE00}, 36));
    cfg.FilterEnable = 0;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, Kmc5EnableAt + 32, 4), (W({0xCCCC, 0xAAAA, 0xCCCC, 0xAAAA})));

    // The width is clamped to 4 to 32 and kept.
    cfg.FilterEnable = 1;
    cfg.FilterWidth = 40;
    cfg.Compile();
    EXPECT_EQ(cfg.FilterWidth, 32);
    EXPECT_EQ(slice(cfg.Fifo, Kmc5FilterAt, 2), (W({0x8000, 0x0000})));
    cfg.FilterWidth = 1;
    cfg.Compile();
    EXPECT_EQ(cfg.FilterWidth, 4);
    EXPECT_EQ(slice(cfg.Fifo, Kmc5FilterAt, 2), (W({0xFFFF, 0xFFF8})));

    // A serial text that is not a number, or no driver at all, gives zeros.
    driver.SerialNumber = QStringLiteral("?");
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo[2], 0);
    cfg.CurrentDriver = nullptr;
    cfg.Compile();
    EXPECT_EQ(slice(cfg.Fifo, 0, 7), (W({0, 0, 0, 0xCC00, 0, 0, 0})));
}

// Bitwise reflected CRC-32 (polynomial 0xEDB88320), register starting at all ones, no
// final inversion.
uint32_t referenceCrc(const W &words)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint16_t w : words) {
        for (uint8_t byte : {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
        }
    }
    return crc == 0 ? 1 : crc;
}

TEST(KmcCfg, ChecksumIsTheCrc32OfTheWordsLowByteFirst)
{
    TKMCCFG cfg(1);
    cfg.SetMatch(0, 0, 0x1, 0x3, 0x12345, 0);
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo.Checksum(), referenceCrc(cfg.Fifo.Words()));
    const uint32_t before = cfg.Fifo.Checksum();
    cfg.SetProduct(3, 0x0012, 0);
    cfg.Compile();
    EXPECT_EQ(cfg.Fifo.Checksum(), referenceCrc(cfg.Fifo.Words()));
    EXPECT_NE(cfg.Fifo.Checksum(), before);

    // The reference agrees with zlib's CRC-32, which inverts the register at the end.
    QByteArray bytes;
    for (uint16_t w : cfg.Fifo.Words())
        bytes.append(static_cast<char>(w & 0xFF)).append(static_cast<char>(w >> 8));
    const uint32_t zlibCrc = static_cast<uint32_t>(crc32(
        0, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(cfg.Fifo.Checksum(), ~zlibCrc);
}

TEST(KmcCfg, DefaultsAndStoredKeys)
{
    TKMC4CFG kmc4(2);
    EXPECT_EQ(kmc4.Dac1, 200);
    EXPECT_EQ(kmc4.Dac2, 200);
    EXPECT_EQ(kmc4.Mode, 2);
    EXPECT_EQ(kmc4.FilterWidth, 4);

    TKMCCFG cfg(1);
    EXPECT_EQ(cfg.Dac1, 165);
    cfg.BufferSize = 70;
    cfg.Prefill = 10;
    cfg.ChannelEnableMask = 0x8000000FFFFFFFFFULL;
    cfg.EarlyTrigger = 0;
    cfg.Dac1 = 120;
    cfg.Dac2 = 330;
    cfg.FilterEnable = 1;
    cfg.FilterWidth = 12;
    Tcfg store;
    cfg.SaveToCfg(store);
    EXPECT_EQ(store.Lines(),
              QStringList({"bsize=70", "prefill=10", "chenmask=-9223371968135299073", "etrig=0",
                           "dac1=120", "dac2=330", "fltren=1", "fltrw=12"}));

    TKMC4CFG loaded(1);
    loaded.SetMatch(0, 1, 1, 1, 1, 0); // cleared by the defaults the load starts with
    loaded.LoadFromCfg(store);
    EXPECT_EQ(loaded.BufferSize, 70);
    EXPECT_EQ(loaded.Prefill, 10);
    EXPECT_EQ(loaded.ChannelEnableMask, 0x8000000FFFFFFFFFULL);
    EXPECT_EQ(loaded.EarlyTrigger, 0);
    EXPECT_EQ(loaded.Dac1, 120);
    EXPECT_EQ(loaded.Dac2, 330);
    EXPECT_EQ(loaded.FilterEnable, 1);
    EXPECT_EQ(loaded.FilterWidth, 12);
    EXPECT_EQ(loaded.Match[0].Kind, 0);

    // Missing keys take the defaults of the variant.
    TKMC4CFG empty(1);
    empty.Dac1 = 5;
    empty.LoadFromCfg(Tcfg());
    EXPECT_EQ(empty.Dac1, 200);
    EXPECT_EQ(empty.BufferSize, 100);
}

} // namespace
