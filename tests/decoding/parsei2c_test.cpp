#include "decoding/parsei2c.h"
#include "encoders.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Skip = 3,
    Cbus = 4,
    HsMaster = 7,
    TenBit = 8,
    Truncated = 9,
    ShowAcks = 10,
    RawAddr = 11,
    ShowIdles = 12
};

std::vector<Rec> Decode(TI2Cparser &p, I2CEncoder &e)
{
    return Recs(RunDecoder(p, e.Finish()).frames);
}

} // namespace

TEST(I2CDecoder, WriteTransactionGivesStartAddressDirectionDataStop)
{
    I2CEncoder e;
    const int64_t s = e.Start();
    const int64_t a = e.Byte(0xA0);
    const int64_t rw = e.LastAckTime() - 1000 * 2; // eighth clock: one clock before the ACK
    const int64_t d = e.Byte(0x5A);
    const int64_t p = e.Stop();
    TI2Cparser dec;
    const std::vector<Rec> expected = {
        {PREC_FRAMESTART, 0, 0, s}, {PREC_FIELD, 2, 0xA0, a}, {PREC_FIELD, 7, 0, rw},
        {PREC_FIELD, 4, 0x5A, d},   {PREC_FIELD, 1, 0, p},    {PREC_FRAMEIDLE, 0, 0, p},
    };
    EXPECT_EQ(Decode(dec, e), expected);
    EXPECT_TRUE(dec.HasFrameIdles());
}

TEST(I2CDecoder, ReadWithRepeatedStartAcksIdlesAndRawAddresses)
{
    I2CEncoder e;
    e.Start();
    e.Byte(0x50 << 1);
    e.Byte(0x10);
    const int64_t sr = e.RepeatedStart();
    const int64_t a = e.Byte((0x50 << 1) | 1);
    const int64_t ack = e.LastAckTime();
    e.Byte(0x33, true); // the master ends the read with a NAK
    const int64_t nak = e.LastAckTime();
    e.Stop();

    TI2Cparser dec;
    std::vector<Rec> out = Decode(dec, e);
    auto has = [&out](const Rec &r) { return std::find(out.begin(), out.end(), r) != out.end(); };
    EXPECT_TRUE(has({PREC_FRAMESTART, 0, 1, sr}));    // Sr
    EXPECT_TRUE(has({PREC_FIELD, 8, 0, ack - 2000})); // READ
    EXPECT_TRUE(has({PREC_FIELD, 6, 0, nak}));        // NAK always shown
    EXPECT_FALSE(has({PREC_FIELD, 5, 0, ack}));       // ACK only on request

    SetOptionValues(dec, ShowAcks, {1});
    SetOptionValues(dec, RawAddr, {1});
    SetOptionValues(dec, ShowIdles, {1});
    out = Decode(dec, e);
    EXPECT_TRUE(has({PREC_FIELD, 5, 0, ack}));
    EXPECT_TRUE(has({PREC_FIELD, 3, 0xA1, a})); // Addr8 with the direction bit
    EXPECT_FALSE(has({PREC_FIELD, 8, 0, ack - 2000}));
    EXPECT_TRUE(has({PREC_FIELDIDLE, 0, 0, ack}));
    EXPECT_TRUE(has({PREC_FIELDIDLE, 0, 0, sr}));
}

TEST(I2CDecoder, AddressClassesFollowTheirSwitches)
{
    struct Case
    {
        uint8_t byte;
        int switchRow;
        uint8_t on, off;
    };
    const Case cases[] = {
        {0x00, -1, 9, 9},        {0x01, -1, 10, 10},      {0x03, Cbus, 12, 2},
        {0x0A, HsMaster, 11, 2}, {0x05, Cbus + 1, 13, 2}, {0xF9, Cbus + 2, 13, 2},
        {0xF0, TenBit, 14, 2},   {0xA0, -1, 2, 2},
    };
    for (const Case &c : cases) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << int(c.byte) << " switch " << on);
            I2CEncoder e;
            e.Start();
            const int64_t a = e.Byte(c.byte);
            e.Stop();
            TI2Cparser dec;
            if (c.switchRow >= 0) {
                SetOptionValues(dec, c.switchRow, {on ? 0u : 1u});
            }
            const std::vector<Rec> out = Decode(dec, e);
            ASSERT_GE(out.size(), 2u);
            EXPECT_EQ(out[1], (Rec{PREC_FIELD, on ? c.on : c.off, c.byte, a}));
        }
    }
}

TEST(I2CDecoder, CbusIgnoresClocksUntilTheNextStart)
{
    I2CEncoder e;
    e.Start();
    e.Byte(0x03);
    e.Byte(0x55);
    e.Byte(0x66);
    const int64_t s = e.RepeatedStart();
    const int64_t a = e.Byte(0xA0);
    e.Stop();
    TI2Cparser dec;
    const std::vector<Rec> out = WithoutType(Decode(dec, e), PREC_FRAMEIDLE);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1].code, 12);
    EXPECT_EQ(out[2], (Rec{PREC_FRAMESTART, 0, 0, s})); // the bus counts as idle again
    EXPECT_EQ(out[3], (Rec{PREC_FIELD, 2, 0xA0, a}));
}

