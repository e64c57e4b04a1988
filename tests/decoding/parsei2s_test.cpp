#include "decoding/parsei2s.h"
#include "encoders_clocked.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Clock = 0,
    Data = 1,
    Ws = 2,
    WordLength = 3,
    Unsigned = 4
};

void Configure(TI2Sparser &dec, uint32_t wordLength, bool toUnsigned = false)
{
    SetOptionValues(dec, Clock, {0, uint32_t(I2sEncoder::CLK), 0});
    SetOptionValues(dec, Data, {0, uint32_t(I2sEncoder::DATA), 0});
    SetOptionValues(dec, Ws, {0, uint32_t(I2sEncoder::WS), 0});
    SetOptionValues(dec, WordLength, {wordLength});
    SetOptionValues(dec, Unsigned, {toUnsigned ? 1u : 0u});
}

Rec Left(uint64_t v, int64_t t)
{
    return {PREC_FRAMESTART, TI2Sparser::I2S_LEFT, v, t};
}
Rec Right(uint64_t v, int64_t t)
{
    return {PREC_FIELD, TI2Sparser::I2S_RIGHT, v, t};
}

} // namespace

TEST(I2SDecoder, StandardFramesWithSignedAndUnsignedWords)
{
    struct Case
    {
        int slotBits;
        int wordBits;
        uint32_t wordLength;
        bool toUnsigned;
        uint32_t left, right;  // sent
        uint64_t wantL, wantR; // decoded
    };
    const Case cases[] = {
        {16, 16, 16, false, 0x8000, 0x7FFF, 0x8000, 0x7FFF},
        {16, 16, 16, true, 0x8000, 0x7FFF, 0x0000, 0xFFFF}, // sign bit inverted
        {32, 24, 24, true, 0xFFFFFF, 0x000001, 0x7FFFFF, 0x800001},
        {24, 24, 16, false, 0xABCDEF, 0x123456, 0xABCD, 0x1234}, // longer slot: first 16 bits
        {16, 16, 24, false, 0xABCD, 0x1234, 0xABCD00, 0x123400}, // short slot: left-justified
        {32, 32, 32, true, 0x80000000, 0x7FFFFFFF, 0, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slotBits << " word " << c.wordLength);
        I2sEncoder e(c.slotBits);
        const auto f1 = e.Frame(c.left, c.right, c.wordBits);
        const auto f2 = e.Frame(c.right, c.left, c.wordBits);
        TI2Sparser dec;
        Configure(dec, c.wordLength, c.toUnsigned);
        const DecodeResult r = RunDecoder(dec, e.Finish());
        const std::vector<Rec> expected = {Left(c.wantL, f1.first), Right(c.wantR, f1.second),
                                           Left(c.wantR, f2.first), Right(c.wantL, f2.second)};
        EXPECT_EQ(Recs(r.frames), expected);
        ASSERT_EQ(r.samples.size(), 4u);
        EXPECT_EQ(r.samples[0].Type(), TI2Sparser::I2S_LEFT); // the type byte names the channel
        EXPECT_EQ(r.samples[1].Type(), TI2Sparser::I2S_RIGHT);
        EXPECT_EQ(r.samples[0].Code(), 0);
    }
}

TEST(I2SDecoder, WordsBeforeTheFirstLeftWordAreDropped)
{
    I2sEncoder e(8);
    e.Slot(true, 0xAA, 8); // a right word first: WS only falls at its end
    const auto f = e.Frame(0x12, 0x34, 8);
    TI2Sparser dec;
    Configure(dec, 8);
    EXPECT_EQ(Recs(RunDecoder(dec, e.Finish()).frames),
              (std::vector<Rec>{Left(0x12, f.first), Right(0x34, f.second)}));
    EXPECT_FALSE(dec.HasFrameIdles());
}

TEST(I2SDecoder, WordSelectIsSeenOnlyOnRisingClockEdges)
{
    // A WS pulse between two rising clock edges changes nothing.
    I2sEncoder e(8);
    const auto f = e.Frame(0x5A, 0xA5, 8);
    Transitions t = e.Finish();
    const int64_t mid = (f.first + f.second) / 2 + 10; // inside a clock-high phase
    t = AddPulse(t, I2sEncoder::WS, mid, 20);
    TI2Sparser dec;
    Configure(dec, 8);
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames),
              (std::vector<Rec>{Left(0x5A, f.first), Right(0xA5, f.second)}));
}

TEST(I2SDecoder, InvertedLinesAndRepeatedRuns)
{
    I2sEncoder e(8);
    const auto f = e.Frame(0x0F, 0xF0, 8);
    Transitions t = e.Finish();
    for (Transition &x : t) {
        x.channels ^= I2sEncoder::DATA | I2sEncoder::WS;
    }
    TI2Sparser dec;
    Configure(dec, 8);
    SetOptionValues(dec, Data, {1, uint32_t(I2sEncoder::DATA), 0});
    SetOptionValues(dec, Ws, {1, uint32_t(I2sEncoder::WS), 0});
    const std::vector<Rec> expected = {Left(0x0F, f.first), Right(0xF0, f.second)};
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames), expected);
    EXPECT_EQ(Recs(RunDecoder(dec, t).frames), expected); // nothing leaks into the next run
}

TEST(I2SDecoder, WordLengthIsKeptToItsRange)
{
    I2sEncoder e(8);
    const auto f = e.Frame(0x81, 0x42, 8);
    TI2Sparser dec;
    Configure(dec, 0); // 0 counts as the shortest length, 4
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    EXPECT_EQ(out, (std::vector<Rec>{Left(0x8, f.first), Right(0x4, f.second)}));

    QStringList v2, v1, v3;
    dec.GetSampleOptions(v2, 2, 0, 2);
    dec.GetSampleOptions(v1, 1, 0, 2);
    dec.GetSampleOptions(v3, 3, 0, 2);
    EXPECT_EQ(v2.size(), 5);
    EXPECT_EQ(v1[2], QStringLiteral("WS,CHANSELECT,1,1,1,true,false"));
    EXPECT_TRUE(v3.isEmpty());
}
