// A pattern search over captures of 10 and 100 million transitions: the full match count (what
// every new capture costs, on the GUI thread) and one next match from the capture's centre,
// for one bus signal and for a bus and a Boolean signal together (the merged signal); beside
// them one plain pass over the same states counting the same matches, and the store's
// masked-value search for the next match. Aim: the count within 2x the plain pass at any match
// density.

#include "benchcapture.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "search/pattsrch.h"
#include "signals/SignalMan.h"
#include "signals/signaltypes.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <iterator>
#include <memory>

using namespace kel;

namespace {

// A transition every 10 ticks: channels 0-2 count, channel 4 toggles every 8 entries; the
// bus value 5 comes once every 8 entries (with channel 4 high once every 16), and the value
// 0xF appears once, three quarters into the capture.
struct Capture
{
    explicit Capture(int32_t Entries) : data(uint64_t(Entries) * 8)
    {
        const int32_t rare = Entries / 4 * 3;
        bench::FillCapture(*data.CreateBuffer(DeviceIdKMCFirst), Entries, 10, Entries / 2,
                           [rare](int32_t i) -> int64_t {
                               return i == rare ? 0xF : (i & 0x7) | ((i >> 3) & 1) << 4;
                           });
        CaptureDataValid = true;
        for (int32_t c = 0; c < 8; ++c)
            CaptureChannelModes[c] = 0xFFFF;
        man.CaptureData = &data;
        man.AddNewSignal(QStringLiteral("Bus"), true, QString(), SIGTYPE_BUS, true, false, 0xF);
        man.AddNewSignal(QStringLiteral("Sel"), true, QString(), SIGTYPE_BOOLEAN, true, false,
                         0x10);
        for (int32_t n = 0; n < man.SignalCount(); ++n) {
            man.GetSignal(n)->SetDataValid(true);
            man.GetSignal(n)->ProcessCapture();
        }
    }
    // A pattern search with Bus = BusPattern and, when SelPattern is given, Sel as well.
    std::unique_ptr<TSearchPatt> search(const char *BusPattern, const char *SelPattern)
    {
        auto s = std::make_unique<TSearchPatt>(&man);
        s->AssignSignal(0);
        s->patterns.back() = QString::fromLatin1(BusPattern);
        if (SelPattern) {
            s->AssignSignal(1);
            s->patterns.back() = QString::fromLatin1(SelPattern);
        }
        s->Validate();
        return s;
    }

    TLAData data;
    TSigMan man;
};

// One capture alive at a time: the 100-million capture takes 1.6 GB.
std::unique_ptr<Capture> current;

Capture &capture(int32_t Entries)
{
    return bench::OneAlive(current, Entries);
}

int64_t centre(const Capture &C)
{
    return (C.data.Buffer()->FirstTime + C.data.Buffer()->LastTime) / 2;
}

// The counted patterns: Bus = 5 (a match every 8 entries), Bus = 5 with Sel = 1 through the
// merged signal (every 16), Bus = 0xF (one match), Bus bit 0 set (every other entry); with
// the masked state each enters in the store's words.
struct Counted
{
    const char *Bus, *Sel;
    int64_t Mask, Value;
} const counted[] = {
    {"5", nullptr, 0xF, 0x5},
    {"5", "1", 0x1F, 0x15},
    {"0xF", nullptr, 0xF, 0xF},
    {"bxxx1", nullptr, 0x1, 0x1},
};

void BM_PatternCount(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    const Counted &k = counted[state.range(1)];
    auto s = c.search(k.Bus, k.Sel);
    for (auto _ : state) {
        s->SetStale(true);
        s->CountMatches(NoTime);
        benchmark::DoNotOptimize(s->MatchCount());
    }
    state.counters["matches"] = s->MatchCount();
}

void BM_PatternNextFromCentre(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    const bool merged = state.range(1) != 0;
    auto s = c.search("0xF", merged ? "0" : nullptr);
    const int64_t from = centre(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(s->FindNext(1, 0, from, 0));
}

// The count's reference: one plain pass over the same states counting the entries whose
// masked state enters the value (the entry before holds another).
void BM_PlainScanCount(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    const Counted &k = counted[state.range(1)];
    const TLADataBuff &b = *c.data.Buffer();
    const int64_t *states = b.States();
    const int32_t n = b.Count;
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        bool was = ((states[0] ^ k.Value) & k.Mask) == 0;
        for (int32_t i = 1; i < n; ++i) {
            const bool is = ((states[i] ^ k.Value) & k.Mask) == 0;
            count += is & !was;
            was = is;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
}

// The next match's reference: the store's masked-value search over the same arrays.
void BM_PlainScanNextFromCentre(benchmark::State &state)
{
    Capture &c = capture(int32_t(state.range(0)));
    const int64_t mask = state.range(1) != 0 ? 0x1F : 0xF;
    const int64_t from = centre(c);
    int64_t at = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.data.Buffer()->FindMaskedValue(1, mask, 0xF, from, &at));
}

void sizes(benchmark::internal::Benchmark *B)
{
    for (const int64_t n : {10000000, 100000000})
        for (const int64_t merged : {0, 1})
            B->Args({n, merged});
}

void countSizes(benchmark::internal::Benchmark *B)
{
    for (const int64_t n : {10000000, 100000000})
        for (int64_t k = 0; k < int64_t(std::size(counted)); ++k)
            B->Args({n, k});
}

} // namespace

// Arguments: transitions and the counted pattern (`counted`); for the next match one signal
// (0) or two signals through the merged signal (1).
BENCHMARK(BM_PatternCount)->Apply(countSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanCount)->Apply(countSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternNextFromCentre)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanNextFromCentre)->Apply(sizes)->Unit(benchmark::kMillisecond);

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
