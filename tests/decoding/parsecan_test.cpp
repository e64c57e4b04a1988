#include "decoding/parsecan.h"
#include "encoders_can.h"

#include <gtest/gtest.h>

#include <random>

using namespace kel;
using namespace kel::test;

namespace {

enum Row
{
    Data = 0,
    SamplePoint = 1,
    JumpWidth = 2,
    Glitch = 3,
    Rate = 4,
    ShowDelimiters = 5,
    ShowCrc = 6,
    ShowControl = 7
};

// Field formats.
enum : uint8_t
{
    FUnknown,
    FBaseId,
    FSrr,
    FFrameType,
    FRtr,
    FIde,
    FR1,
    FR0,
    FExtId,
    FDlc,
    FInvalidDlc,
    FData,
    FCrc,
    FCrcDelim,
    FAck,
    FNak,
    FAckDelim,
    FEof,
    FSof,
    FOverload,
    FErrorFrame,
    FFormError,
    FErrorDelim,
    FOverloadDelim
};

// 500 KBaud at time scale 1: 2000 ticks per bit, sample point at 1000.
constexpr int64_t kBit = 2000;
constexpr int64_t kSample = 1000;

struct CanFixture
{
    TCANparser dec;
    CanFixture()
    {
        SetOptionValues(dec, Data, {0, 1, 0});
        SetOptionValues(dec, Rate, {500, 0, 4});
    }
    void Show(bool delimiters, bool crc, bool control)
    {
        SetOptionValues(dec, ShowDelimiters, {delimiters ? 1u : 0u});
        SetOptionValues(dec, ShowCrc, {crc ? 1u : 0u});
        SetOptionValues(dec, ShowControl, {control ? 1u : 0u});
    }
    std::vector<Rec> Decode(const Transitions &t) { return Recs(RunDecoder(dec, t).frames); }
};

// The sample point of a line bit.
int64_t At(int64_t position)
{
    return position * kBit + kSample;
}

Rec F(uint8_t format, uint64_t value, int64_t position, uint8_t type = PREC_FIELD)
{
    return {type, format, value, At(position)};
}
Rec FrameIdle(int64_t position)
{
    return {PREC_FRAMEIDLE, 0, 0, At(position)};
}

// Drops the frame idle that opens every run (the bus-idle item at the first transition).
std::vector<Rec> AfterStart(std::vector<Rec> out)
{
    if (!out.empty() && out.front() == Rec{PREC_FRAMEIDLE, 0, 0, 0}) {
        out.erase(out.begin());
    }
    return out;
}

std::vector<Rec> OfFormats(const std::vector<Rec> &out, std::initializer_list<uint8_t> formats)
{
    std::vector<Rec> r;
    for (const Rec &x : out) {
        if ((x.type == PREC_FIELD || x.type == PREC_FRAMESTART) &&
            std::find(formats.begin(), formats.end(), x.code) != formats.end()) {
            r.push_back(x);
        }
    }
    return r;
}

void ExpectStoreOrder(const std::vector<Rec> &out)
{
    int64_t lastField = INT64_MIN;
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i << " " << out[i]);
        if (i > 0) {
            EXPECT_GE(out[i].time, out[i - 1].time);
        }
        if (out[i].type == PREC_FIELD || out[i].type == PREC_FRAMESTART) {
            EXPECT_GT(out[i].time, lastField);
            EXPECT_LT(out[i].code, 24);
            lastField = out[i].time;
        }
    }
}

} // namespace

