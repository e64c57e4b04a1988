#include "core/LAData.h"
#include "core/capturescale.h"
#include "platform/sim/kmestream.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

using TDecode = void (TLADataBuff::*)(bool, int32_t);
using TEncode = std::vector<uint8_t> (*)(const TKMESamples &, int32_t);

struct TMode
{
    const char *Name;
    TEncode Encode;
    TDecode Decode;
    int32_t Period; // sample period of the mode in ticks
    uint32_t Mask;
};

const TMode Modes[] = {
    {"18 channels", EncodeKMEStream18, &TLADataBuff::Decode18ChStream, 4, 0x3FFFF},
    {"9 channels", EncodeKMEStream9, &TLADataBuff::Decode9ChStream, 2, 0x1FF},
    {"4 channels", EncodeKMEStream4, &TLADataBuff::Decode4ChStream, 1, 0xF},
};
const TMode &Mode18 = Modes[0];

struct TEntry
{
    int64_t Time;
    int64_t State;
    bool operator==(const TEntry &) const = default;
};

void PrintTo(const TEntry &E, std::ostream *Out)
{
    *Out << "(" << E.Time << ", 0x" << std::hex << E.State << std::dec << ")";
}

// A gap in samples: mostly short, sometimes long, now and then beyond the 2^26 and 2^28
// shifts of the streams.
int64_t RandomGap(std::mt19937_64 &Rng)
{
    const int r = int(Rng() % 100);
    if (r < 35)
        return 1;
    if (r < 60)
        return 2 + int64_t(Rng() % 6);
    if (r < 85)
        return 8 + int64_t(Rng() % 2000);
    if (r < 95)
        return 1 + int64_t(Rng() % (1u << 20));
    if (r < 97)
        return (int64_t(1) << 26) + int64_t(Rng() % (int64_t(1) << 27));
    return (int64_t(1) << 28) - 1 + int64_t(Rng() % (int64_t(1) << 30));
}

// Random samples, newest last, each state differing from the one before except that the end
// sample may repeat it. The end and the oldest sample stand apart from their neighbours, and
// in the 9-channel stream a sample at an odd distance from the end is never followed by one
// a tick older (see EncodeKMEStream9).
TKMESamples RandomSamples(std::mt19937_64 &Rng, int32_t N, const TMode &M)
{
    TKMESamples reversed{{0, uint32_t(Rng()) & M.Mask}};
    int64_t t = 0;
    for (int32_t i = 1; i < N; ++i) {
        int64_t gap = RandomGap(Rng);
        if (i == 1 || i == N - 1)
            gap = std::max<int64_t>(gap, 8);
        if (M.Mask == 0x1FF && (t & 1) && gap == 1)
            gap = 2;
        t -= gap;
        uint32_t state = uint32_t(Rng()) & M.Mask;
        const uint32_t newer = reversed.back().State;
        while (i > 1 && state == newer)
            state = uint32_t(Rng()) & M.Mask;
        reversed.push_back({t, state});
    }
    return {reversed.rbegin(), reversed.rend()};
}

class StreamDecode : public testing::Test
{
protected:
    void SetUp() override
    {
        buff = data.CreateBuffer(DeviceIdKMEFirst);
        ASSERT_NE(buff, nullptr);
    }
    void TearDown() override
    {
        ResetCaptureValues();
        ResetCaptureScale();
    }

    // Appends the stream in blocks of random sizes, as the reader thread hands them over.
    void feed(const std::vector<uint8_t> &Stream, std::mt19937_64 &Rng)
    {
        for (size_t at = 0; at < Stream.size();) {
            const size_t n = std::min<size_t>(Stream.size() - at, 1 + Rng() % 9000);
            buff->AppendStreamData(Stream.data() + at, int64_t(n));
            at += n;
        }
    }
    // Decodes what the ring holds the way the driver does and finishes the capture.
    void decode(const TMode &M, int64_t Keep, bool Preview = false, int32_t Skip = 0)
    {
        SamplePeriod = M.Period;
        buff->StreamKeepBytes = Keep;
        (buff->*M.Decode)(Preview, Skip);
        buff->FinishCapture(buff->TriggerIndex, buff->Count);
    }
    void decodeAll(const TMode &M, const std::vector<uint8_t> &Stream, bool Preview = false,
                   int32_t Skip = 0)
    {
        buff->Clear();
        buff->AppendStreamData(Stream.data(), int64_t(Stream.size()));
        decode(M, int64_t(buff->Capacity()) * 7, Preview, Skip);
    }
    std::vector<TEntry> entries() const
    {
        std::vector<TEntry> out;
        for (int32_t i = 0; i < buff->Count; ++i)
            out.push_back({buff->Times()[i], buff->States()[i]});
        return out;
    }
    // The samples as the finished capture should hold them: times in ticks from the trigger.
    static std::vector<TEntry> expected(const TKMESamples &S, size_t Trigger, int32_t Period)
    {
        std::vector<TEntry> out;
        for (const TKMEStreamSample &s : S)
            out.push_back({(s.Time - S[Trigger].Time) * Period, s.State});
        return out;
    }

