// Display index of Boolean and bus signals over 1, 10 and 100 million transitions: building the
// index after a capture, against one masked scan over the same states, and drawing one
// 1000-pixel row at full zoom-out and at a narrow zoom (10 ticks per pixel, in the middle of
// the capture). At full zoom-out a row must cost about the same over 100 million transitions as
// over 10 million.

#include "benchcapture.h"
#include "core/LAData.h"
#include "core/shellglobals.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace kel;

namespace {

constexpr int RowWidth = 1000;
constexpr int64_t BoolMask = 1;    // channel 0 toggles on every entry
constexpr int64_t BusMask = 0xFF0; // channels 4..11 count up on every entry

// A finished capture of Entries entries, one every 10 ticks, in which both signals change
// on every entry, with a Boolean and a bus signal over it.
struct Capture
{
    explicit Capture(int32_t Entries) : data(uint64_t(Entries) * 8)
    {
        bench::FillCapture(*data.CreateBuffer(DeviceIdKMCFirst), Entries, 10, 0,
                           [](int32_t i) { return (int64_t(i) & 1) | (int64_t(i & 0xFF) << 4); });
        CaptureDataValid = true;
        bind(boolSig, BoolMask);
        bind(busSig, BusMask);
    }
    void bind(TSignal &S, int64_t Mask)
    {
        S.LAData = &data;
        S.SetBitMask(Mask);
        S.SetDataValid(true);
        S.SetEnabled(true);
        S.ProcessCapture();
    }
    TSignal &signal(bool Bus) { return Bus ? static_cast<TSignal &>(busSig) : boolSig; }

    TLAData data;
    TBoolSig boolSig;
    TBusSig busSig;
};

// One capture alive at a time: the 100-million capture takes 1.6 GB.
std::unique_ptr<Capture> current;

Capture &capture(int32_t Entries)
{
    return bench::OneAlive(current, Entries);
}

void BM_BuildIndex(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    TSignal &s = c.signal(state.range(1) != 0);
    for (auto _ : state)
        s.ProcessCapture();
    state.counters["entries"] = double(s.DisplayIndex.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference: one masked scan over the same states, counting the signal's changes.
void BM_MaskedScan(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    const TLADataBuff &b = *c.data.Buffer();
    const int64_t mask = state.range(1) != 0 ? BusMask : BoolMask;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.CountEdges(0, b.Count - 1, mask));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DrawRow(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    TSignal &s = c.signal(state.range(1) != 0);
    const TLADataBuff &b = *c.data.Buffer();
    TWaveDrawParams params;
    if (state.range(2) != 0) {
        params.StartTime = b.FirstTime;
        params.TimeSpan = b.LastTime - b.FirstTime;
    } else {
        params.StartTime = (b.FirstTime + b.LastTime) / 2;
        params.TimeSpan = 10 * RowWidth;
    }
    QImage image(RowWidth, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state) {
        painter.fillRect(image.rect(), Qt::white);
        s.DrawWave(QRect(0, 0, RowWidth, 40), painter, params);
    }
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark *B, bool Zooms)
{
    for (const int64_t n : {1000000, 10000000, 100000000})
        for (const int64_t bus : {0, 1}) {
            if (Zooms) {
                B->Args({n, bus, 1});
                B->Args({n, bus, 0});
            } else {
                B->Args({n, bus});
            }
        }
}

} // namespace

// Arguments: transitions, bus (0 Boolean, 1 bus), and for rows full zoom-out (1) or narrow (0).
// Ordered by capture size so each capture is built once.
BENCHMARK(BM_BuildIndex)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, false); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskedScan)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, false); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRow)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, true); })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // value texts need fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset(); // while the application still exists
    return 0;
}