TEST(CANDecoder, BitTimingFromRateOrDuration)
{
    struct Case
    {
        uint32_t number, unit, scale;
        double bit;
        int64_t s, r, j, g;
    };
    const Case cases[] = {
        {500, 4, 1, 2000, 1000, 1000, 160, 100}, // 500 KBaud
        {2, 1, 1, 2000, 1000, 1000, 160, 100},   // 2 us
        {1, 5, 2, 2000, 1000, 1000, 160, 100},   // 1 MBaud at 2 ticks per ns
        {125000, 3, 1, 8000, 4000, 4000, 640, 400},
        {1, 0, 1, 20, 10, 10, 2, 1},                  // 1 ns is below the 20-tick minimum
        {0, 2, 1, 1e6, 500000, 500000, 80000, 50000}, // 0 counts as 1 (ms)
        {5000, 2, 1, 2e9, 1000000000, 1000000000, 160000000, 100000000}, // capped
        {3, 9, 1, 1e3 / 3, 167, 166, 27, 17},                            // units above 5 are MBaud
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " unit " << c.unit);
        TCANparser dec;
        SetOptionValues(dec, Rate, {c.number, 0, c.unit});
        dec.SetRunParam(0, 0, c.scale);
        dec.StartParse();
        EXPECT_DOUBLE_EQ(dec.BitTiming().bit, c.bit);
        EXPECT_EQ(dec.BitTiming().samplePoint, c.s);
        EXPECT_EQ(dec.BitTiming().rest, c.r);
        EXPECT_EQ(dec.BitTiming().jump, c.j);
        EXPECT_EQ(dec.BitTiming().glitch, c.g);
    }
}

TEST(CANDecoder, StandardDataFrameWithAndWithoutDetails)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame f;
    f.id = 0x123;
    f.dlc = 2;
    f.data = {0xAA, 0x55};
    const CanEncoder::Layout l = e.Frame(f);
    e.Recessive(20);
    const Transitions t = e.Finish();

    CanFixture c;
    const std::vector<Rec> plain = {F(FSof, 0, l.sof, PREC_FRAMESTART),
                                    F(FBaseId, 0x123, l.id),
                                    F(FFrameType, 0, l.rtr),
                                    F(FDlc, 2, l.dlc),
                                    F(FData, 0xAA, l.data[0]),
                                    F(FData, 0x55, l.data[1]),
                                    F(FAck, 0, l.ack),
                                    FrameIdle(l.intermission)};
    EXPECT_EQ(AfterStart(c.Decode(t)), plain);

    c.Show(true, true, true);
    const std::vector<Rec> all = {F(FSof, 0, l.sof, PREC_FRAMESTART),
                                  F(FBaseId, 0x123, l.id),
                                  F(FRtr, 0, l.rtr),
                                  F(FIde, 0, l.ide),
                                  F(FR0, 0, l.r0),
                                  F(FDlc, 2, l.dlc),
                                  F(FData, 0xAA, l.data[0]),
                                  F(FData, 0x55, l.data[1]),
                                  F(FCrc, l.crcValue, l.crc),
                                  F(FCrcDelim, 1, l.crcDelim),
                                  F(FAck, 0, l.ack),
                                  F(FAckDelim, 1, l.ackDelim),
                                  F(FEof, 7 + 3 + 20, l.eof),
                                  FrameIdle(l.intermission)};
    EXPECT_EQ(AfterStart(c.Decode(t)), all);
    EXPECT_TRUE(c.dec.HasFrameIdles());
}

TEST(CANDecoder, ExtendedRemoteAndUnacknowledgedFrames)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame x;
    x.id = 0x1ABCDE12;
    x.extended = true;
    x.dlc = 3;
    x.data = {0x01, 0x02, 0x03};
    const CanEncoder::Layout lx = e.Frame(x);
    CanFrame r;
    r.id = 0x7F0;
    r.remote = true;
    r.dlc = 4; // a remote frame carries no data whatever its length code
    r.acked = false;
    const CanEncoder::Layout lr = e.Frame(r);
    e.Recessive(10);
    CanFixture c;
    c.Show(false, true, true);
    const std::vector<Rec> expected = {F(FSof, 0, lx.sof, PREC_FRAMESTART),
                                       F(FBaseId, 0x1ABCDE12 >> 18, lx.id),
                                       F(FSrr, 1, lx.srr),
                                       F(FIde, 1, lx.ide),
                                       F(FExtId, 0x1ABCDE12 & 0x3FFFF, lx.extId),
                                       F(FRtr, 0, lx.rtr),
                                       F(FR1, 0, lx.r1),
                                       F(FR0, 0, lx.r0),
                                       F(FDlc, 3, lx.dlc),
                                       F(FData, 1, lx.data[0]),
                                       F(FData, 2, lx.data[1]),
                                       F(FData, 3, lx.data[2]),
                                       F(FCrc, lx.crcValue, lx.crc),
                                       F(FAck, 0, lx.ack),
                                       FrameIdle(lx.intermission),
                                       F(FSof, 0, lr.sof, PREC_FRAMESTART),
                                       F(FBaseId, 0x7F0, lr.id),
                                       F(FRtr, 1, lr.rtr),
                                       F(FIde, 0, lr.ide),
                                       F(FR0, 0, lr.r0),
                                       F(FDlc, 4, lr.dlc),
                                       F(FCrc, lr.crcValue, lr.crc),
                                       F(FNak, 1, lr.ack),
                                       FrameIdle(lr.intermission)};
    EXPECT_EQ(AfterStart(c.Decode(e.Finish())), expected);
}