    TLAData data{2000000};
    TLADataBuff *buff = nullptr;
};

} // namespace

TEST_F(StreamDecode, RandomSamplesComeBackInEveryMode)
{
    for (const TMode &m : Modes) {
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << m.Name << ", seed " << seed);
            std::mt19937_64 rng(seed);
            const int32_t n = 2 + int32_t(rng() % 3000);
            const TKMESamples samples = RandomSamples(rng, n, m);
            const int32_t trigger = seed % 4 == 0 ? -1 : int32_t(rng() % uint64_t(n));
            const std::vector<uint8_t> stream = m.Encode(samples, trigger);
            const int32_t capacity =
                buff->SetCapacity(std::max<int64_t>(n + 16, int64_t(stream.size()) / 7 + 16));
            buff->Clear();
            feed(stream, rng);
            decode(m, int64_t(capacity) * 7);

            const size_t at = trigger < 0 ? size_t(n - 1) : size_t(trigger);
            EXPECT_EQ(entries(), expected(samples, at, m.Period));
            EXPECT_EQ(buff->TriggerIndex, int32_t(at));
            EXPECT_TRUE(buff->Valid);
        }
    }
}

TEST_F(StreamDecode, WrappedRingKeepsTheNewestSamples)
{
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        std::mt19937_64 rng(99);
        const int32_t n = 20000;
        const TKMESamples samples = RandomSamples(rng, n, m);
        const int32_t trigger = n - 40;
        const std::vector<uint8_t> stream = m.Encode(samples, trigger);
        ASSERT_EQ(buff->SetCapacity(1024), 1024);
        ASSERT_GT(int64_t(stream.size()), 2 * 1024 * 8);
        buff->Clear();
        feed(stream, rng);
        ASSERT_TRUE(buff->RingWrapped);
        // The driver's keep length for a wrapped capture can exceed a small ring.
        decode(m, 4194284LL * 4);

        const std::vector<TEntry> all = expected(samples, size_t(trigger), m.Period);
        const std::vector<TEntry> got = entries();
        ASSERT_GT(got.size(), 100u);
        ASSERT_LE(got.size(), 1024u);
        const size_t first = all.size() - got.size();
        EXPECT_EQ(buff->TriggerIndex, int32_t(trigger - first));
        // The oldest entry may have been cut off from the start of its run.
        EXPECT_EQ(got[0].State, all[first].State);
        EXPECT_GE(got[0].Time, all[first].Time);
        EXPECT_LT(got[0].Time, all[first + 1].Time);
        EXPECT_EQ(std::vector<TEntry>(got.begin() + 1, got.end()),
                  std::vector<TEntry>(all.begin() + long(first) + 1, all.end()));
    }
}

TEST_F(StreamDecode, EqualStatesMergeButNeverIntoTheTrigger)
{
    buff->SetCapacity(512);
    const TKMESamples samples{{0, 0xA}, {10, 0xA}, {20, 0xB}, {30, 0xB}, {40, 0xC}, {50, 0xC}};
    // The newest sample keeps an entry of its own; older equal ones merge to the earliest time.
    decodeAll(Mode18, EncodeKMEStream18(samples, -1));
    EXPECT_EQ(entries(), (std::vector<TEntry>{{-200, 0xA}, {-120, 0xB}, {-40, 0xC}, {0, 0xC}}));
    EXPECT_EQ(buff->TriggerIndex, 3);

    decodeAll(Mode18, EncodeKMEStream18(samples, 3));
    EXPECT_EQ(entries(),
              (std::vector<TEntry>{{-120, 0xA}, {-40, 0xB}, {0, 0xB}, {40, 0xC}, {80, 0xC}}));
    EXPECT_EQ(buff->TriggerIndex, 2);
}

