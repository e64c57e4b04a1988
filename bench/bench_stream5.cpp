// Expansion of the fifth generation's compressed stream into the capture store, in bytes of
// stream and of entries per second, beside plain memcpys of both sizes in the same run.

#include "core/LAData.h"
#include "core/capturescale.h"
#include "platform/sim/kmestream.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

using namespace kel;

namespace {

constexpr int64_t StreamBytes = 16 << 20;
constexpr int64_t BlockBytes = 4088;

using TEncode = std::vector<uint8_t> (*)(const TKMESamples &, int32_t);
using TDecode = void (TLADataBuff::*)(bool, int32_t);

struct TMode
{
    TEncode Encode;
    TDecode Decode;
    int32_t Period;
    uint32_t Mask;
};

const TMode Modes[] = {
    {EncodeKMEStream18, &TLADataBuff::Decode18ChStream, 4, 0x3FFFF},
    {EncodeKMEStream9, &TLADataBuff::Decode9ChStream, 2, 0x1FF},
    {EncodeKMEStream4, &TLADataBuff::Decode4ChStream, 1, 0xF},
};

// Busy signals: most transitions a few samples apart, some long quiet stretches. Samples
// receives how many the stream holds at most.
std::vector<uint8_t> MakeStream(const TMode &M, int64_t &Samples)
{
    std::mt19937_64 rng(7);
    TKMESamples reversed{{0, 0}};
    int64_t t = 0;
    std::vector<uint8_t> stream;
    for (int64_t n = 1 << 20;; n *= 2) {
        while (int64_t(reversed.size()) < n) {
            const uint64_t r = rng() % 100;
            int64_t gap = r < 40   ? 1
                          : r < 90 ? 2 + int64_t(rng() % 30)
                                   : 1 + int64_t(rng() % 100000);
            if (reversed.size() < 2)
                gap = 8;
            if (M.Mask == 0x1FF && (t & 1) && gap == 1)
                gap = 2;
            t -= gap;
            uint32_t state = uint32_t(rng()) & M.Mask;
            while (state == reversed.back().State)
                state = uint32_t(rng()) & M.Mask;
            reversed.push_back({t, state});
        }
        TKMESamples samples(reversed.rbegin(), reversed.rend());
        samples.front().Time -= 8; // the oldest stands apart from its neighbour
        stream = M.Encode(samples, int32_t(samples.size() / 2));
        Samples = int64_t(samples.size());
        if (int64_t(stream.size()) >= StreamBytes)
            break;
    }
    stream.erase(stream.begin(), stream.end() - StreamBytes);
    return stream;
}

// Second argument 0: the byte-by-byte path alone, the reference for the fast paths; third the
// pieces at most (StreamSplit.Pieces): 1 the whole stream on one thread, 0 one per core. Rates
// are per wall-clock second; "written" counts the pieces written side by side.
void BM_Expand(benchmark::State &State)
{
    const TMode &m = Modes[State.range(0)];
    StreamFastPaths = State.range(1) != 0;
    StreamSplit.Pieces = int32_t(State.range(2));
    int64_t samples = 0;
    const std::vector<uint8_t> stream = MakeStream(m, samples);
    // Room for every sample above the whole stream.
    const int64_t capacity = samples + StreamBytes / 8 + 16;
    TLAData data(uint64_t(capacity) * 8 + (1 << 20));
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMEFirst);
    buff->SetCapacity(capacity);
    buff->TouchPages();
    SamplePeriod = m.Period;
    int64_t entries = 0;
    for (auto _ : State) {
        State.PauseTiming();
        buff->Clear();
        buff->AppendStreamData(stream.data(), int64_t(stream.size()));
        buff->StreamKeepBytes = int64_t(buff->Capacity()) * 7;
        State.ResumeTiming();
        (buff->*m.Decode)(false, 0);
        buff->FinishCapture(buff->TriggerIndex, buff->Count);
        entries = buff->Count;
        benchmark::DoNotOptimize(buff->GetTime(0));
    }
    StreamFastPaths = true;
    StreamSplit = {};
    State.counters["written"] = double(StreamPiecesWritten.load());
    State.SetBytesProcessed(State.iterations() * int64_t(stream.size()));
    State.counters["entries"] = double(entries);
    // What the expansion writes: 16 bytes per entry.
    State.counters["entry_bytes_per_second"] = benchmark::Counter(
        double(entries) * 16 * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Expand)
    ->ArgNames({"mode18_9_4", "fast", "pieces"})
    ->ArgsProduct({{0, 1, 2}, {1}, {0, 1, 4, 8}})
    ->ArgsProduct({{0, 1, 2}, {0}, {1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Copies of the stream's size and of what the expansions write (16 bytes per entry: about 80,
// 110 and 160 MB for the three modes), so that the stream and entry rates above each have a
// memcpy to compare with; 16 MB copies partly stay in the caches, the larger ones do not.
void BM_Memcpy(benchmark::State &State)
{
    const size_t bytes = size_t(State.range(0)) << 20;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes);
    for (auto _ : State) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)
    ->ArgName("MB")
    ->Arg(StreamBytes >> 20)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond);

// The reader thread's share: 4088-byte blocks into the ring.
void BM_AppendBlocks(benchmark::State &State)
{
    const std::vector<uint8_t> block(BlockBytes, 0xA5);
    const int64_t blocks = StreamBytes / BlockBytes;
    TLAData data(StreamBytes + (1 << 20));
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMEFirst);
    buff->SetCapacity(StreamBytes / 8);
    buff->TouchPages();
    for (auto _ : State) {
        for (int64_t i = 0; i < blocks; ++i)
            buff->AppendStreamData(block.data(), BlockBytes);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * blocks * BlockBytes);
}
BENCHMARK(BM_AppendBlocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