TEST(CANDecoder, RandomFramesRoundTripThroughStuffing)
{
    std::mt19937 rng(11);
    CanEncoder e(kBit);
    e.Recessive(12);
    std::vector<Rec> expected;
    for (int n = 0; n < 200; ++n) {
        CanFrame f;
        f.extended = rng() % 3 == 0;
        // Identifiers and data full of equal bits stuff the most.
        const uint32_t pick = rng() % 4;
        f.id = pick == 0 ? 0 : pick == 1 ? 0x1FFFFFFF : uint32_t(rng());
        f.id &= f.extended ? 0x1FFFFFFF : 0x7FF;
        f.remote = rng() % 8 == 0;
        f.dlc = uint8_t(rng() % 9);
        for (int i = 0; i < f.dlc; ++i) {
            const uint32_t k = rng() % 3;
            f.data.push_back(uint8_t(k == 0 ? 0x00 : k == 1 ? 0xFF : rng()));
        }
        const CanEncoder::Layout l = e.Frame(f);
        e.Recessive(rng() % 3 == 0 ? 0 : rng() % 20);
        expected.push_back(F(FSof, 0, l.sof, PREC_FRAMESTART));
        expected.push_back(F(FBaseId, f.extended ? f.id >> 18 : f.id, l.id));
        if (f.extended) {
            expected.push_back(F(FExtId, f.id & 0x3FFFF, l.extId));
        }
        expected.push_back(F(FFrameType, f.remote ? 1 : 0, l.rtr));
        expected.push_back(F(FDlc, f.dlc, l.dlc));
        for (size_t i = 0; i < l.data.size(); ++i) {
            expected.push_back(F(FData, f.data[i], l.data[i]));
        }
        expected.push_back(F(FCrc, l.crcValue, l.crc));
        expected.push_back(F(FAck, 0, l.ack));
        expected.push_back(FrameIdle(l.intermission));
    }
    e.Recessive(10);
    CanFixture c;
    c.Show(false, true, false);
    const std::vector<Rec> out = AfterStart(c.Decode(e.Finish()));
    EXPECT_EQ(out, expected);
    ExpectStoreOrder(out);
}

