// The 9-channel decoder's fast path against its byte-by-byte loop: both must give the same
// capture on every stream, valid or not.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "platform/sim/kmestream.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

enum class EStream
{
    Random,  // short and long gaps, beyond the 2^28 shift now and then
    Busy,    // the benchmark's traffic: mostly a few samples apart
    Dense,   // long stretches one tick apart and long runs of one state
    Flipped, // an encoded stream with random bytes changed
    Cut,     // an encoded stream with bytes removed here and there
    Bytes,   // random bytes
    Digits,  // random bytes mostly of run digits 0x3F: long runs, some wrapping to 0
};

struct TCase
{
    const char *Name;
    EStream Kind;
    int32_t Samples;  // or bytes
    int32_t Capacity; // entry slots
    int32_t Skip = 0;
    bool Preview = false;
    int32_t Period = 2;
    int32_t Repeats = 1; // copies of the stream one after the other: longer than the ring
};

void PrintTo(const TCase &C, std::ostream *Out)
{
    *Out << C.Name;
}

int64_t Gap(std::mt19937_64 &Rng, EStream Kind)
{
    const int r = int(Rng() % 100);
    switch (Kind) {
    case EStream::Busy:
        return r < 40 ? 1 : r < 90 ? 2 + int64_t(Rng() % 30) : 1 + int64_t(Rng() % 100000);
    case EStream::Dense:
        return r < 85 ? 1 : 2 + int64_t(Rng() % 40);
    default:
        return r < 35   ? 1
               : r < 60 ? 2 + int64_t(Rng() % 6)
               : r < 85 ? 8 + int64_t(Rng() % 2000)
               : r < 98 ? 1 + int64_t(Rng() % (1u << 20))
                        : (int64_t(1) << 28) - 2 + int64_t(Rng() % (int64_t(1) << 29));
    }
}

// Samples oldest first, each differing from the one before but the newest (a one-tick gap
// never follows an odd distance from the newest, which the 9-channel stream cannot always hold).
std::vector<uint8_t> EncodedStream(std::mt19937_64 &Rng, const TCase &C)
{
    TKMESamples reversed{{0, uint32_t(Rng()) & 0x1FF}};
    int64_t t = 0;
    uint32_t state = reversed[0].State;
    for (int32_t i = 1; i < C.Samples; ++i) {
        int64_t gap = Gap(Rng, C.Kind);
        if (i == 1 || i == C.Samples - 1)
            gap = std::max<int64_t>(gap, 8);
        if ((t & 1) && gap == 1)
            gap = 2;
        t -= gap;
        // Dense streams hold long runs of few states, so many samples merge.
        const uint32_t mask = C.Kind == EStream::Dense && (i / 500) % 2 ? 0x101 : 0x1FF;
        // The newest sample may repeat the state before it: it keeps an entry of its own.
        const uint32_t newer = state;
        while (state == newer && (i < C.Samples - 1 || Rng() % 2))
            state = uint32_t(Rng()) & mask;
        reversed.push_back({t, state});
    }
    const TKMESamples samples(reversed.rbegin(), reversed.rend());
    return EncodeKMEStream9(samples, int32_t(Rng() % uint64_t(C.Samples + 1)) - 1);
}

std::vector<uint8_t> MakeStream(std::mt19937_64 &Rng, const TCase &C)
{
    std::vector<uint8_t> out;
    switch (C.Kind) {
    case EStream::Bytes:
        for (int32_t i = 0; i < C.Samples; ++i)
            out.push_back(uint8_t(Rng()));
        return out;
    case EStream::Digits:
        for (int32_t i = 0; i < C.Samples; ++i) {
            const int r = int(Rng() % 9);
            out.push_back(r < 4   ? 0x3F
                          : r < 5 ? 0x00
                          : r < 7 ? uint8_t(0x40 + Rng() % 64)
                          : r < 8 ? uint8_t(0x5C + Rng() % 4) // run digit 7: wraps after 0x3Fs
                                  : uint8_t(Rng()));
        }
        return out;
    default:
        break;
    }
    const std::vector<uint8_t> one = EncodedStream(Rng, C);
    for (int32_t i = 0; i < C.Repeats; ++i)
        out.insert(out.end(), one.begin(), one.end());
    if (C.Kind == EStream::Flipped) {
        for (size_t n = out.size() / 200 + 1; n > 0; --n)
            out[Rng() % out.size()] = uint8_t(Rng());
    } else if (C.Kind == EStream::Cut) {
        for (size_t n = out.size() / 500 + 1; n > 0 && out.size() > 10; --n) {
            const size_t at = Rng() % (out.size() - 5);
            out.erase(out.begin() + long(at), out.begin() + long(at + 1 + Rng() % 4));
        }
    }
    return out;
}

