#include "decoding/parseSPI.h"
#include "encoders_clocked.h"

#include <gtest/gtest.h>

#include <random>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Clock = 0,
    Mosi = 1,
    Miso = 2,
    SS = 3,
    MosiEdge = 4,
    MisoEdge = 5,
    SSLevel = 6,
    FieldTimeout = 7,
    Skip = 8,
    FieldLength = 9,
    BitOrder = 10,
    ShowFieldIdles = 11,
    ShowPartial = 12,
    ShowFrameIdles = 13,
    FrameLength = 14,
    FrameTimeout = 15,
    FrameOnSS = 16
};

constexpr int64_t kHalf = 100;

void Configure(TSPIparser &dec, uint32_t mosiEdge, uint32_t misoEdge, uint32_t ssFlags = 0)
{
    SetOptionValues(dec, Clock, {0, uint32_t(SpiEncoder::CLK), 0, 0});
    SetOptionValues(dec, Mosi, {0, uint32_t(SpiEncoder::MOSI), 0});
    SetOptionValues(dec, Miso, {0, uint32_t(SpiEncoder::MISO), 0});
    SetOptionValues(dec, SS, {ssFlags, uint32_t(SpiEncoder::SS), 0});
    SetOptionValues(dec, MosiEdge, {mosiEdge});
    SetOptionValues(dec, MisoEdge, {misoEdge});
}

uint64_t Value(uint32_t mosi, uint32_t miso)
{
    return (uint64_t(mosi) << 24) | miso;
}

Rec Field(uint32_t mosi, uint32_t miso, int64_t t, uint8_t type = PREC_FIELD)
{
    return {type, 0, Value(mosi, miso), t};
}
Rec Partial(uint32_t mosi, uint32_t miso, int64_t t, uint8_t type = PREC_FIELD)
{
    return {type, 1, Value(mosi, miso), t};
}
Rec Idle(uint8_t type, int64_t t)
{
    return {type, 0, 0, t};
}

// Time of the last sampling edge of a transfer of `bits` bits that started at `first`.
int64_t LastSample(int64_t first, int bits)
{
    return first + (bits - 1) * 2 * kHalf;
}

} // namespace

TEST(SPIDecoder, FourModesWithSlaveSelect)
{
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        SpiEncoder e(mode, kHalf);
        e.Select(true);
        const int64_t a = e.Transfer(0xA5, 0x3C, 8);
        const int64_t b = e.Transfer(0x0F, 0xF1, 8);
        e.Select(false);
        e.Idle(1000);
        TSPIparser dec;
        Configure(dec, e.SampleEdge(), e.SampleEdge());
        const std::vector<Rec> expected = {
            Field(0xA5, 0x3C, a), Idle(PREC_FIELDIDLE, LastSample(a, 8)), Field(0x0F, 0xF1, b),
            Idle(PREC_FIELDIDLE, LastSample(b, 8))};
        EXPECT_EQ(Recs(RunDecoder(dec, e.Finish()).frames), expected);

        // With the other SS level nothing is read.
        SetOptionValues(dec, SSLevel, {1});
        EXPECT_TRUE(RunDecoder(dec, e.Finish()).frames.empty());
    }
}

TEST(SPIDecoder, MixedEdgesTakeOneSamplePerEdge)
{
    // Mode 1 shifts on the rising edge and keeps the bit through the falling edge, so MISO
    // read on the rising and MOSI on the falling edge both see every bit.
    SpiEncoder e(1, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0x96, 0x69, 8);
    e.Select(false);
    TSPIparser dec;
    Configure(dec, 0, 1);
    const DecodeResult r = RunDecoder(dec, e.Finish());
    // The field starts at the first rising edge (the first sample) and completes on the
    // eighth falling edge (the sixteenth sample).
    const std::vector<Rec> expected = {Field(0x96, 0x69, a - kHalf),
                                       Idle(PREC_FIELDIDLE, LastSample(a, 8))};
    EXPECT_EQ(Recs(r.frames), expected);
}

TEST(SPIDecoder, InvertedOrIgnoredSlaveSelectIsNotUsed)
{
    SpiEncoder e(0, kHalf); // SS stays inactive throughout
    const int64_t a = e.Transfer(0x12, 0x34, 8);
    for (uint32_t flags : {1u, 2u, 3u}) {
        TSPIparser dec;
        Configure(dec, 1, 1, flags);
        const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], Field(0x12, 0x34, a));
    }
    TSPIparser used;
    Configure(used, 1, 1, 0);
    EXPECT_TRUE(RunDecoder(used, e.Finish()).frames.empty());
}

