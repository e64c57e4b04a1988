// The 18-channel decoder's fast path against its byte-by-byte loop: every stream, valid or
// not, decodes to the same capture either way.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "platform/sim/kmestream.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

struct TCapture
{
    int32_t Count = 0;
    int32_t TriggerIndex = 0;
    std::vector<int64_t> Times;
    std::vector<int64_t> States;
};

// How a decode is run: the store and the driver's settings around the stream.
struct TSetup
{
    int64_t Capacity;
    int64_t Keep;
    bool Preview;
    int32_t Skip;
    int32_t Period;
};

using TRng = std::mt19937_64;

// Samples newest last. Gaps: a tenth of them drawn up to LongGap, the rest mostly 1 (groups of
// two and three) or up to 31 (one run digit or none). States from the full 18 bits, or from
// three values so that equal neighbours merge.
std::vector<uint8_t> EncodedStream(TRng &Rng, int32_t N, int64_t LongGap, bool FewStates)
{
    const uint32_t few[] = {0, 0x20001, 0x3FFFF};
    TKMESamples samples;
    int64_t t = 0;
    for (int32_t i = 0; i < N; ++i) {
        const uint64_t r = Rng() % 100;
        t += r < 45 ? 1 : r < 90 ? 2 + int64_t(Rng() % 30) : 1 + int64_t(Rng() % uint64_t(LongGap));
        samples.push_back({t, FewStates ? few[Rng() % 3] : uint32_t(Rng()) & 0x3FFFF});
    }
    const int32_t trigger = Rng() % 4 == 0 ? -1 : int32_t(Rng() % uint64_t(N));
    // The trigger sample must start an entry of its own.
    if (trigger > 0)
        samples[size_t(trigger)].State = samples[size_t(trigger) - 1].State ^ 1;
    return EncodeKMEStream18(samples, trigger);
}

// Random bytes, drawn from Pool two times in three when it is not empty.
std::vector<uint8_t> RandomBytes(TRng &Rng, size_t N, const std::vector<uint8_t> &Pool)
{
    std::vector<uint8_t> out(N);
    for (uint8_t &b : out)
        b = Pool.empty() || Rng() % 3 == 0 ? uint8_t(Rng()) : Pool[Rng() % Pool.size()];
    return out;
}

// Opcodes of the fast path (run digits, long runs, groups), and the rare ones among them.
const std::vector<uint8_t> FastPool = {0x00, 0x3F, 0x40, 0x7F, 0x43, 0x80, 0xBF, 0xC0, 0xDF};
const std::vector<uint8_t> RarePool = {0x3F, 0x7F, 0xBF, 0xDF, 0xE1, 0xE3, 0xF0, 0xE0, 0xFF};

// Records of the fast path's kinds with random data and few states, among them runs of up
// to seven 0x3F digits before a one-sample opcode: from five on, the run wraps to zero
// samples (the next sample is not older and is dropped); four give 2^28 samples each, so
// the oldest time an entry may have is met.
std::vector<uint8_t> LongRunRecords(TRng &Rng, size_t Records)
{
    std::vector<uint8_t> backwards; // in the order the decoder meets them
    auto data = [&](int Samples) {
        for (int i = 0; i < Samples; ++i) {
            backwards.push_back(uint8_t(Rng() % 2));
            backwards.push_back(uint8_t(Rng() % 2));
        }
    };
    for (size_t i = 0; i < Records; ++i) {
        const uint64_t r = Rng() % 100;
        if (r < 40) {
            backwards.push_back(uint8_t(0x40 | (Rng() & 0x3F)));
            data(1);
        } else if (r < 70) {
            backwards.insert(backwards.end(), r < 55 ? 4 : 1 + Rng() % 7, 0x3F);
            backwards.push_back(uint8_t(0x7C | (Rng() & 3)));
            data(1);
        } else if (r < 85) {
            const bool three = Rng() % 2;
            backwards.push_back(uint8_t((three ? 0x80 : 0xC0) | (Rng() & (three ? 0x3F : 0x1F))));
            data(three ? 3 : 2);
        } else {
            backwards.push_back(uint8_t(Rng()));
        }
    }
    return {backwards.rbegin(), backwards.rend()};
}

void Damage(TRng &Rng, std::vector<uint8_t> &Stream)
{
    for (int i = 0, n = 1 + int(Rng() % 6); i < n && !Stream.empty(); ++i)
        Stream[Rng() % Stream.size()] = uint8_t(Rng());
    const size_t cut = Rng() % (Stream.size() / 4 + 1);
    if (Rng() % 2)
        Stream.erase(Stream.begin(), Stream.begin() + long(cut)); // the oldest bytes
    else
        Stream.resize(Stream.size() - cut); // the newest: the decoder starts inside a group
}

class StreamDecode18Fast : public testing::Test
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

    TCapture decode(const std::vector<uint8_t> &Stream, const TSetup &S, bool Fast)
    {
        StreamFastPaths = Fast;
        SamplePeriod = S.Period;
        buff->SetCapacity(S.Capacity);
        buff->Clear();
        buff->AppendStreamData(Stream.data(), int64_t(Stream.size()));
        buff->StreamKeepBytes = S.Keep;
        buff->Decode18ChStream(S.Preview, S.Skip);
        TCapture c{buff->Count, buff->TriggerIndex, {}, {}};
        c.Times.assign(buff->Times(), buff->Times() + std::max(c.Count, 0));
        c.States.assign(buff->States(), buff->States() + std::max(c.Count, 0));
        return c;
    }

    TLAData data{64000000};
    TLADataBuff *buff = nullptr;
};

} // namespace