TEST_F(StreamDecode, SkipDropsTheNewestSamples)
{
    std::mt19937_64 rng(5);
    const TKMESamples samples = RandomSamples(rng, 300, Mode18);
    buff->SetCapacity(4096);
    decodeAll(Mode18, EncodeKMEStream18(samples, 100), false, 7);
    const TKMESamples kept(samples.begin(), samples.end() - 7);
    EXPECT_EQ(entries(), expected(kept, 100, Mode18.Period));
    EXPECT_EQ(buff->TriggerIndex, 100);
}

TEST_F(StreamDecode, StreamOfFewerThanTwoEntriesGivesAnEmptyCapture)
{
    buff->SetCapacity(512);
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        decodeAll(m, m.Encode({{5, 1}}, 0));
        EXPECT_EQ(buff->Count, 0);
        EXPECT_FALSE(buff->Valid);
        decodeAll(m, {});
        EXPECT_EQ(buff->Count, 0);
    }
}

TEST_F(StreamDecode, PreviewWithoutTriggerCutsAroundTheMiddleTime)
{
    // 3000 samples 10 apart: 40 ticks between entries, so 500 entries are the narrower bound.
    TKMESamples samples;
    for (int32_t i = 0; i < 3000; ++i)
        samples.push_back({int64_t(i) * 10, uint32_t(i % 2 ? 0x155 : 0x2AA)});
    buff->SetCapacity(4096);
    decodeAll(Mode18, EncodeKMEStream18(samples, -1), true);

    // The middle time falls 20 ticks after an entry: an entry of its state is made there.
    ASSERT_EQ(buff->Count, 1001);
    ASSERT_EQ(buff->TriggerIndex, 500);
    const std::vector<TEntry> got = entries();
    EXPECT_EQ(got[500].Time, 0);
    EXPECT_EQ(got[500].State, got[499].State);
    EXPECT_EQ(got[499].Time, -20);
    EXPECT_EQ(got[501].Time, 20);
    EXPECT_EQ(got.front().Time, -20 - 499 * 40);
    EXPECT_EQ(got.back().Time, 20 + 499 * 40);
}

TEST_F(StreamDecode, PreviewWindowEndsAtHalfAMillionTicks)
{
    // 80,000 ticks between entries: the time bound is reached after 7 entries on each side.
    TKMESamples samples;
    for (int32_t i = 0; i < 200; ++i)
        samples.push_back({int64_t(i) * 20000, uint32_t(i)});
    buff->SetCapacity(1024);
    decodeAll(Mode18, EncodeKMEStream18(samples, 100), true);

    ASSERT_EQ(buff->Count, 15);
    ASSERT_EQ(buff->TriggerIndex, 7);
    const std::vector<TEntry> got = entries();
    EXPECT_EQ(got.front(), (TEntry{-500000, 93}));
    EXPECT_EQ(got[1], (TEntry{-480000, 94}));
    EXPECT_EQ(got[7], (TEntry{0, 100}));
    // The last entry ends the window in the state before it.
    EXPECT_EQ(got.back(), (TEntry{500000, 106}));
    EXPECT_EQ(got[13], (TEntry{480000, 106}));
}

TEST_F(StreamDecode, MarkerNamingAnUnwrittenEntryStaysInsideTheCapture)
{
    // Two samples, then (going backwards first) a marker 15 entries ahead: it names an entry
    // the stream never writes.
    std::vector<uint8_t> stream = EncodeKMEStream9({{0, 1}, {10, 2}}, -1);
    stream.push_back(0xEF);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        buff->SetCapacity(512);
        decodeAll(Modes[1], stream, preview);
        EXPECT_EQ(buff->Count, 2);
        EXPECT_EQ(buff->TriggerIndex, 0);
    }
}

TEST_F(StreamDecode, TruncatedStreamsStopCleanly)
{
    std::mt19937_64 rng(23);
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        const TKMESamples samples = RandomSamples(rng, 400, m);
        const std::vector<uint8_t> stream = m.Encode(samples, 200);
        for (int round = 0; round < 60; ++round) {
            const size_t cut = 1 + rng() % (stream.size() - 1);
            // Older bytes lost: what is left decodes to the newest samples.
            std::vector<uint8_t> newest(stream.end() - long(cut), stream.end());
            buff->SetCapacity(1024);
            decodeAll(m, newest, round % 2 == 1);
            ASSERT_LE(buff->Count, 400);
            // Newer bytes lost: the decoder starts inside a record.
            std::vector<uint8_t> oldest(stream.begin(), stream.begin() + long(cut));
            decodeAll(m, oldest, round % 3 == 0, int32_t(rng() % 4));
            ASSERT_LE(buff->Count, 1024);
        }
    }
}

