#include "decoding/parsesync.h"
#include "encoders_clocked.h"

#include <gtest/gtest.h>

#include <random>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Clock = 0,
    Data = 1,
    Select = 2,
    FrameSync = 3,
    FieldSync = 4,
    SelectLevel = 5,
    LsbFirst = 6,
    FrameLength = 7,
    FieldLengths = 8,
    FrameRule = 9,
    FieldRule = 10,
    FrameTimeout = 11,
    FieldTimeout = 12,
    Skip = 13,
    ShowFieldIdles = 14,
    ShowFrameIdles = 15
};

using E = ClockedEncoder;

// Rising clock edges, select ignored, no sync lines. SetRunParam resets the field lengths,
// so they are set again (as the pipeline does) by Decode.
struct SyncFixture
{
    TsyncParser dec;
    std::vector<uint32_t> lengths{8};

    SyncFixture()
    {
        SetOptionValues(dec, Clock, {0, uint32_t(E::CLK), 0, 0});
        SetOptionValues(dec, Data, {0, uint32_t(E::DATA), 0});
        SetOptionValues(dec, Select, {2, uint32_t(E::SELECT), 0});
        SetOptionValues(dec, FrameSync, {2, uint32_t(E::FRAMESYNC), 0});
        SetOptionValues(dec, FieldSync, {2, uint32_t(E::FIELDSYNC), 0});
    }
    std::vector<Rec> Decode(const Transitions &t, uint32_t scale = 1)
    {
        dec.SetRunParam(0, 0, scale);
        for (size_t i = 0; i < lengths.size(); ++i) {
            dec.SetOption(FieldLengths, int32_t(i), lengths[i], 2, 0, 2);
        }
        TParsedRecord samples[PARSE_MAX_RECORDS];
        TParsedRecord frames[PARSE_MAX_RECORDS];
        dec.StartParse();
        std::vector<Rec> out;
        for (size_t i = 0; i < t.size(); ++i) {
            int64_t time = t[i].time;
            int64_t channels = t[i].channels;
            const int32_t n =
                dec.ParseSamples(i + 1 == t.size(), time, channels, samples, PARSE_MAX_RECORDS);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t m = dec.ParseFrames(samples[k], frames, PARSE_MAX_RECORDS);
                for (int32_t j = 0; j < m; ++j) {
                    out.push_back(
                        {frames[j].Type(), frames[j].Code(), frames[j].Value(), frames[j].time});
                }
            }
        }
        return out;
    }
};

Rec Field(uint64_t v, int64_t t, uint8_t type = PREC_FIELD)
{
    return {type, 0, v, t};
}
Rec Idle(uint8_t type, int64_t t)
{
    return {type, 0, 0, t};
}

// Sends value as `bits` bits; returns the first and the last bit's time.
std::pair<int64_t, int64_t> Send(E &e, uint32_t value, int bits)
{
    const int64_t first = e.Bits(value >> 1, bits - 1);
    const int64_t last = e.Bit((value & 1) != 0);
    return {bits == 1 ? last : first, last};
}

void ExpectTimeOrder(const std::vector<Rec> &out)
{
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_GE(out[i].time, out[i - 1].time) << "record " << i << " goes back in time";
    }
}

} // namespace

TEST(SYNCDecoder, FieldLengthListWithFrameLength)
{
    E e;
    const uint32_t values[] = {0xA5, 0x1234, 0xFEDC, 0x3C, 0x0001, 0x8000};
    const int widths[] = {8, 16, 16, 8, 16, 16};
    std::vector<std::pair<int64_t, int64_t>> at;
    for (int i = 0; i < 6; ++i) {
        at.push_back(Send(e, values[i], widths[i]));
    }
    SyncFixture f;
    f.lengths = {8, 16};
    SetOptionValues(f.dec, FrameLength, {3});
    std::vector<Rec> expected;
    for (int i = 0; i < 6; ++i) {
        const bool first = i % 3 == 0;
        expected.push_back(
            Field(values[i], at[size_t(i)].first, first ? PREC_FRAMESTART : PREC_FIELD));
        expected.push_back(
            Idle(i % 3 == 2 ? PREC_FRAMEIDLE : PREC_FIELDIDLE, at[size_t(i)].second));
    }
    EXPECT_EQ(f.Decode(e.Finish()), expected);
}