TEST_F(StreamDecode18Fast, EveryStreamDecodesAsTheByteByByteLoopDoes)
{
    using TMake = std::vector<uint8_t> (*)(TRng &);
    struct TKind
    {
        const char *Name;
        TMake Make;
        // The store holds every sample, or is small enough for the in-place keep move and
        // the end of the entry slots.
        bool SmallStore;
    };
    const TKind kinds[] = {
        {"busy", [](TRng &R) { return EncodedStream(R, 4000, 100000, false); }, false},
        {"busy, small store", [](TRng &R) { return EncodedStream(R, 6000, 100000, false); }, true},
        {"merging", [](TRng &R) { return EncodedStream(R, 4000, 40, true); }, false},
        {"long gaps", [](TRng &R) { return EncodedStream(R, 3000, int64_t(1) << 31, false); },
         false},
        {"damaged",
         [](TRng &R) {
             std::vector<uint8_t> s = EncodedStream(R, 4000, 5000, R() % 2 == 0);
             Damage(R, s);
             return s;
         },
         false},
        {"damaged, small store",
         [](TRng &R) {
             std::vector<uint8_t> s = EncodedStream(R, 5000, 5000, false);
             Damage(R, s);
             return s;
         },
         true},
        {"random bytes", [](TRng &R) { return RandomBytes(R, 12000, {}); }, false},
        {"fast opcodes", [](TRng &R) { return RandomBytes(R, 12000, FastPool); }, false},
        {"fast opcodes, small store", [](TRng &R) { return RandomBytes(R, 20000, FastPool); },
         true},
        {"long runs", [](TRng &R) { return LongRunRecords(R, 4000); }, false},
        {"markers and shifts", [](TRng &R) { return RandomBytes(R, 12000, RarePool); }, false},
    };
    int64_t pieces = 0;
    for (const TKind &kind : kinds) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << kind.Name << ", seed " << seed);
            TRng rng(seed);
            const std::vector<uint8_t> stream = kind.Make(rng);
            const int64_t bytes = int64_t(stream.size());
            TSetup s{};
            s.Capacity = kind.SmallStore ? 512 + int64_t(rng() % 3500) : bytes / 2 + 64;
            const uint64_t ring = uint64_t(s.Capacity) * 8;
            s.Keep = seed % 3 == 0 ? int64_t(ring) : int64_t(ring * 5 / 8 + rng() % (ring / 2));
            s.Preview = seed % 4 == 1;
            s.Skip = seed % 5 == 2 ? int32_t(rng() % 6) - 1 : 0;
            // Long periods bring the oldest time an entry may have into reach of long runs.
            s.Period = seed % 6 == 5 ? 1 << 24 : 4;

            const TCapture want = decode(stream, s, false);
            const TCapture got = decode(stream, s, true);
            // In pieces: several per stream, short join windows, on threads or one by one.
            StreamSplit = {int32_t(2 + rng() % 7), 1, int64_t(4 + rng() % 300), seed % 2 == 0};
            const TCapture split = decode(stream, s, true);
            StreamSplit = {};
            pieces += StreamPiecesWritten;
            for (const TCapture *c : {&got, &split}) {
                ASSERT_EQ(c->Count, want.Count);
                EXPECT_EQ(c->TriggerIndex, want.TriggerIndex);
                for (int32_t i = 0; i < want.Count; ++i) {
                    ASSERT_EQ(c->Times[size_t(i)], want.Times[size_t(i)]) << "entry " << i;
                    ASSERT_EQ(c->States[size_t(i)], want.States[size_t(i)]) << "entry " << i;
                }
            }
        }
    }
    EXPECT_GT(pieces, int64_t(std::size(kinds)) * 12);
}

// As the program splits a capture: pieces of a megabyte or more on threads; with a trigger in
// the middle, and again with so few slots that the older pieces' entries would reach the
// stream's bytes (the single decoder takes them on) and the slots run out.
TEST_F(StreamDecode18Fast, ALongStreamDecodesInPiecesAsInOne)
{
    TRng rng(5);
    const std::vector<uint8_t> stream = EncodedStream(rng, 1500000, 100000, false);
    ASSERT_GT(stream.size(), size_t(3) << 20);
    const int64_t bytes = int64_t(stream.size());
    struct TCase
    {
        int64_t Capacity;
        int32_t Written; // pieces side by side at least
    };
    for (const TCase &c : {TCase{bytes / 2 + 64, 4}, TCase{bytes / 4, 1}}) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.Capacity);
        const TSetup s{c.Capacity, c.Capacity * 8, false, 0, 4};
        StreamSplit.Pieces = 1;
        const TCapture whole = decode(stream, s, true);
        StreamSplit = {.Pieces = 8};
        const TCapture split = decode(stream, s, true);
        EXPECT_GE(StreamPiecesWritten, c.Written);
        ASSERT_EQ(split.Count, whole.Count);
        EXPECT_GT(whole.Count, 100000);
        EXPECT_EQ(split.TriggerIndex, whole.TriggerIndex);
        EXPECT_EQ(split.Times, whole.Times);
        EXPECT_EQ(split.States, whole.States);
    }
}
