#include "decoding/parsestate.h"
#include "encoders.h"

#include <gtest/gtest.h>

using namespace kel;
using namespace kel::test;

namespace {

// Rows for configuration version 2.
enum Row
{
    Clock = 0,
    Data = 1,
    Enable = 2,
    Sync = 3,
    EnableLevel = 4,
    SkipStates = 5,
    PerFrame = 6,
    SyncRule = 7,
    Timeout = 8,
    FieldIdles = 9,
    FrameIdles = 10
};

constexpr int64_t kData = 0x1E; // channels 1..4
constexpr int64_t kEnable = 0x20;
constexpr int64_t kSync = 0x40;

std::vector<uint8_t> Types(const std::vector<Rec> &recs)
{
    std::vector<uint8_t> t;
    for (const Rec &r : recs) {
        t.push_back(r.type);
    }
    return t;
}

std::vector<uint64_t> Values(const std::vector<Rec> &recs)
{
    std::vector<uint64_t> v;
    for (const Rec &r : recs) {
        if (r.type == PREC_FIELD || r.type == PREC_FRAMESTART) {
            v.push_back(r.value);
        }
    }
    return v;
}

void SetData(Tstateparser &dec, int64_t mask)
{
    SetOptionValues(dec, Data, {0, uint32_t(mask), uint32_t(uint64_t(mask) >> 32)});
}

} // namespace

TEST(StateDecoder, SamplesOnTheChosenEdgeLowestChannelFirst)
{
    StateEncoder e;
    std::vector<int64_t> rises;
    for (int v : {0x3, 0xA, 0xF}) {
        rises.push_back(e.State(kData, int64_t(v) << 1));
    }
    Tstateparser dec;
    SetData(dec, kData);
    std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    const std::vector<Rec> expected = {{PREC_FIELD, 0, 0x3, rises[0]},
                                       {PREC_FIELD, 0, 0xA, rises[1]},
                                       {PREC_FIELD, 0, 0xF, rises[2]}};
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(dec.HasFrameIdles());

    SetOptionValues(dec, Clock, {0, 1, 0, 1}); // falling edge: the value held at the fall
    out = Recs(RunDecoder(dec, e.Finish()).frames);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].time, rises[0] + e.Half());

    SetOptionValues(dec, Clock, {0, 1, 0, 2});           // both edges
    SetOptionValues(dec, Data, {1, uint32_t(kData), 0}); // inverted
    EXPECT_EQ(Values(Recs(RunDecoder(dec, e.Finish()).frames)),
              (std::vector<uint64_t>{0xC, 0xC, 0x5, 0x5, 0x0, 0x0}));
}

TEST(StateDecoder, EnableLineGatesStates)
{
    StateEncoder e;
    e.State(kData | kEnable, 0x2 | kEnable);
    e.State(kData | kEnable, 0x4);
    e.State(kData | kEnable, 0x6 | kEnable);
    Tstateparser dec;
    SetData(dec, kData);
    SetOptionValues(dec, Enable, {0, uint32_t(kEnable), 0});
    SetOptionValues(dec, EnableLevel, {0}); // enabled while high
    EXPECT_EQ(Values(Recs(RunDecoder(dec, e.Finish()).frames)), (std::vector<uint64_t>{1, 3}));
    SetOptionValues(dec, EnableLevel, {1}); // the default: enabled while low
    EXPECT_EQ(Values(Recs(RunDecoder(dec, e.Finish()).frames)), (std::vector<uint64_t>{2}));
}

TEST(StateDecoder, StatesPerFrameWithSkippedStates)
{
    StateEncoder e;
    for (int i = 0; i < 11; ++i) {
        e.State(kData, int64_t(i & 0xF) << 1);
    }
    Tstateparser dec;
    SetData(dec, kData);
    SetOptionValues(dec, PerFrame, {4});
    SetOptionValues(dec, SkipStates, {1});
    SetOptionValues(dec, FrameIdles, {1});
    const std::vector<uint8_t> expected = {
        PREC_FIELD,      PREC_FIELD, PREC_FIELD, PREC_FRAMEIDLE, // 3 states in the first frame
        PREC_FRAMESTART, PREC_FIELD, PREC_FIELD, PREC_FIELD,     PREC_FRAMEIDLE,
        PREC_FRAMESTART, PREC_FIELD, PREC_FIELD, PREC_FIELD,     PREC_FRAMEIDLE};
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    EXPECT_EQ(Types(out), expected);
    EXPECT_EQ(out[3].time, out[2].time); // the frame idle closes at its last state

    SetOptionValues(dec, PerFrame, {1}); // one per frame does not frame by count
    SetOptionValues(dec, SkipStates, {0});
    for (uint8_t t : Types(Recs(RunDecoder(dec, e.Finish()).frames))) {
        EXPECT_EQ(t, PREC_FIELD);
    }
}

