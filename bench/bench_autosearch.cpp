// The step after each capture with two auto search windows watching a pattern search over 10
// million transitions with about 1.2 million matches, beside the recount alone (what every
// capture costs without the windows); and one page of match times fetched at the start, the
// middle and the end of the matches. Aim: the windows add little to the recount, and the page
// at the end costs within 2x the page at the start.

#include "benchcapture.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "search/autosrchwin.h"
#include "search/pattsrch.h"
#include "search/searchmanclass.h"
#include "signals/SignalMan.h"
#include "signals/marker.h"
#include "signals/signaltypes.h"
#include "windows/kmdockwin.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kel;

namespace {

constexpr int32_t Entries = 10000000;

// A transition every 10 ticks with channels 0-2 counting: the bus value 5 once in 8 entries.
struct Capture
{
    Capture() : data(uint64_t(Entries) * 8)
    {
        bench::FillCapture(*data.CreateBuffer(DeviceIdKMCFirst), Entries, 10, Entries / 2,
                           [](int32_t i) -> int64_t { return i & 0x7; });
        CaptureDataValid = true;
        for (int32_t c = 0; c < 8; ++c)
            CaptureChannelModes[c] = 0xFFFF;
        man.CaptureData = &data;
        man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0x7);
        man.GetSignal(0)->SetDataValid(true);
        man.GetSignal(0)->ProcessCapture();
        markers.SetSigMan(&man);
        markers.Loading = false;
        searches.SetSigMan(&man);
        searches.Markers = &markers;
        const int32_t i = searches.NewSearch(0, nullptr);
        search = static_cast<TSearchPatt *>(searches.GetSearch(i));
        search->AssignSignal(0);
        search->patterns.back() = QStringLiteral("5");
        search->Changed();
    }
    ~Capture() { markers.SetSigMan(nullptr); }

    TLAData data;
    TSigMan man;
    TMarkers markers;
    TSearchMan searches;
    TSearchPatt *search = nullptr;
};

std::unique_ptr<Capture> &capture()
{
    static std::unique_ptr<Capture> c;
    if (!c)
        c = std::make_unique<Capture>();
    return c;
}

void recount(Capture &C)
{
    C.search->SetStale(true);
    C.searches.DataChanged();
}

void BM_RecountAlone(benchmark::State &state)
{
    Capture &c = *capture();
    for (auto _ : state)
        recount(c);
    state.counters["matches"] = c.search->MatchCount();
}

void BM_AfterCaptureTwoAutoSearches(benchmark::State &state)
{
    Capture &c = *capture();
    std::unique_ptr<Tautosrchwin> windows[2];
    for (auto &w : windows) {
        w.reset(Tbasekmform::Create<Tautosrchwin>());
        w->markerlist = &c.markers;
        w->SetSearchMan(&c.searches);
        w->resize(300, 400);
    }
    windows[0]->Options.UseGlobalSave = false;
    windows[0]->Options.NotSaveIf = true;
    windows[1]->Options.HaltIf = true;
    windows[1]->Options.HaltOp = 3;
    windows[1]->Options.HaltCount = 5;
    for (auto _ : state) {
        KeepCaptureRequested = DiscardCaptureRequested = StopCaptureRequested = false;
        recount(c);
        benchmark::DoNotOptimize(StopCaptureRequested);
    }
    state.counters["matches"] = c.search->MatchCount();
}

// One page (40 rows) of match times from the first, the middle or the last page.
void BM_MatchTimesPage(benchmark::State &state)
{
    Capture &c = *capture();
    if (c.search->Stale())
        recount(c);
    const int32_t n = c.search->MatchCount();
    const int32_t first = state.range(0) == 0 ? 0 : state.range(0) == 1 ? n / 2 : n - 40;
    std::vector<int64_t> times;
    for (auto _ : state) {
        c.search->GetMatchTimes(first, times, 39);
        benchmark::DoNotOptimize(times.data());
    }
}

} // namespace

BENCHMARK(BM_RecountAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterCaptureTwoAutoSearches)->Unit(benchmark::kMillisecond);
// Argument: 0 start, 1 middle, 2 end.
BENCHMARK(BM_MatchTimesPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    capture().reset();
    return 0;
}
