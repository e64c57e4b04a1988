// The 4-channel decoder's fast path against its byte-by-byte loop: every stream, valid or not,
// decodes to the same capture either way.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "platform/sim/kmestream.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

enum class TKind
{
    Busy,
    Spread,
    Merges,
    Runs,
    Idle,
    Flipped,
    Cut,
    Garbage,
    Ops
};

// Samples newest last with gaps drawn by Kind; the newest and the oldest stand apart from
// their neighbours as the encoder needs.
TKMESamples MakeSamples(std::mt19937_64 &Rng, TKind Kind, int32_t N)
{
    TKMESamples reversed{{0, uint32_t(Rng() & 15)}};
    int64_t t = 0;
    for (int32_t i = 1; i < N; ++i) {
        const uint64_t r = Rng() % 100;
        int64_t gap = 1;
        switch (Kind) {
        case TKind::Runs: // stretches where every tick changes: raw runs of many groups
            gap = (i / 300) % 2 == 0 ? 1 : 1 + int64_t(Rng() % 9);
            break;
        case TKind::Idle: // gaps of three digits and beyond the shift size
            gap = r < 80 ? 1000 + int64_t(Rng() % 200000)
                         : (int64_t(1) << 26) + int64_t(Rng() % (int64_t(1) << 28));
            break;
        case TKind::Spread:
            gap = r < 30   ? 1
                  : r < 60 ? 2 + int64_t(Rng() % 6)
                  : r < 95 ? 8 + int64_t(Rng() % 5000)
                           : 1 + int64_t(Rng() % (int64_t(1) << 27));
            break;
        default: // the benchmark's traffic
            gap = r < 40 ? 1 : r < 90 ? 2 + int64_t(Rng() % 30) : 1 + int64_t(Rng() % 100000);
            break;
        }
        if (i == 1 || i == N - 1)
            gap = std::max<int64_t>(gap, 8);
        t -= gap;
        // Now and then an unchanged state, so that entries merge; often with Merges.
        uint32_t state = uint32_t(Rng() & (Kind == TKind::Merges ? 1 : 15));
        while (Kind != TKind::Merges && i > 1 && state == reversed.back().State && Rng() % 8 != 0)
            state = uint32_t(Rng() & 15);
        reversed.push_back({t, state});
    }
    return {reversed.rbegin(), reversed.rend()};
}

std::vector<uint8_t> MakeStream(std::mt19937_64 &Rng, TKind Kind, int32_t N)
{
    std::vector<uint8_t> stream(size_t(N) * 2);
    if (Kind == TKind::Garbage) {
        for (uint8_t &b : stream)
            b = uint8_t(Rng());
        return stream;
    }
    if (Kind == TKind::Ops) {
        // Mostly what the fast path takes, garbage in its details: offsets that do not fall,
        // empty and long runs, long digit strings, group-count digits, markers.
        const uint8_t rare[] = {0x40, 0x45, 0x60, 0xFC, 0xFD, 0xFE, 0xD3, 0xFF};
        for (uint8_t &b : stream) {
            const uint64_t r = Rng() % 100;
            b = r < 30   ? uint8_t(Rng() & 0x3F)
                : r < 55 ? uint8_t(0x80 | (Rng() & 0x3F))
                : r < 80 ? uint8_t(0xC0 | (Rng() & 0x0F))
                : r < 88 ? uint8_t(0x60 | (Rng() & 0x1F))
                : r < 92 ? rare[Rng() % std::size(rare)]
                         : uint8_t(Rng());
        }
        return stream;
    }
    const TKMESamples samples =
        MakeSamples(Rng, Kind == TKind::Flipped || Kind == TKind::Cut ? TKind::Busy : Kind, N);
    const int32_t trigger = Rng() % 4 == 0 ? -1 : int32_t(Rng() % uint64_t(N));
    stream = EncodeKMEStream4(samples, trigger);
    if (Kind == TKind::Flipped) {
        for (int i = int(Rng() % 6); i >= 0; --i)
            stream[Rng() % stream.size()] = uint8_t(Rng());
    } else if (Kind == TKind::Cut) {
        const size_t cut = 1 + Rng() % (stream.size() - 1);
        if (Rng() % 2 == 0)
            stream.erase(stream.begin(), stream.begin() + long(cut));
        else
            stream.resize(cut);
    }
    return stream;
}