TEST(SYNCDecoder, FieldLengthsOutOfRangeCountAs32AndLsbFirstReverses)
{
    E e;
    const auto a = Send(e, 0x89ABCDEF, 32);
    const auto b = Send(e, 0x8, 4);
    const Transitions t = e.Finish();
    for (uint32_t length : {0u, 40u}) {
        SyncFixture f;
        f.lengths = {length, 4};
        SetOptionValues(f.dec, ShowFieldIdles, {0});
        EXPECT_EQ(f.Decode(t), (std::vector<Rec>{Field(0x89ABCDEF, a.first), Field(0x8, b.first)}));
        SetOptionValues(f.dec, LsbFirst, {1}); // bits 1,0,0,0 read as 1
        EXPECT_EQ(f.Decode(t), (std::vector<Rec>{Field(0xF7B3D591, a.first), Field(0x1, b.first)}));
    }
}

TEST(SYNCDecoder, FrameSyncStartsANewFrameAtItsRisingEdge)
{
    E e;
    const auto a = Send(e, 0x5A, 8);
    const auto b = Send(e, 0x9, 4); // pending when the frame sync rises
    e.Line(E::FRAMESYNC, true);
    const auto c = Send(e, 0xC3, 8);
    e.Line(E::FRAMESYNC, false);
    const auto d = Send(e, 0x7E, 8);
    const Transitions t = e.Finish();
    SyncFixture f;
    SetOptionValues(f.dec, FrameSync, {0, uint32_t(E::FRAMESYNC), 0});
    // The end of the data closes the open frame's field once more.
    const std::vector<Rec> expected = {Field(0x5A, a.first, PREC_FRAMESTART),
                                       Idle(PREC_FIELDIDLE, a.second),
                                       Field(0x9, b.first),
                                       Idle(PREC_FRAMEIDLE, b.second),
                                       Field(0xC3, c.first, PREC_FRAMESTART),
                                       Idle(PREC_FIELDIDLE, c.second),
                                       Field(0x7E, d.first),
                                       Idle(PREC_FIELDIDLE, d.second),
                                       Idle(PREC_FIELDIDLE, t.back().time)};
    EXPECT_EQ(f.Decode(t), expected);
}

TEST(SYNCDecoder, FieldSyncFramesFieldsOfAnyLength)
{
    // Rule 3: a field starts on the rising and ends on the falling edge of field sync.
    E e;
    e.Line(E::FIELDSYNC, true);
    const auto a = Send(e, 0x15, 5);
    const int64_t endA = e.Line(E::FIELDSYNC, false);
    e.Line(E::FIELDSYNC, true);
    const auto b = Send(e, 0x3, 3);
    const int64_t endB = e.Line(E::FIELDSYNC, false);
    SyncFixture f;
    f.lengths = {32};
    SetOptionValues(f.dec, FieldSync, {0, uint32_t(E::FIELDSYNC), 0});
    SetOptionValues(f.dec, FieldRule, {3});
    const Transitions t = e.Finish();
    // The next rising edge closes again, at the same time (the record store merges idles).
    EXPECT_EQ(f.Decode(t),
              (std::vector<Rec>{Field(0x15, a.first), Idle(PREC_FIELDIDLE, endA),
                                Idle(PREC_FIELDIDLE, endA), Field(0x3, b.first),
                                Idle(PREC_FIELDIDLE, endB), Idle(PREC_FIELDIDLE, t.back().time)}));
}

TEST(SYNCDecoder, ClosesNeverGoBackInTime)
{
    // A field time-out ends the field after its last bit; a frame-sync start edge that comes
    // later closes the frame at that last bit, which would be earlier than the idle already
    // emitted.
    E e;
    const auto a = Send(e, 0x2D, 6);
    e.Idle(5000);
    e.Line(E::FRAMESYNC, true);
    const auto b = Send(e, 0x81, 8);
    const Transitions t = e.Finish();
    for (uint32_t scale : {1u, 2u}) {
        SyncFixture f;
        SetOptionValues(f.dec, FrameSync, {0, uint32_t(E::FRAMESYNC), 0});
        SetOptionValues(f.dec, FieldTimeout, {1000 / scale, 0});
        const std::vector<Rec> out = f.Decode(t, scale);
        const std::vector<Rec> expected = {
            Field(0x2D, a.first, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, a.second + 1000),
            Idle(PREC_FRAMEIDLE, a.second + 1000), Field(0x81, b.first, PREC_FRAMESTART),
            Idle(PREC_FIELDIDLE, b.second),        Idle(PREC_FIELDIDLE, t.back().time)};
        EXPECT_EQ(out, expected);
        ExpectTimeOrder(out);
    }
}

