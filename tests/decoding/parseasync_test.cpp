#include "decoding/parseasync.h"
#include "encoders.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Baud = 1,
    CustomBaud = 2,
    DataBits = 3,
    Parity = 4,
    Glitch = 5,
    Skip = 6,
    Msb = 7,
    FrameLength = 8,
    Timeout = 9,
    FrameOnAddress = 10,
    Reframe = 11,
    FieldIdles = 12,
    FrameIdles = 13
};

constexpr double kBit115k = 1e9 / 115200.0;

std::vector<Rec> Fields(const std::vector<Rec> &recs)
{
    std::vector<Rec> out;
    for (const Rec &r : recs) {
        if (r.type == PREC_FIELD || r.type == PREC_FRAMESTART) {
            out.push_back(r);
        }
    }
    return out;
}

} // namespace

TEST(AsyncDecoder, SampleOffsetsRoundHalfToEven)
{
    TAsyncParser dec;
    dec.SetRunParam(0, 0, 1);
    dec.StartParse();
    EXPECT_EQ(dec.SampleOffset(0), 4340);  // 4340.28
    EXPECT_EQ(dec.SampleOffset(1), 13021); // 13020.83
    // 1,000,000 baud at time scale 1: 500 ticks per half bit, no rounding left.
    SetOptionValues(dec, Baud, {12});
    dec.StartParse();
    EXPECT_EQ(dec.SampleOffset(11), 11500);
    // Five ticks per bit: the half-bit offsets 2.5, 7.5 and 12.5 round to even.
    SetOptionValues(dec, CustomBaud, {200000000});
    dec.StartParse();
    EXPECT_EQ(dec.SampleOffset(0), 2);
    EXPECT_EQ(dec.SampleOffset(1), 8);
    EXPECT_EQ(dec.SampleOffset(2), 12);
}

TEST(AsyncDecoder, CharactersFramesAndIdles)
{
    UartEncoder e(kBit115k, {});
    std::vector<int64_t> starts;
    for (uint32_t c : {0x55u, 0xA3u, 0x00u, 0xFFu}) {
        starts.push_back(e.Char(c));
    }
    TAsyncParser dec;
    SetOptionValues(dec, FrameLength, {2});
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    const int64_t stopMiddle = dec.SampleOffset(9);
    const std::vector<Rec> expected = {
        {PREC_FRAMESTART, 0, 0x55, starts[0]}, {PREC_FIELDIDLE, 0, 0, starts[0] + stopMiddle},
        {PREC_FIELD, 0, 0xA3, starts[1]},      {PREC_FRAMEIDLE, 0, 0, starts[1] + stopMiddle},
        {PREC_FRAMESTART, 0, 0x00, starts[2]}, {PREC_FIELDIDLE, 0, 0, starts[2] + stopMiddle},
        {PREC_FIELD, 0, 0xFF, starts[3]},      {PREC_FRAMEIDLE, 0, 0, starts[3] + stopMiddle},
    };
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(dec.HasFrameIdles());
}