// Bit times are worked out in integers when the bit is a whole number of ticks and in doubles
// otherwise; frames read the same either way, the sample points staying within the bit.
TEST(CANDecoder, FramesReadAtWholeAndFractionalTicksPerBit)
{
    struct Case
    {
        int64_t lineBit;       // ticks per bit on the line
        uint32_t number, unit; // the decoder's rate option
        double bit;            // the decoder's bit in ticks
        uint32_t samplePoint;  // percent of the bit
    };
    const Case cases[] = {
        {2000, 500, 4, 2000.0, 50},     {2000, 500, 4, 2000.0, 20},
        {333, 3, 5, 1000.0 / 3.0, 50},  {333, 3, 5, 1000.0 / 3.0, 20},
        {20, 49, 5, 1000.0 / 49.0, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "line bit " << c.lineBit << " sample point " << c.samplePoint);
        std::mt19937 rng(5);
        CanEncoder e(c.lineBit);
        e.Recessive(12);
        std::vector<std::pair<uint8_t, uint64_t>> sent;
        for (int n = 0; n < 100; ++n) {
            CanFrame f;
            f.extended = rng() % 2 == 0;
            f.id = uint32_t(rng()) & (f.extended ? 0x1FFFFFFF : 0x7FF);
            f.dlc = uint8_t(rng() % 9);
            for (int i = 0; i < f.dlc; ++i) {
                f.data.push_back(uint8_t(rng() % 3 == 0 ? 0xFF : rng()));
            }
            e.Frame(f);
            e.Recessive(int64_t(rng() % 4));
            sent.emplace_back(FBaseId, f.extended ? f.id >> 18 : f.id);
            if (f.extended) {
                sent.emplace_back(FExtId, f.id & 0x3FFFF);
            }
            sent.emplace_back(FDlc, f.dlc);
            for (uint8_t d : f.data) {
                sent.emplace_back(FData, d);
            }
        }
        e.Recessive(10);
        TCANparser dec;
        SetOptionValues(dec, Data, {0, 1, 0});
        SetOptionValues(dec, Rate, {c.number, 0, c.unit});
        SetOptionValues(dec, SamplePoint, {c.samplePoint});
        const std::vector<Rec> out = Recs(RunDecoder(dec, e.Finish()).frames);
        EXPECT_DOUBLE_EQ(dec.BitTiming().bit, c.bit);
        std::vector<std::pair<uint8_t, uint64_t>> read;
        for (const Rec &r : OfFormats(out, {FBaseId, FExtId, FDlc, FData})) {
            read.emplace_back(r.code, r.value);
        }
        EXPECT_EQ(read, sent);
        EXPECT_TRUE(OfFormats(out, {FFormError, FErrorFrame}).empty());
        ExpectStoreOrder(out);
    }
}

TEST(CANDecoder, StuffErrorWaitsForEightRecessiveBits)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame bad;
    bad.id = 0x7E0; // six recessive bits in a row once left unstuffed
    bad.stuffId = false;
    bad.dlc = 1;
    bad.data = {0x42};
    const CanEncoder::Layout lb = e.Frame(bad, 30); // the sender stops after 30 bits
    e.Recessive(12);
    CanFrame good;
    good.id = 0x0F0;
    good.dlc = 1;
    good.data = {0x99};
    const CanEncoder::Layout lg = e.Frame(good);
    e.Recessive(10);
    CanFixture c;
    const std::vector<Rec> out = AfterStart(c.Decode(e.Finish()));
    // SOF, then the run of six: a BIT STUFF form error at its first bit, then the error
    // state (a frame idle 5 bits later); nothing more until 8 recessive bits (another frame
    // idle) and the next frame.
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], F(FSof, 0, lb.sof, PREC_FRAMESTART));
    EXPECT_EQ(out[1], F(FFormError, 10, lb.id, PREC_FRAMESTART));
    EXPECT_EQ(out[2], FrameIdle(lb.id + 5));
    EXPECT_EQ(out[3].type, PREC_FRAMEIDLE);
    EXPECT_LT(out[3].time, At(lg.sof));
    EXPECT_EQ(out[4], F(FSof, 0, lg.sof, PREC_FRAMESTART));
    EXPECT_EQ(OfFormats(out, {FData}), (std::vector<Rec>{F(FData, 0x99, lg.data[0])}));
}

TEST(CANDecoder, LengthCodesAboveEightAreInvalidAndCarryEightBytes)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame f;
    f.id = 0x321;
    f.dlc = 12;
    f.data = {1, 2, 3, 4, 5, 6, 7, 8};
    const CanEncoder::Layout l = e.Frame(f);
    e.Recessive(10);
    CanFixture c;
    const std::vector<Rec> out = AfterStart(c.Decode(e.Finish()));
    EXPECT_EQ(OfFormats(out, {FDlc, FInvalidDlc}), (std::vector<Rec>{F(FInvalidDlc, 12, l.dlc)}));
    EXPECT_EQ(OfFormats(out, {FData}).size(), 8u);
    EXPECT_EQ(OfFormats(out, {FAck}), (std::vector<Rec>{F(FAck, 0, l.ack)}));
}

