// Signal measurements over a 10-million-entry capture: the transition count summed over the
// display index against counting the changes entry by entry, and the plot level analysis.
#include "benchcapture.h"
#include "core/LAData.h"
#include "core/shellglobals.h"
#include "signals/measureitems.h"
#include "signals/signaltypes.h"
#include "signals/sigtypebool.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kel;

namespace {

constexpr int32_t kEntries = 10'000'000;

// Channel 0 toggles on every entry of alternate stretches of 1000 entries (dense groups of
// transitions); channel 1 changes in between.
TLAData &capture()
{
    static TLAData data(uint64_t(kEntries) * 8 + (1 << 20));
    // The static initialiser fills the buffer on the first call alone; later calls return the same
    // capture, so every benchmark here measures identical data.
    static const bool loaded = [] {
        TLADataBuff &b = *data.CreateBuffer(DeviceIdKMCFirst);
        int64_t s = 0;
        // The state carries over from call to call, so the values depend on the entries being made
        // in order: entries 0 to 999 flip bit 0, 1000 to 1999 flip bit 1.
        bench::FillCapture(b, kEntries, 10, 0, [&s](int32_t i) {
            s ^= (i / 1000) % 2 == 0 ? 1 : 2;
            return s;
        });
        CaptureDataValid = b.Valid;
        return true;
    }();
    (void)loaded;
    return data;
}

std::unique_ptr<TSignal> boolSignal(bool Plots)
{
    auto s = std::make_unique<TBoolSig>(QString(), Plots);
    s->LAData = &capture();
    // Without plots the mask is channel 0 alone, the same mask 1 that the entry-by-entry count
    // uses; the two counts are comparable only while these agree.
    s->SetBitMask(Plots ? 3 : 1);
    s->SetDataValid(true);
    s->SetEnabled(true);
    s->ProcessCapture();
    s->ShowAsPlot = Plots;
    return s;
}

// The fixed seed gives both counting benchmarks the same 64 spans. Times run from 0 to 99,999,999
// ticks and are swapped where needed so that from never exceeds to.
std::vector<std::pair<int64_t, int64_t>> spans()
{
    std::mt19937_64 rng(3);
    std::vector<std::pair<int64_t, int64_t>> v(64);
    for (auto &[a, b] : v) {
        a = int64_t(rng() % (uint64_t(kEntries) * 10));
        b = int64_t(rng() % (uint64_t(kEntries) * 10));
        if (a > b)
            std::swap(a, b);
    }
    return v;
}

void TransitionCountByIndex(benchmark::State &state)
{
    auto s = boolSignal(false);
    const auto v = spans();
    // A trial count outside the clock, so that a signal unable to count reports an error instead
    // of a meaningless time.
    if (!s->ComputeTransitionCount(0, v[0].first, v[0].second)) {
        state.SkipWithError("no display index");
        return;
    }
    state.counters["index entries"] = double(s->DisplayIndex.size());
    size_t k = 0;
    for (auto _ : state) {
        const auto [from, to] = v[k++ % v.size()];
        // Clearing is inside the clock and counts towards the figure. The spans repeat after 64
        // iterations, so results must not carry over.
        s->ClearMeasurements(0, false);
        benchmark::DoNotOptimize(s->ComputeTransitionCount(0, from, to));
    }
}

void TransitionCountByEntries(benchmark::State &state)
{
    const TLADataBuff &b = *capture().Buffer();
    const auto v = spans();
    size_t k = 0;
    for (auto _ : state) {
        const auto [from, to] = v[k++ % v.size()];
        // The two time-to-index lookups are timed along with the count.
        benchmark::DoNotOptimize(b.CountEdges(b.IndexOfTime(from), b.IndexOfTime(to), 1));
    }
}

// Amplitude of a plot series over the whole capture: decimated level analysis.
void PlotLevelAnalysis(benchmark::State &state)
{
    DeviceModelSelected = true;
    auto s = boolSignal(true);
    // Built once before the loop, which keeps its cost out of the analysis time.
    s->BuildPlotMap();
    for (auto _ : state) {
        s->ClearStatistics(0);
        bool done = false;
        QString text;
        int64_t mark = 0;
        // The span ends at 10,000,000 entries times 10 ticks, 100,000,000, which covers the whole
        // capture.
        s->ComputeMeasurement(0, 0, 0, int64_t(kEntries) * 10, s->BitMask, MSRC_PLOT1, MM_AMPLITUDE,
                              0, done, text, mark);
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(TransitionCountByIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(TransitionCountByEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlotLevelAnalysis)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