TEST_F(StreamDecode, GarbageStreamsStopCleanly)
{
    std::mt19937_64 rng(31);
    // Byte pools that favour long runs, long raw sequences, markers and shifts.
    const std::vector<std::vector<uint8_t>> pools = {
        {}, {0x3F, 0x7F, 0xFD, 0xF0, 0xFE, 0xE3, 0xEF, 0xFC}, {0x3F, 0x5F, 0x7F, 0xBF, 0xDF}};
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        for (int round = 0; round < 150; ++round) {
            const auto &pool = pools[size_t(round) % pools.size()];
            std::vector<uint8_t> stream(rng() % 20000);
            for (auto &b : stream)
                b = pool.empty() || rng() % 3 == 0 ? uint8_t(rng()) : pool[rng() % pool.size()];
            buff->SetCapacity(512 + int64_t(rng() % 2048));
            buff->Clear();
            buff->AppendStreamData(stream.data(), int64_t(stream.size()));
            decode(m, int64_t(rng() % (uint64_t(buff->Capacity()) * 9)), rng() % 2 == 0,
                   int32_t(rng() % 8) - 2);
            ASSERT_GE(buff->Count, 0);
            ASSERT_LE(buff->Count, buff->Capacity());
            if (buff->Count > 0) {
                ASSERT_GE(buff->TriggerIndex, 0);
                ASSERT_LT(buff->TriggerIndex, buff->Count);
            }
        }
    }
}

TEST_F(StreamDecode, LongRunsOfWholeClocksComeBack)
{
    // Every tick changes: one run of whole clocks with a multi-digit count, split at the
    // trigger's clock.
    const TMode &m = Modes[2];
    TKMESamples samples;
    for (int32_t i = 0; i < 1500; ++i)
        samples.push_back({i, uint32_t(i % 3 == 0 ? 5 : i % 3 == 1 ? 10 : 3)});
    samples.push_back({1600, 0});
    for (const int32_t trigger : {-1, 700}) {
        SCOPED_TRACE(trigger);
        buff->SetCapacity(2048);
        decodeAll(m, EncodeKMEStream4(samples, trigger));
        const size_t at = trigger < 0 ? samples.size() - 1 : size_t(trigger);
        EXPECT_EQ(entries(), expected(samples, at, m.Period));
    }
}

TEST_F(StreamDecode, UnboundedRawRunStopsAtTheStreamStart)
{
    // 0xFD asks for 2^20 raw clocks from the current one; only eight follow.
    std::vector<uint8_t> backwards{0xFD};
    auto state = [](int64_t Pos) { return uint8_t(Pos & 15); };
    for (int64_t base = 0; base > -32; base -= 4) {
        backwards.push_back(uint8_t(state(base + 3) << 4 | state(base + 2)));
        backwards.push_back(uint8_t(state(base + 1) << 4 | state(base)));
    }
    buff->SetCapacity(512);
    decodeAll(Modes[2], {backwards.rbegin(), backwards.rend()});
    std::vector<TEntry> want;
    for (int64_t pos = -28; pos <= 3; ++pos)
        want.push_back({pos - 3, state(pos)});
    EXPECT_EQ(entries(), want);
}

TEST_F(StreamDecode, EncodersRefuseWhatTheirStreamCannotHold)
{
    // Ticks 0 and 1 fall into one sample pair in one alignment, ticks 9 and 10 in the other.
    EXPECT_THROW(EncodeKMEStream9({{0, 1}, {1, 2}, {9, 3}, {10, 4}}, -1), EStreamEncode);
    EXPECT_NO_THROW(EncodeKMEStream9({{0, 1}, {1, 2}, {10, 4}}, -1));
    // A trigger at offset 0 leaves the newest of three samples below the top of its clock.
    EXPECT_THROW(EncodeKMEStream4({{0, 1}, {1, 2}, {2, 3}}, 0), EStreamEncode);
    EXPECT_THROW(EncodeKMEStream18({{5, 1}, {5, 2}}, -1), EStreamEncode);
    EXPECT_THROW(EncodeKMEStream4({{5, 16}}, -1), EStreamEncode);
    EXPECT_THROW(EncodeKMEStream18({{5, 1}}, 1), EStreamEncode);
}