TEST(CANDecoder, ErrorAndOverloadFramesWithTheirDelimiters)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame f;
    f.id = 0x555;
    f.dlc = 2;
    f.data = {0xA5, 0x5A};
    const CanEncoder::Layout l = e.Frame(f, 25); // an error is seen in the first data byte
    const int64_t flag = e.Position();
    e.Dominant(6);
    const int64_t delim = e.Position();
    e.Recessive(8 + 3);
    // An overload flag right after the next frame, in its first intermission bit.
    const CanEncoder::Layout g = e.Frame(f, -1, false);
    const int64_t overload = g.intermission;
    e.Dominant(6);
    const int64_t olDelim = e.Position();
    e.Recessive(8 + 3 + 5);
    const Transitions t = e.Finish();
    EXPECT_LT(l.data[0], flag);

    CanFixture c;
    std::vector<Rec> out = AfterStart(c.Decode(t));
    // The error flag's run starts with the frame's own dominant bits before the flag.
    const std::vector<Rec> errors =
        OfFormats(out, {FErrorFrame, FOverload, FErrorDelim, FOverloadDelim});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, FErrorFrame);
    EXPECT_EQ(errors[0].type, PREC_FRAMESTART);
    EXPECT_LE(errors[0].time, At(flag));
    EXPECT_EQ(errors[1], (Rec{PREC_FRAMESTART, FOverload, 6, At(overload)}));
    // Without delimiters shown, a frame idle ends each at its delimiter and another one at
    // the intermission after it.
    EXPECT_NE(std::find(out.begin(), out.end(), FrameIdle(delim)), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), FrameIdle(delim + 8)), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), FrameIdle(olDelim)), out.end());
    ExpectStoreOrder(out);

    c.Show(true, false, false);
    out = AfterStart(c.Decode(t));
    EXPECT_EQ(OfFormats(out, {FErrorDelim, FOverloadDelim}),
              (std::vector<Rec>{F(FErrorDelim, 8, delim), F(FOverloadDelim, 8, olDelim)}));
    ExpectStoreOrder(out);
}

TEST(CANDecoder, MalformedDelimitersAreFormErrors)
{
    struct Case
    {
        const char *what;
        int64_t offset; // line bit after the CRC to force dominant
        uint8_t error;
        int64_t at; // the bit the error is reported at
    };
    // A short end of frame is reported at its first bit.
    const Case cases[] = {{"CRC delimiter", 0, 4, 0}, {"ACK delimiter", 2, 5, 2}, {"EOF", 4, 6, 3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CanEncoder e(kBit);
        e.Recessive(12);
        CanFrame f;
        f.id = 0x2AA;
        f.dlc = 1;
        f.data = {0x3C};
        CanEncoder probe = e;
        const CanEncoder::Layout whole = probe.Frame(f);
        const int64_t stuffed = whole.crcDelim - whole.sof; // line bits up to the CRC end
        const CanEncoder::Layout l = e.Frame(f, stuffed);
        std::vector<bool> rest = {true, false, true, true, true, true, true, true, true, true};
        rest[size_t(k.offset)] = false;
        e.Raw(rest);
        e.Recessive(12);
        CanFixture c;
        const std::vector<Rec> out = AfterStart(c.Decode(e.Finish()));
        const std::vector<Rec> errors = OfFormats(out, {FFormError});
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].value & 0xFF, k.error);
        EXPECT_EQ(errors[0].time, At(whole.crcDelim + k.at));
        EXPECT_EQ(l.sof, whole.sof);
        ExpectStoreOrder(out);
    }
}