struct TDecoded
{
    int32_t Count = 0;
    int32_t Trigger = 0;
    std::vector<int64_t> Times;
    std::vector<int64_t> States;
};

class StreamDecode4Fast : public testing::Test
{
protected:
    void SetUp() override
    {
        buff = data.CreateBuffer(DeviceIdKMEFirst);
        ASSERT_NE(buff, nullptr);
        SamplePeriod = 1;
    }
    void TearDown() override
    {
        StreamFastPaths = true;
        StreamSplit = {};
        ResetCaptureValues();
        ResetCaptureScale();
    }

    TDecoded decode(const std::vector<uint8_t> &Stream, int64_t Keep, bool Preview, int32_t Skip,
                    bool Fast)
    {
        StreamFastPaths = Fast;
        buff->Clear();
        buff->AppendStreamData(Stream.data(), int64_t(Stream.size()));
        buff->StreamKeepBytes = Keep;
        buff->Decode4ChStream(Preview, Skip);
        buff->FinishCapture(buff->TriggerIndex, buff->Count);
        return {buff->Count, buff->TriggerIndex,
                std::vector<int64_t>(buff->Times(), buff->Times() + buff->Count),
                std::vector<int64_t>(buff->States(), buff->States() + buff->Count)};
    }

    TLAData data{2000000};
    TLADataBuff *buff = nullptr;
};

TEST_F(StreamDecode4Fast, FastPathDecodesEveryStreamAsTheByteLoopDoes)
{
    const TKind kinds[] = {TKind::Busy, TKind::Spread,  TKind::Runs,
                           TKind::Idle, TKind::Merges,  TKind::Flipped,
                           TKind::Cut,  TKind::Garbage, TKind::Ops};
    std::mt19937_64 rng(20);
    int64_t entries = 0;
    int64_t pieces = 0;
    for (int round = 0; round < 360; ++round) {
        const TKind kind = kinds[size_t(round) % std::size(kinds)];
        const int32_t n = 200 + int32_t(rng() % 6000);
        const std::vector<uint8_t> stream = MakeStream(rng, kind, n);
        // Room for everything, or so little that the entries reach the unread bytes or run
        // out while the fast path could still go on.
        const int64_t bytes = int64_t(stream.size());
        const uint64_t roomy = uint64_t(std::max<int64_t>(n, bytes / 7)) + 16;
        const int64_t capacity = rng() % 2 == 0 ? int64_t(roomy) : 512 + int64_t(rng() % roomy);
        ASSERT_GE(buff->SetCapacity(capacity), 512);
        const int64_t ring = int64_t(buff->Capacity()) * 7;
        const int64_t keep = rng() % 4 == 0 ? int64_t(rng() % uint64_t(ring)) : ring;
        const bool preview = rng() % 3 == 0;
        const int32_t skip = rng() % 4 == 0 ? int32_t(rng() % 40) : 0;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << bytes << " bytes, capacity "
                                        << buff->Capacity() << ", keep " << keep << ", skip "
                                        << skip << ", preview " << preview);
        const TDecoded serial = decode(stream, keep, preview, skip, false);
        const TDecoded fast = decode(stream, keep, preview, skip, true);
        ASSERT_EQ(fast.Count, serial.Count);
        ASSERT_EQ(fast.Trigger, serial.Trigger);
        ASSERT_EQ(fast.Times, serial.Times);
        ASSERT_EQ(fast.States, serial.States);
        entries += serial.Count;
        // In pieces: several per stream, short join windows, on threads or one by one.
        StreamSplit = {int32_t(2 + rng() % 7), 1, int64_t(4 + rng() % 300), rng() % 2 == 0};
        const TDecoded split = decode(stream, keep, preview, skip, true);
        StreamSplit = {};
        pieces += StreamPiecesWritten;
        ASSERT_EQ(split.Count, serial.Count);
        ASSERT_EQ(split.Trigger, serial.Trigger);
        ASSERT_EQ(split.Times, serial.Times);
        ASSERT_EQ(split.States, serial.States);
    }
    // The table reaches the fast path and the pieces: real captures came out of them.
    EXPECT_GT(entries, 100000);
    EXPECT_GT(pieces, 360);
}

} // namespace