TEST(SPIDecoder, PartialFieldsAreLeftAlignedAndCanBeHidden)
{
    SpiEncoder e(0, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0xC3, 0x81, 8);
    const int64_t p = e.Transfer(0x2D, 0x15, 6); // 12 of 16 samples, then SS goes inactive
    e.Select(false);
    const int64_t ssOff = e.Now() - kHalf;
    e.Select(true);
    const int64_t b = e.Transfer(0x55, 0xAA, 8);
    e.Select(false);
    const Transitions t = e.Finish();

    TSPIparser dec;
    Configure(dec, 1, 1);
    SetOptionValues(dec, FrameLength, {2});
    std::vector<Rec> expected = {
        Field(0xC3, 0x81, a, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, LastSample(a, 8)),
        Partial(0x2D << 2, 0x15 << 2, p),      Idle(PREC_FRAMEIDLE, ssOff),
        Field(0x55, 0xAA, b, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, LastSample(b, 8))};
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames), expected);

    // Hidden partial fields do not count towards the frame length.
    SetOptionValues(dec, ShowPartial, {0});
    expected = {Field(0xC3, 0x81, a, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, LastSample(a, 8)),
                Idle(PREC_FIELDIDLE, ssOff), Field(0x55, 0xAA, b, PREC_FIELD),
                Idle(PREC_FRAMEIDLE, LastSample(b, 8))};
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames), expected);
}

TEST(SPIDecoder, LeastSignificantBitFirst)
{
    SpiEncoder e(3, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0xB4, 0x1E, 8, true);
    const int64_t p = e.Transfer(0x2D, 0x15, 6, true);
    e.Select(false);
    TSPIparser dec;
    Configure(dec, 1, 1);
    SetOptionValues(dec, BitOrder, {1});
    const std::vector<Rec> out =
        WithoutType(Recs(RunDecoder(dec, e.Finish()).frames), PREC_FIELDIDLE);
    // Received least significant bit first, a partial field's bits already stand where a
    // complete field has them.
    EXPECT_EQ(out, (std::vector<Rec>{Field(0xB4, 0x1E, a), Partial(0x2D, 0x15, p)}));
}

TEST(SPIDecoder, SkippedSamplesSyncToAStreamThatStartsMidWord)
{
    // The capture starts after the first bit of a word: 7 bits left, then whole words.
    SpiEncoder e(0, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0x5A & 0x7F, 0x3C & 0x7F, 7);
    const int64_t b = e.Transfer(0x81, 0x7E, 8);
    const int64_t c = e.Transfer(0xF0, 0x0F, 8);
    const Transitions t = e.Finish();
    TSPIparser dec;
    Configure(dec, 1, 1);
    SetOptionValues(dec, Skip, {2});
    SetOptionValues(dec, ShowFieldIdles, {0});
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames),
              (std::vector<Rec>{Field(0x5A, 0x3C, a), Field(0x81, 0x7E, b), Field(0xF0, 0x0F, c)}));

    // 18 samples are one field plus one bit: the skip count is taken modulo the field.
    SetOptionValues(dec, Skip, {18});
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames)[1], Field(0x81, 0x7E, b));

    // Without skipping every field is one bit off.
    SetOptionValues(dec, Skip, {0});
    EXPECT_NE(Recs(RunDecoder(dec, t).frames)[1], Field(0x81, 0x7E, b));
}

TEST(SPIDecoder, IdleTimeOutsInNanosecondsAtEveryTimeScale)
{
    for (uint32_t scale : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "time scale " << scale);
        const int64_t half = kHalf * scale;
        SpiEncoder e(0, half);
        e.Select(true);
        const int64_t a = e.Transfer(0x15, 0x0A, 5); // stalls after 5 bits
        e.Idle(3000 * scale);
        const int64_t b = e.Transfer(0xFF, 0x00, 8);
        e.Idle(1500 * scale); // shorter than the frame time-out
        const int64_t c = e.Transfer(0x01, 0x80, 8);
        TSPIparser dec;
        Configure(dec, 1, 1);
        SetOptionValues(dec, FieldTimeout, {1000, 0});
        SetOptionValues(dec, FrameTimeout, {2000, 0});
        const int64_t aLast = a + 4 * 2 * half;
        const int64_t bLast = b + 7 * 2 * half;
        const std::vector<Rec> expected = {
            Partial(0x15 << 3, 0x0A << 3, a, PREC_FRAMESTART),
            Idle(PREC_FIELDIDLE, aLast + 1000 * scale),
            Idle(PREC_FRAMEIDLE, aLast + 1000 * scale + 2000 * scale),
            Field(0xFF, 0x00, b, PREC_FRAMESTART),
            Idle(PREC_FIELDIDLE, bLast),
            Field(0x01, 0x80, c, PREC_FIELD),
            Idle(PREC_FIELDIDLE, c + 7 * 2 * half)};
        EXPECT_EQ(Recs(RunDecoder(dec, e.Finish(), scale).frames), expected);
    }
}