TEST(I2CDecoder, StopAfterCbusIsNotAlsoATruncatedByte)
{
    I2CEncoder e;
    const int64_t s = e.Start();
    const int64_t a = e.Byte(0x03);
    const int64_t p = e.Stop();
    TI2Cparser dec;
    SetOptionValues(dec, Truncated, {2});
    const std::vector<Rec> expected = {{PREC_FRAMESTART, 0, 0, s},
                                       {PREC_FIELD, 12, 3, a},
                                       {PREC_FIELD, 1, 0, p},
                                       {PREC_FRAMEIDLE, 0, 0, p}};
    EXPECT_EQ(Decode(dec, e), expected);
}

TEST(I2CDecoder, GlitchFilterDropsShortSdaPulses)
{
    for (int64_t width : {20, 50}) {
        I2CEncoder e;
        e.SdaPulse(width);
        TI2Cparser dec;
        EXPECT_TRUE(Decode(dec, e).empty()) << width;
    }
    // 60 ns at two ticks per ns is 120 ticks: the filter is converted by the time scale.
    I2CEncoder e;
    e.SdaPulse(90);
    TI2Cparser dec;
    EXPECT_TRUE(Recs(RunDecoder(dec, e.Finish(), 2).frames).empty());
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish(), 1).frames);
    ASSERT_EQ(out.size(), 3u); // START, then STOP and its frame idle
    EXPECT_EQ(out[0].type, PREC_FRAMESTART);
    EXPECT_EQ(out[1].code, 1);
}

TEST(I2CDecoder, TruncatedBytesByMode)
{
    struct Case
    {
        int bits;
        uint32_t mode;
        bool shown;
    };
    const Case cases[] = {{3, 0, false}, {3, 1, true}, {1, 1, true},
                          {0, 2, false}, {1, 2, true}, {0, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, mode " << c.mode);
        I2CEncoder e;
        e.Start();
        e.Byte(0xA0);
        int64_t first = 0;
        for (int i = 0; i < c.bits; ++i) {
            const int64_t t = e.Bit(i % 2 == 0);
            first = i == 0 ? t : first;
        }
        const int64_t p = e.Stop();
        const int64_t stopClock = p - 1000;
        TI2Cparser dec;
        SetOptionValues(dec, Truncated, {c.mode});
        const std::vector<Rec> out = Decode(dec, e);
        ASSERT_GE(out.size(), 3u);
        const Rec &beforeStop = out[out.size() - 3];
        EXPECT_EQ(out[out.size() - 2], (Rec{PREC_FIELD, 1, 0, p}));
        if (c.shown) {
            // The STOP's own clock edge counts as one more (low) bit.
            const uint64_t value = (c.bits == 3 ? 5 : (c.bits == 2 ? 2 : c.bits)) << 1;
            EXPECT_EQ(beforeStop, (Rec{PREC_FIELD, 15, value, c.bits ? first : stopClock}));
        } else {
            EXPECT_NE(beforeStop.code, 15);
        }
    }
}

TEST(I2CDecoder, PendingBitsAtTheEndOfTheCaptureAreTruncated)
{
    I2CEncoder e;
    e.Start();
    e.Byte(0xA0);
    const int64_t first = e.Bit(true);
    e.Bit(true);
    TI2Cparser dec;
    SetOptionValues(dec, Truncated, {1});
    const std::vector<Rec> out = Decode(dec, e);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), (Rec{PREC_FIELD, 15, 3, first}));
}

TEST(I2CDecoder, SkipBitsStartsInsideADataByte)
{
    I2CEncoder e;
    e.SclLow();
    for (int i = 0; i < 5; ++i) { // the last five bits of a byte whose first three were lost
        e.Bit(i % 2 != 0);
    }
    e.Bit(false); // its ACK
    const int64_t d = e.Byte(0x42);
    e.Stop();
    TI2Cparser dec;
    SetOptionValues(dec, Skip, {3});
    const std::vector<Rec> out = Decode(dec, e);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].code, 4);
    EXPECT_EQ(out[0].value, 0x0A);
    EXPECT_EQ(out[1], (Rec{PREC_FIELD, 4, 0x42, d}));

    SetOptionValues(dec, Skip, {8}); // starts at an acknowledge bit
    EXPECT_EQ(Decode(dec, e)[0].type, PREC_FIELD);
}

TEST(I2CDecoder, SelfDescriptionByConfigurationVersion)
{
    TI2Cparser dec;
    QStringList v2, v1, v3, frame;
    dec.GetSampleOptions(v2, 2, 0, 2);
    dec.GetSampleOptions(v1, 1, 0, 2);
    dec.GetSampleOptions(v3, 3, 0, 2);
    dec.GetFrameOptions(frame, 3, 0, 2);
    EXPECT_EQ(v2.size(), 10);
    EXPECT_EQ(v2[0], QStringLiteral("Clock(SCL),CHANDATSELECT,1,1,1,true,false,false,0"));
    EXPECT_EQ(v1[1], QStringLiteral("Data(SDA),chanselect,2,1,1,true,false"));
    EXPECT_TRUE(v3.isEmpty());
    EXPECT_EQ(frame.size(), 3);
}
