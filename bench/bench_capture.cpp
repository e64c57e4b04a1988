// Capture store over 100 million entries: appending, time lookup, edge search and full scans,
// with a plain memcpy of the states array as the memory-bandwidth yardstick.

#include "core/LAData.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>

using namespace kel;

namespace {

constexpr int32_t Entries = 100000000;
constexpr uint64_t BlockBytes = uint64_t(Entries) * 8;
constexpr int64_t ClockMask = 1;   // channel 0 toggles every 64 entries
constexpr int64_t BusMask = 0xFF0; // channels 4..11 count up every entry

struct Store
{
    TLAData data{BlockBytes};
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMCFirst);

    Store()
    {
        buff->SetCapacity(Entries);
        fill(*buff);
        buff->FinishCapture(Entries / 2, Entries);
    }
    static void fill(TLADataBuff &b)
    {
        b.Clear();
        for (int32_t i = 0; i < Entries; ++i)
            b.Append(int64_t(i) * 10, ((int64_t(i) >> 6) & 1) | (int64_t(i & 0xFF) << 4));
        b.Count = Entries;
    }
};

Store &store()
{
    static Store s;
    return s;
}

void BM_Append100M(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    for (auto _ : state) {
        Store::fill(b);
        benchmark::ClobberMemory();
    }
    b.FinishCapture(Entries / 2, Entries);
    state.SetItemsProcessed(state.iterations() * Entries);
    state.SetBytesProcessed(state.iterations() * int64_t(Entries) * 16);
}

void BM_IndexOfTime(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    std::mt19937_64 rng(1);
    const int64_t first = b.FirstTime, span = b.LastTime - b.FirstTime;
    int64_t sum = 0;
    for (auto _ : state)
        sum += b.IndexOfTime(first + int64_t(rng() % uint64_t(span)));
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_NextEdgeTime(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    std::mt19937_64 rng(2);
    const int64_t first = b.FirstTime, span = b.LastTime - b.FirstTime;
    int64_t sum = 0;
    for (auto _ : state) {
        const int64_t t = first + int64_t(rng() % uint64_t(span));
        sum += b.NextEdgeTime(ClockMask, t) + b.PrevEdgeTime(ClockMask, t);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// A value that never occurs: the search reads the whole states array.
void BM_FindMaskedValueFullScan(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    for (auto _ : state) {
        int64_t t = 0;
        benchmark::DoNotOptimize(b.FindMaskedValue(1, BusMask | 0x1000, 0x1000, b.FirstTime, &t));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Entries) * 8);
}

void BM_CountEdgesFull(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    const int64_t mask = state.range(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.CountEdges(0, Entries - 1, mask));
    state.SetBytesProcessed(state.iterations() * int64_t(Entries) * 8);
}

void BM_MemcpyStates(benchmark::State &state)
{
    TLADataBuff &b = *store().buff;
    static std::unique_ptr<int64_t[]> copy(new int64_t[size_t(Entries)]);
    std::memset(copy.get(), 0, size_t(Entries) * 8); // fault the pages in before timing
    for (auto _ : state) {
        std::memcpy(copy.get(), b.States(), size_t(Entries) * 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Entries) * 8);
}

} // namespace

BENCHMARK(BM_Append100M)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IndexOfTime);
BENCHMARK(BM_NextEdgeTime);
BENCHMARK(BM_FindMaskedValueFullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountEdgesFull)->Arg(ClockMask)->Arg(BusMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyStates)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
