// Repainting a whole waveform view: 16 signal rows (8 Boolean, 8 four-channel buses), a
// waveform column 1600 pixels wide, over captures of 10 and 100 million transitions, at full
// zoom-out and at a narrow zoom (10 ticks per pixel), cold (every row cache dirty, so each
// row is drawn by its signal) and warm (rows from their bitmaps); and a zoom step and a
// one-screen scroll, each with the repaint it causes. Aim: a cold repaint within one 60 Hz
// frame (16 ms) on one core, flat in the capture length.

#include "benchcapture.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "core/themes.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"
#include "waveview/wavepaint.h"
#include "waveview/waveviewmodel.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kel;

namespace {

constexpr int32_t WaveWidth = 1600;
constexpr int32_t AreaWidth = WaveWidth + 266 + 3; // the five other default columns

// A finished capture with a transition every 10 ticks, 16 signals over it and a view.
struct View
{
    explicit View(int32_t Entries) : data(uint64_t(Entries) * 8)
    {
        // Boolean channel k toggles every 2^k entries; the buses count on every entry.
        bench::FillCapture(*data.CreateBuffer(DeviceIdKMCFirst), Entries, 10, Entries / 2,
                           [](int32_t i) {
                               const int64_t counter = i & 0xF;
                               return (int64_t(i) & 0xFF) | (counter * 0x11111111LL) << 8;
                           });
        CaptureDataValid = true;
        man.CaptureData = &data;
        for (int k = 0; k < 8; ++k)
            man.AddNewSignal(QStringLiteral("b%1").arg(k), true, QString(), SIGTYPE_BOOLEAN, true,
                             false, int64_t(1) << k);
        for (int k = 0; k < 8; ++k)
            man.AddNewSignal(QStringLiteral("bus%1").arg(k), true, QString(), SIGTYPE_BUS, true,
                             false, int64_t(0xF) << (8 + 4 * k));
        for (int32_t i = 0; i < man.SignalCount(); ++i) {
            TSignal *s = man.GetSignal(i);
            s->SetDataValid(true);
            s->ProcessCapture();
            s->UpdateStatus();
        }
        model.Attach(&man, man.AddSignalList(&model));
        model.Markers = &markers;
        model.Store = &data;
        model.Axis.Columns = DefaultWaveColumns(AreaWidth);
        model.Axis.AreaWidth = AreaWidth;
        model.AddAllSignals();
        model.Axis.RecalcTimeAxis(false);
        image =
            QImage(AreaWidth, WaveHeaderHeight + 16 * model.DefaultRowHeight, QImage::Format_RGB32);
    }
    void zoom(bool Full)
    {
        const TLADataBuff &b = *data.Buffer();
        if (Full) {
            model.Axis.ZoomToRange(b.FirstTime, b.LastTime);
        } else {
            const int64_t centre = (b.FirstTime + b.LastTime) / 2;
            model.Axis.ZoomToRange(centre - 5 * WaveWidth, centre + 5 * WaveWidth);
        }
        painter.Render(image);
    }

    TLAData data;
    TSigMan man;
    TMarkers markers;
    TWaveViewModel model;
    TWaveViewPainter painter{model};
    QImage image;
};

// One view alive at a time: the 100-million capture takes 1.6 GB.
std::unique_ptr<View> current;

View &view(int32_t Entries)
{
    return bench::OneAlive(current, Entries);
}

void BM_ViewRepaint(benchmark::State &state)
{
    View &v = view(int32_t(state.range(0)));
    v.zoom(state.range(1) != 0);
    const bool cold = state.range(2) != 0;
    const int64_t before = v.painter.DrawWaveCalls;
    for (auto _ : state) {
        if (cold)
            v.model.InvalidateRowCaches();
        v.painter.Render(v.image);
    }
    state.counters["rows_drawn"] = benchmark::Counter(double(v.painter.DrawWaveCalls - before),
                                                      benchmark::Counter::kAvgIterations);
}

// A zoom step in and back out, each with its repaint (so two repaints per iteration).
void BM_ZoomStep(benchmark::State &state)
{
    View &v = view(int32_t(state.range(0)));
    v.zoom(false);
    for (auto _ : state) {
        v.model.Axis.ZoomIn();
        v.painter.Render(v.image);
        v.model.Axis.ZoomOut();
        v.painter.Render(v.image);
    }
}

// One screen forwards and back, each with its repaint.
void BM_ScrollScreen(benchmark::State &state)
{
    View &v = view(int32_t(state.range(0)));
    v.zoom(false);
    for (auto _ : state) {
        v.model.Axis.ScrollDivisions(10);
        v.painter.Render(v.image);
        v.model.Axis.ScrollDivisions(-10);
        v.painter.Render(v.image);
    }
}

void sizes(benchmark::internal::Benchmark *B, bool Variants)
{
    for (const int64_t n : {10000000, 100000000}) {
        if (!Variants) {
            B->Args({n});
            continue;
        }
        for (const int64_t full : {1, 0})
            for (const int64_t cold : {1, 0})
                B->Args({n, full, cold});
    }
}

} // namespace

// Arguments: transitions, full zoom-out (1) or narrow (0), cold (1) or warm (0).
BENCHMARK(BM_ViewRepaint)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, true); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, false); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollScreen)
    ->Apply([](benchmark::internal::Benchmark *B) { sizes(B, false); })
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return 0;
}