TEST(CANDecoder, SoftSynchronisationWithinAndOutsideThePhaseWindow)
{
    // 0x123 ends in a recessive bit and the RTR bit is dominant: moving that edge moves the
    // sample point of the RTR bit, fully inside the window and by at most J outside it.
    struct Case
    {
        int64_t shift;
        int64_t moved;
    };
    const Case cases[] = {{0, 0}, {100, 100}, {-100, -100}, {300, 160}, {-300, -160}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "edge moved by " << k.shift);
        CanEncoder e(kBit);
        e.Recessive(12);
        CanFrame f;
        f.id = 0x123;
        f.dlc = 1;
        f.data = {0x81};
        const CanEncoder::Layout l = e.Frame(f);
        e.Recessive(10);
        Transitions t = e.Finish();
        for (Transition &x : t) {
            if (x.time == e.BitStart(l.rtr)) {
                x.time += k.shift;
            }
        }
        CanFixture c;
        const std::vector<Rec> out = OfFormats(AfterStart(c.Decode(t)), {FFrameType, FData});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], (Rec{PREC_FIELD, FFrameType, 0, At(l.rtr) + k.moved}));
        EXPECT_EQ(out[1], F(FData, 0x81, l.data[0]));
    }
}

TEST(CANDecoder, GlitchesUpToTheFilterAreIgnored)
{
    CanEncoder e(kBit);
    e.Recessive(12);
    CanFrame f;
    f.id = 0x3F1;
    f.dlc = 2;
    f.data = {0xF0, 0x0F};
    const CanEncoder::Layout l = e.Frame(f);
    e.Recessive(10);
    const Transitions clean = e.Finish();
    CanFixture c;
    const std::vector<Rec> want = c.Decode(clean);
    // A dominant pulse that starts before a recessive bit's sample point looks like a late
    // edge, which moves the sample point by J to 1160. With the filter at 10 % (200 ticks)
    // a 200-tick pulse over it is dropped; a longer one, or the same without the filter,
    // is read.
    SetOptionValues(c.dec, Glitch, {10});
    const int64_t bit = e.BitStart(l.data[0] + 2);
    EXPECT_EQ(c.Decode(AddPulse(clean, 1, bit + 990, 200)), want);
    EXPECT_NE(c.Decode(AddPulse(clean, 1, bit + 900, 600)), want);
    SetOptionValues(c.dec, Glitch, {0});
    EXPECT_EQ(c.Decode(clean), want);
    EXPECT_NE(c.Decode(AddPulse(clean, 1, bit + 990, 200)), want);
}

TEST(CANDecoder, RunsAreIndependentAndInversionIsHonoured)
{
    // A capture that starts in the middle of a frame (dominant) and ends recessive.
    CanEncoder e(kBit, 1, true);
    e.Dominant(3);
    e.Recessive(12);
    CanFrame f;
    f.id = 0x0AB;
    f.dlc = 1;
    f.data = {0x11};
    const CanEncoder::Layout l = e.Frame(f);
    e.Recessive(10);
    const Transitions t = e.Finish();
    CanFixture c;
    const std::vector<Rec> first = c.Decode(t);
    EXPECT_EQ(c.Decode(t), first);
    EXPECT_EQ(OfFormats(first, {FData}), (std::vector<Rec>{F(FData, 0x11, l.data[0])}));

    Transitions inverted = t;
    for (Transition &x : inverted) {
        x.channels ^= 1;
    }
    SetOptionValues(c.dec, Data, {1, 1, 0});
    EXPECT_EQ(c.Decode(inverted), first);
}

TEST(CANDecoder, RandomLineNoiseKeepsTheStoreOrder)
{
    // Runs of 1 to 16 bits with jitter, glitches and long gaps: every state and every error
    // path is reached, and the output must still be what the record store accepts.
    std::mt19937 rng(9);
    for (int round = 0; round < 10; ++round) {
        Transitions t{{0, 1}};
        int64_t now = 0;
        int64_t level = 1;
        for (int i = 0; i < 3000; ++i) {
            const uint32_t k = rng() % 20;
            const int64_t bits = k == 0 ? 40 : 1 + int64_t(rng() % 16);
            now += bits * kBit + int64_t(rng() % 400) - 200 + (k == 1 ? -1900 : 0);
            level ^= 1;
            t.push_back({now, level});
        }
        t.push_back({now + 20 * kBit, level});
        CanFixture c;
        c.Show(true, true, true);
        SetOptionValues(c.dec, Glitch, {uint32_t(rng() % 11)});
        const std::vector<Rec> out = c.Decode(t);
        ExpectStoreOrder(out);
        EXPECT_GT(out.size(), 100u);
    }
}