TEST(AsyncDecoder, DataBitsOrderAndParityModes)
{
    struct Case
    {
        int dataBits, parity, forcedParity;
        bool msb;
        uint32_t value;
        std::vector<Rec> fields; // time-less: format and value of the field records
    };
    const Case cases[] = {
        {8, 1, -1, false, 0x31, {{PREC_FRAMESTART, 0, 0x31, 0}}},
        {8, 1, 1, false, 0x31, {{PREC_FRAMESTART, 0, 0x31, 0}, {PREC_FIELD, 3, 0, 0}}},
        {8, 2, -1, false, 0x31, {{PREC_FRAMESTART, 0, 0x31, 0}}},
        {8, 2, 0, false, 0x30, {{PREC_FRAMESTART, 0, 0x30, 0}}},
        {8, 2, 1, false, 0x30, {{PREC_FRAMESTART, 0, 0x30, 0}, {PREC_FIELD, 3, 0, 0}}},
        {8, 3, 1, false, 0x01, {{PREC_FRAMESTART, 0, 0x01, 0}, {PREC_FIELD, 3, 0, 0}}},
        {8, 4, 0, false, 0x01, {{PREC_FRAMESTART, 0, 0x01, 0}, {PREC_FIELD, 3, 0, 0}}},
        {8, 5, 1, false, 0x42, {{PREC_FRAMESTART, 1, 0x42, 0}}},
        {8, 5, 0, false, 0x42, {{PREC_FRAMESTART, 0, 0x42, 0}}},
        {8, 6, 0, false, 0x42, {{PREC_FRAMESTART, 1, 0x42, 0}}},
        {7, 0, -1, false, 0x5A, {{PREC_FRAMESTART, 0, 0x5A, 0}}},
        {5, 0, -1, true, 0x13, {{PREC_FRAMESTART, 0, 0x13, 0}}},
        {4, 2, -1, false, 0x9, {{PREC_FRAMESTART, 0, 0x9, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataBits << " bits parity " << c.parity << " forced "
                                        << c.forcedParity << " value " << c.value);
        UartEncoder e(kBit115k, {c.dataBits, c.parity, c.msb});
        const int64_t start = e.Char(c.value, c.forcedParity);
        TAsyncParser dec;
        SetOptionValues(dec, DataBits, {uint32_t(8 - c.dataBits)});
        SetOptionValues(dec, Parity, {uint32_t(c.parity)});
        SetOptionValues(dec, Msb, {c.msb ? 1u : 0u});
        std::vector<Rec> fields = Fields(Recs(RunDecoder(dec, e.Finish()).frames));
        ASSERT_EQ(fields.size(), c.fields.size());
        EXPECT_EQ(fields[0].time, start);
        if (fields.size() > 1) { // the parity marker sits in the middle of the parity bit
            EXPECT_EQ(fields[1].time, start + dec.SampleOffset(c.dataBits + 1));
        }
        for (Rec &r : fields) {
            r.time = 0;
        }
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(AsyncDecoder, BreaksAndFramingErrors)
{
    {
        UartEncoder e(kBit115k, {});
        const int64_t start = e.Break(12);
        const int64_t end = e.Now();
        e.Idle(3);
        TAsyncParser dec;
        const DecodeResult r = RunDecoder(dec, e.Finish());
        const std::vector<Rec> expected = {{PREC_FIELD, 2, 0, start}, {PREC_FIELDIDLE, 0, 0, end}};
        EXPECT_EQ(Recs(r.frames), expected);
    }
    {
        UartEncoder e(kBit115k, {});
        const int64_t start = e.Break(10);
        e.Idle(3);
        TAsyncParser dec;
        const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
        // The filter sees the rising edge only at the next transition, so the end marker
        // (middle of the bit after the stop bit) still lies before it.
        const std::vector<Rec> expected = {{PREC_FRAMESTART, 0, 0, start},
                                           {PREC_FIELD, 4, 0, start + dec.SampleOffset(9)},
                                           {PREC_FIELDIDLE, 0, 0, start + dec.SampleOffset(10)}};
        EXPECT_EQ(out, expected);
    }
    {
        UartEncoder e(kBit115k, {});
        const int64_t start = e.Char(0x41, -1, false);
        e.Idle(0.4); // the line stays low after the stop bit
        TAsyncParser dec;
        const std::vector<Rec> out = Fields(Recs(RunDecoder(dec, e.Finish()).frames));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], (Rec{PREC_FRAMESTART, 0, 0x41, start}));
        EXPECT_EQ(out[1].code, 4);
    }
}

TEST(AsyncDecoder, ReframeOnBreakAndFrameOnAddress)
{
    UartEncoder e(kBit115k, {8, 5, false});
    e.Char(0x01, 0);
    e.Break(13);
    e.Idle(1);
    e.Char(0x02, 0);
    e.Char(0x03, 0);
    e.Char(0x10, 1); // address
    e.Char(0x04, 0);
    TAsyncParser dec;
    SetOptionValues(dec, Parity, {5});
    SetOptionValues(dec, Reframe, {1});
    SetOptionValues(dec, FrameOnAddress, {1});
    std::vector<uint8_t> types;
    for (const Rec &r : Fields(Recs(RunDecoder(dec, e.Finish()).frames))) {
        types.push_back(r.type);
    }
    const std::vector<uint8_t> expected = {PREC_FRAMESTART, PREC_FIELD,      PREC_FRAMESTART,
                                           PREC_FIELD,      PREC_FRAMESTART, PREC_FIELD};
    EXPECT_EQ(types, expected);
}

TEST(AsyncDecoder, GlitchFilterKeepsShortPulsesOut)
{
    UartEncoder e(kBit115k, {});
    const int64_t start = e.Char(0xFF);
    e.Idle(1);
    // A low pulse of 5 % of a bit right over the sample point of data bit 3.
    const int64_t at = start + int64_t(4.5 * kBit115k) - 200;
    const Transitions line = AddPulse(e.Finish(), 1, at, int64_t(0.05 * kBit115k));
    TAsyncParser dec; // 10 % by default
    std::vector<Rec> out = Fields(Recs(RunDecoder(dec, line).frames));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Rec{PREC_FRAMESTART, 0, 0xFF, start}));

    SetOptionValues(dec, Glitch, {0});
    out = Fields(Recs(RunDecoder(dec, line).frames));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, 0xF7u);
}