TEST(SPIDecoder, FrameOnSlaveSelect)
{
    SpiEncoder e(0, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0x11, 0x22, 8);
    const int64_t b = e.Transfer(0x33, 0x44, 8);
    e.Select(false);
    const int64_t off = e.Now() - kHalf;
    TSPIparser dec;
    Configure(dec, 1, 1);
    SetOptionValues(dec, FrameOnSS, {1});
    const std::vector<Rec> expected = {
        Field(0x11, 0x22, a, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, LastSample(a, 8)),
        Field(0x33, 0x44, b), Idle(PREC_FIELDIDLE, LastSample(b, 8)), Idle(PREC_FRAMEIDLE, off)};
    EXPECT_EQ(Recs(RunDecoder(dec, e.Finish()).frames), expected);
    EXPECT_TRUE(dec.HasFrameIdles());
    SetOptionValues(dec, ShowFrameIdles, {0});
    EXPECT_FALSE(dec.HasFrameIdles());
}

TEST(SPIDecoder, FieldLengthIsKeptToItsRange)
{
    SpiEncoder e(0, kHalf);
    e.Select(true);
    const int64_t a = e.Transfer(0xB, 0x4, 4);
    e.Select(false);
    SpiEncoder f(0, kHalf);
    f.Select(true);
    const int64_t b = f.Transfer(0x24ABCD, 0x135799, 24);
    f.Select(false);
    TSPIparser dec;
    Configure(dec, 1, 1);
    SetOptionValues(dec, ShowFieldIdles, {0});
    SetOptionValues(dec, FieldLength, {0}); // taken as 2 bits
    EXPECT_EQ(Recs(RunDecoder(dec, e.Finish()).frames),
              (std::vector<Rec>{Field(0x2, 0x1, a), Field(0x3, 0x0, a + 4 * kHalf)}));
    SetOptionValues(dec, FieldLength, {99}); // taken as 24 bits
    EXPECT_EQ(Recs(RunDecoder(dec, f.Finish()).frames),
              (std::vector<Rec>{Field(0x24ABCD, 0x135799, b)}));
}

TEST(SPIDecoder, RandomSelectAndPausesKeepTheStoreOrder)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        SpiEncoder e(int(rng() % 4), kHalf);
        for (int i = 0; i < 100; ++i) {
            const uint32_t k = rng() % 4;
            if (k == 0) {
                e.Select((rng() & 1) != 0);
            } else if (k == 1) {
                e.Idle(int64_t(rng() % 4000));
            } else {
                e.Transfer(rng(), rng(), 1 + int(rng() % 12));
            }
        }
        TSPIparser dec;
        Configure(dec, rng() % 2, rng() % 2);
        SetOptionValues(dec, FieldLength, {uint32_t(2 + rng() % 10)});
        SetOptionValues(dec, Skip, {uint32_t(rng() % 5)});
        SetOptionValues(dec, FieldTimeout, {uint32_t(rng() % 2000), 0});
        SetOptionValues(dec, FrameTimeout, {uint32_t(rng() % 3000), 0});
        SetOptionValues(dec, FrameLength, {uint32_t(rng() % 3)});
        SetOptionValues(dec, FrameOnSS, {uint32_t(rng() % 2)});
        const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
        int64_t lastField = INT64_MIN;
        for (size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " record " << i << out[i]);
            if (i > 0) {
                EXPECT_GE(out[i].time, out[i - 1].time);
            }
            if (out[i].type == PREC_FIELD || out[i].type == PREC_FRAMESTART) {
                EXPECT_GT(out[i].time, lastField);
                lastField = out[i].time;
            }
        }
    }
}