TEST(StateDecoder, FrameSyncRules)
{
    StateEncoder e;
    e.State(kData, 0x2);
    e.Set(kSync, true);
    e.State(kData, 0x4);
    e.State(kData, 0x6);
    e.Set(kSync, false);
    e.State(kData, 0x8); // between a falling and the next rising sync edge
    e.Set(kSync, true);
    e.State(kData, 0xA);
    Tstateparser dec;
    SetData(dec, kData);
    SetOptionValues(dec, Sync, {0, uint32_t(kSync), 0});
    const std::vector<uint8_t> rule0 = {PREC_FRAMESTART, PREC_FRAMESTART, PREC_FIELD, PREC_FIELD,
                                        PREC_FRAMESTART};
    std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    EXPECT_EQ(Types(out), rule0);

    SetOptionValues(dec, SyncRule, {3}); // starts on rising, ends on falling
    SetOptionValues(dec, FrameIdles, {1});
    out = Recs(RunDecoder(dec, e.Finish()).frames);
    EXPECT_EQ(Values(out), (std::vector<uint64_t>{1, 2, 3, 5}));
    EXPECT_EQ(Types(out), (std::vector<uint8_t>{PREC_FRAMESTART, PREC_FRAMESTART, PREC_FIELD,
                                                PREC_FRAMEIDLE, PREC_FRAMESTART}));

    SetOptionValues(dec, SyncRule, {9}); // outside the choices: the rule stays
    EXPECT_EQ(Values(Recs(RunDecoder(dec, e.Finish()).frames)),
              (std::vector<uint64_t>{1, 2, 3, 5}));
}

TEST(StateDecoder, WideDataGroupsKeepTheirLow32Bits)
{
    const int64_t wide = 0xFFFFFFFFEll; // channels 1..35
    StateEncoder e;
    e.State(wide, 0xF00000002ll);
    Tstateparser dec;
    SetData(dec, wide);
    const DecodeResult r = RunDecoder(dec, e.Finish());
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_EQ(r.samples[0].Value(), 0x780000001ull);
    EXPECT_EQ(Values(Recs(r.frames)), (std::vector<uint64_t>{0x80000001}));
}

TEST(StateDecoder, IdleTimeoutScalesAndClosesEachGapOnce)
{
    StateEncoder e(1, 100);
    const int64_t a = e.State(kData, 0x2);
    e.Wait(5000);
    e.Set(kEnable, true); // records inside the gap must not repeat its frame idle
    e.Set(kEnable, false);
    const int64_t b = e.State(kData, 0x4);
    Tstateparser dec;
    SetData(dec, kData);
    SetOptionValues(dec, Enable, {0, uint32_t(kEnable), 0});
    SetOptionValues(dec, EnableLevel, {1});
    SetOptionValues(dec, Timeout, {1000, 0}); // 1 us = 2000 ticks at two ticks per ns
    SetOptionValues(dec, FrameIdles, {1});
    SetOptionValues(dec, FieldIdles, {1});
    const std::vector<Rec> out =
        WithoutType(Recs(RunDecoder(dec, e.Finish(), 2).frames), PREC_FIELDIDLE);
    const std::vector<Rec> expected = {
        {PREC_FRAMESTART, 0, 1, a}, {PREC_FRAMEIDLE, 0, 0, a + 2000}, {PREC_FRAMESTART, 0, 2, b}};
    EXPECT_EQ(out, expected);
    // Every record comes in time order, so the record store accepts the run.
    const std::vector<Rec> all = Recs(RunDecoder(dec, e.Finish(), 2).frames);
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(all[i].time, all[i - 1].time) << i;
    }
}

TEST(StateDecoder, OlderConfigurationRowsAndClockOn)
{
    Tstateparser dec;
    QStringList v1, v2, v3;
    dec.GetSampleOptions(v1, 1, 0, 2);
    dec.GetSampleOptions(v2, 2, 0, 2);
    dec.GetSampleOptions(v3, 3, 0, 2);
    EXPECT_EQ(v1.size(), 6);
    EXPECT_EQ(v2.size(), 5);
    EXPECT_TRUE(v3.isEmpty());

    StateEncoder e;
    e.State(kData, 0x2);
    e.State(kData, 0x4);
    SetOptionValues(dec, 1, {0, uint32_t(kData), 0}, 1);
    SetOptionValues(dec, 4, {2}, 1); // "Clock On": both edges
    SetOptionValues(dec, 7, {2}, 1); // "States per Frame" is row 7 in the older rows
    const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
    EXPECT_EQ(Types(out),
              (std::vector<uint8_t>{PREC_FRAMESTART, PREC_FIELD, PREC_FRAMESTART, PREC_FIELD}));
}