TEST_F(StreamDecode, GapsAroundTheShiftSizesComeBack)
{
    const int64_t s26 = int64_t(1) << 26;
    const int64_t s28 = int64_t(1) << 28;
    const int64_t gaps[] = {s28, s28 + 1, s28 - 1, 2 * s28, s26, s26 + 1, s26 - 1, 5 * s28 + 3, 9};
    TKMESamples samples{{0, 1}};
    for (const int64_t gap : gaps)
        samples.push_back({samples.back().Time + gap, uint32_t(samples.size() % 2 + 2)});
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        buff->SetCapacity(512);
        decodeAll(m, m.Encode(samples, 4));
        EXPECT_EQ(entries(), expected(samples, 4, m.Period));
    }
}

TEST_F(StreamDecode, GarbageNeverGoesBackInTime)
{
    // Going backwards: a sample at clock offset 0, then 0xFD starts raw clocks from the same
    // clock without advancing, so its samples at offsets 3 and 2 claim to be newer; 0xC3 then
    // names its high nibble at offset 0 and its low nibble at offset 3 of one clock.
    const std::vector<std::vector<uint8_t>> streams = {
        {0x23, 0xFD, 0x81},
        {0x45, 0xC3, 0x81},
        {0x67, 0x45, 0x23, 0xFD, 0x45, 0xC3, 0x81},
    };
    for (const bool preview : {false, true}) {
        for (const auto &stream : streams) {
            SCOPED_TRACE(testing::Message() << preview << ", " << stream.size() << " bytes");
            buff->SetCapacity(512);
            decodeAll(Modes[2], stream, preview);
            const std::vector<TEntry> got = entries();
            for (size_t i = 1; i < got.size(); ++i)
                EXPECT_LT(got[i - 1].Time, got[i].Time) << i;
        }
    }
    // Random garbage in every mode, with the preview's window around a made trigger.
    std::mt19937_64 rng(41);
    const std::vector<uint8_t> pool = {0x81, 0xB3, 0xC3, 0xCC, 0xFD, 0x60, 0x7F, 0x3F, 0xFC};
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> stream(1 + rng() % 3000);
            for (auto &b : stream)
                b = rng() % 4 == 0 ? uint8_t(rng()) : pool[rng() % pool.size()];
            buff->SetCapacity(512 + int64_t(rng() % 1024));
            decodeAll(m, stream, round % 2 == 0);
            const std::vector<TEntry> got = entries();
            for (size_t i = 1; i < got.size(); ++i)
                ASSERT_LT(got[i - 1].Time, got[i].Time) << "round " << round << ", entry " << i;
        }
    }
}

TEST_F(StreamDecode, CaptureIsReadWhereItWasDecodedAndMovedForRawAccess)
{
    for (const TMode &m : Modes) {
        SCOPED_TRACE(m.Name);
        std::mt19937_64 rng(11);
        const TKMESamples samples = RandomSamples(rng, 400, m);
        const std::vector<uint8_t> stream = m.Encode(samples, 150);
        // Far more room than entries: the capture is decoded near the top of the blocks.
        const int32_t capacity = buff->SetCapacity(8000);
        buff->Clear();
        const int64_t *start = buff->Times();
        feed(stream, rng);
        decode(m, int64_t(capacity) * 7);
        const std::vector<TEntry> want = expected(samples, 150, m.Period);
        ASSERT_EQ(buff->Count, int32_t(want.size()));

        const auto queried = [this] {
            std::vector<TEntry> read;
            for (int32_t i = 0; i < buff->Count; ++i)
                read.push_back({buff->GetTime(i), buff->GetState(i)});
            return read;
        };
        EXPECT_EQ(queried(), want);
        for (const int32_t i : {0, 1, 150, int32_t(want.size()) - 1})
            EXPECT_EQ(buff->IndexOfTime(want[size_t(i)].Time), i);
        int32_t index = 0;
        int64_t time = 0;
        int64_t state = 0;
        EXPECT_TRUE(buff->NextChange(index, time, state, m.Mask));
        EXPECT_EQ(time, want[1].Time);
        // The trim after a capture keeps it where it is.
        EXPECT_EQ(buff->SetCapacity(buff->Count), 512);
        EXPECT_EQ(queried(), want);

        // Raw access and the operations that rework the memory see the capture at the start.
        EXPECT_EQ(buff->Times(), start);
        EXPECT_EQ(entries(), want);
        buff->SetCapacity(capacity);
        decodeAll(m, stream);
        EXPECT_EQ(buff->SetCapacity(capacity + 1000), capacity + 1000);
        EXPECT_EQ(buff->Times(), start);
        EXPECT_EQ(entries(), want);
    }
}