TEST(SYNCDecoder, FrameTimeOutAndFieldIdlesWithoutFrameIdles)
{
    E e;
    const auto a = Send(e, 0x11, 8);
    const auto b = Send(e, 0x22, 8);
    e.Idle(3000);
    const auto c = Send(e, 0x33, 8);
    const Transitions t = e.Finish();
    SyncFixture f;
    SetOptionValues(f.dec, FrameTimeout, {2000, 0});
    EXPECT_EQ(f.Decode(t),
              (std::vector<Rec>{
                  Field(0x11, a.first, PREC_FRAMESTART), Idle(PREC_FIELDIDLE, a.second),
                  Field(0x22, b.first), Idle(PREC_FIELDIDLE, b.second),
                  Idle(PREC_FRAMEIDLE, b.second + 2000), Field(0x33, c.first, PREC_FRAMESTART),
                  Idle(PREC_FIELDIDLE, c.second), Idle(PREC_FIELDIDLE, t.back().time)}));
    // Field idles without frame idles: a frame idle comes just before each frame start.
    SetOptionValues(f.dec, ShowFrameIdles, {0});
    EXPECT_FALSE(f.dec.HasFrameIdles());
    const std::vector<Rec> out = f.Decode(t);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], Idle(PREC_FRAMEIDLE, a.first));
    EXPECT_EQ(out[1], Field(0x11, a.first, PREC_FRAMESTART));
    EXPECT_EQ(out[5], Idle(PREC_FRAMEIDLE, c.first));
}

TEST(SYNCDecoder, SelectEdgesSkipBitsAndPendingBitsAtTheEnd)
{
    E e;
    e.Line(E::SELECT, true); // inactive for an active-low select
    Send(e, 0xFF, 8);
    e.Line(E::SELECT, false);
    const auto a = Send(e, 0xA5, 8);
    const auto b = Send(e, 0x5, 3); // still pending at the end
    const Transitions t = e.Finish();
    const int64_t end = t.back().time;
    SyncFixture f;
    SetOptionValues(f.dec, Select, {0, uint32_t(E::SELECT), 0});
    EXPECT_EQ(f.Decode(t), (std::vector<Rec>{Field(0xA5, a.first), Idle(PREC_FIELDIDLE, a.second),
                                             Field(0x5, b.first), Idle(PREC_FIELDIDLE, end)}));
    SetOptionValues(f.dec, Skip, {3});
    SetOptionValues(f.dec, ShowFieldIdles, {0});
    EXPECT_EQ(f.Decode(t)[0].value, 0x2Du); // 0xA5 without its first three bits, then 0x5
    SetOptionValues(f.dec, Skip, {0});
    // Falling and both edges: the data stays through the falling edge.
    SetOptionValues(f.dec, Clock, {0, uint32_t(E::CLK), 0, 1});
    EXPECT_EQ(f.Decode(t)[0].value, 0xA5u);
    SetOptionValues(f.dec, Clock, {0, uint32_t(E::CLK), 0, 2});
    EXPECT_EQ(f.Decode(t)[0].value, 0xCCu); // each bit read twice
}

TEST(SYNCDecoder, RandomSyncEdgesAndTimeOutsKeepTheStoreOrder)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        E e;
        for (int i = 0; i < 300; ++i) {
            const uint32_t k = rng() % 10;
            if (k < 6) {
                e.Bit((rng() & 1) != 0);
            } else if (k == 6) {
                e.Line(E::FRAMESYNC, (rng() & 1) != 0);
            } else if (k == 7) {
                e.Line(E::FIELDSYNC, (rng() & 1) != 0);
            } else {
                e.Idle(int64_t(rng() % 3000));
            }
        }
        SyncFixture f;
        f.lengths = {uint32_t(1 + rng() % 12), uint32_t(1 + rng() % 12)};
        SetOptionValues(f.dec, FrameSync, {0, uint32_t(E::FRAMESYNC), 0});
        SetOptionValues(f.dec, FieldSync, {0, uint32_t(E::FIELDSYNC), 0});
        SetOptionValues(f.dec, FrameRule, {uint32_t(rng() % 5)});
        SetOptionValues(f.dec, FieldRule, {uint32_t(rng() % 5)});
        SetOptionValues(f.dec, FrameLength, {uint32_t(rng() % 4)});
        SetOptionValues(f.dec, FrameTimeout, {uint32_t(rng() % 4000), 0});
        SetOptionValues(f.dec, FieldTimeout, {uint32_t(rng() % 2000), 0});
        SetOptionValues(f.dec, ShowFrameIdles, {uint32_t(rng() % 2)});
        const std::vector<Rec> out = f.Decode(e.Finish());
        ExpectTimeOrder(out);
        int64_t lastField = INT64_MIN;
        for (const Rec &r : out) {
            if (r.type == PREC_FIELD || r.type == PREC_FRAMESTART) {
                EXPECT_GT(r.time, lastField);
                lastField = r.time;
            }
        }
    }
}