TEST(AsyncDecoder, SkippedTransitionsSyncAStartInsideACharacter)
{
    UartEncoder e(kBit115k, {}, 1, false); // the capture starts with the line low
    e.Idle(1);
    e.Pulse(1.5);
    e.Idle(1);
    e.Set(true);
    e.Idle(2);
    const int64_t start = e.Char(0x99);
    TAsyncParser dec;
    SetOptionValues(dec, Skip, {3});
    std::vector<Rec> out = Fields(Recs(RunDecoder(dec, e.Finish()).frames));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Rec{PREC_FRAMESTART, 0, 0x99, start}));

    SetOptionValues(dec, Skip, {0});
    EXPECT_GT(Fields(Recs(RunDecoder(dec, e.Finish()).frames)).size(), 1u);
}

TEST(AsyncDecoder, IdleTimeoutIsConvertedByTheTimeScale)
{
    UartEncoder e(2 * kBit115k, {}); // two ticks per ns: the same 115.2K line
    e.Char(0x11);
    const int64_t second = e.Char(0x22);
    e.Idle(40);
    const int64_t third = e.Char(0x33);
    TAsyncParser dec;
    SetOptionValues(dec, FrameLength, {0});
    SetOptionValues(dec, FieldIdles, {0});
    SetOptionValues(dec, Timeout, {100000, 0}); // 100 us, about 11.5 characters
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish(), 2).frames);
    const int64_t lastOfSecond = second + dec.SampleOffset(9);
    const std::vector<Rec> expected = {
        {PREC_FRAMESTART, 0, 0x11, out[0].time},
        {PREC_FIELD, 0, 0x22, second},
        {PREC_FRAMEIDLE, 0, 0, lastOfSecond + 200000},
        {PREC_FRAMESTART, 0, 0x33, third},
    };
    EXPECT_EQ(out, expected);
}

TEST(AsyncDecoder, CustomRateOfZeroKeepsThePreviousRate)
{
    TAsyncParser dec;
    SetOptionValues(dec, Baud, {12});
    SetOptionValues(dec, CustomBaud, {0});
    dec.SetRunParam(0, 0, 1);
    dec.StartParse();
    EXPECT_EQ(dec.SampleOffset(1), 1500); // still 1,000,000 bits per second
    SetOptionValues(dec, Baud, {13});     // outside the choices: unchanged
    SetOptionValues(dec, DataBits, {9});
    dec.StartParse();
    EXPECT_EQ(dec.SampleOffset(1), 1500);
}