struct TCapture
{
    int32_t Count;
    int32_t TriggerIndex;
    bool Valid;
    std::vector<int64_t> Times;
    std::vector<int64_t> States;
    bool operator==(const TCapture &) const = default;
};

class Decode9Fast : public testing::TestWithParam<TCase>
{
protected:
    void SetUp() override
    {
        buff = data.CreateBuffer(DeviceIdKMEFirst);
        ASSERT_NE(buff, nullptr);
    }
    void TearDown() override
    {
        StreamFastPaths = true;
        StreamSplit = {};
        ResetCaptureValues();
        ResetCaptureScale();
    }

    TCapture decode(const std::vector<uint8_t> &Stream, bool Fast)
    {
        const TCase &c = GetParam();
        StreamFastPaths = Fast;
        SamplePeriod = c.Period;
        buff->SetCapacity(c.Capacity);
        buff->Clear();
        buff->AppendStreamData(Stream.data(), int64_t(Stream.size()));
        buff->StreamKeepBytes = int64_t(buff->Capacity()) * 7;
        buff->Decode9ChStream(c.Preview, c.Skip);
        buff->FinishCapture(buff->TriggerIndex, buff->Count);
        return {buff->Count, buff->TriggerIndex, buff->Valid,
                std::vector<int64_t>(buff->Times(), buff->Times() + buff->Count),
                std::vector<int64_t>(buff->States(), buff->States() + buff->Count)};
    }

    TLAData data{4000000};
    TLADataBuff *buff = nullptr;
};

TEST_P(Decode9Fast, GivesTheByteByByteCapture)
{
    const TCase &c = GetParam();
    int32_t entries = 0;
    int32_t pieces = 0;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937_64 rng(seed);
        const std::vector<uint8_t> stream = MakeStream(rng, c);
        const TCapture serial = decode(stream, false);
        const TCapture fast = decode(stream, true);
        // In pieces: several per stream, short join windows, on threads or one by one.
        StreamSplit = {int32_t(2 + rng() % 7), 1, int64_t(4 + rng() % 300), seed % 2 == 0};
        const TCapture split = decode(stream, true);
        StreamSplit = {};
        pieces += StreamPiecesWritten;
        for (const TCapture *got : {&fast, &split}) {
            ASSERT_EQ(got->Count, serial.Count);
            EXPECT_EQ(got->TriggerIndex, serial.TriggerIndex);
            EXPECT_EQ(got->Valid, serial.Valid);
            EXPECT_EQ(got->Times, serial.Times);
            EXPECT_EQ(got->States, serial.States);
        }
        entries += serial.Count;
    }
    // The streams decode to something, so the comparison says something.
    EXPECT_GT(entries, 12);
    // Entries of the small rings reach the stream's bytes: the single decoder's work.
    if (c.Capacity > 5000) {
        EXPECT_GT(pieces, 0);
    }
}

const TCase Cases[] = {
    {"random", EStream::Random, 3000, 20000},
    {"busy", EStream::Busy, 3000, 20000},
    {"dense", EStream::Dense, 3000, 20000},
    // Rings that wrap and keep moves and the end of the slots within a batch's reach.
    {"random_small_ring", EStream::Random, 3000, 1800, 0, false, 2, 4},
    {"busy_small_ring", EStream::Busy, 3000, 2500, 0, false, 2, 4},
    {"dense_small_ring", EStream::Dense, 3000, 3000, 0, false, 2, 4},
    {"busy_skip", EStream::Busy, 3000, 20000, 1000},
    {"random_skip_preview", EStream::Random, 3000, 20000, 37, true},
    {"busy_preview", EStream::Busy, 3000, 20000, 0, true},
    {"flipped", EStream::Flipped, 3000, 20000},
    {"flipped_small_ring", EStream::Flipped, 3000, 2500, 0, false, 2, 4},
    {"cut", EStream::Cut, 3000, 20000},
    {"bytes", EStream::Bytes, 30000, 20000},
    {"bytes_small_ring", EStream::Bytes, 30000, 1000},
    {"digits", EStream::Digits, 30000, 20000},
    // Oldest lies 2^41 samples back: reached within a few hundred wrapping runs.
    {"digits_far_back", EStream::Digits, 30000, 20000, 0, false, 1 << 20},
};

INSTANTIATE_TEST_SUITE_P(Streams, Decode9Fast, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase> &I) { return I.param.Name; });

} // namespace
