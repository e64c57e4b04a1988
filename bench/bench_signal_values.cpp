// Value extraction: packing a signal's masked channel bits of every entry of a
// 10-million-entry capture.
#include "signals/signaltypes.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace kel;

namespace {

const std::vector<int64_t> &states()
{
    static const std::vector<int64_t> data = [] {
        std::vector<int64_t> v(10'000'000);
        std::mt19937_64 rng(42);
        for (int64_t &s : v)
            s = static_cast<int64_t>(rng() & 0x3FFFF);
        return v;
    }();
    return data;
}

void ValueExtraction(benchmark::State &state)
{
    TSignal signal(QString(), false);
    signal.SetBitMask(state.range(0));
    signal.Inverted = state.range(1) != 0;
    const auto &data = states();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t s : data)
            sum += signal.SampleToValue(s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

} // namespace

BENCHMARK(ValueExtraction)
    ->Args({0x1, 0})
    ->Args({0xFF, 0})
    ->Args({0x2A5A5, 0})
    ->Args({0x2A5A5, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
