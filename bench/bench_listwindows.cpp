// Paging the list windows: the table window fetching its rows (compressed, 4 columns) over
// captures of 10 and 100 million transitions, and the decoded-list window positioning and
// refreshing its lines over decodes of 1 and 4 million frames (4 records each), each at the
// start, the middle and the end of the data, plus one page down from there. Aim: the same
// cost wherever the page is, a few microseconds per page.

#include "benchcapture.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "decoding/parserdesc.h"
#include "decoding/sigtypeparse.h"
#include "signals/SignalMan.h"
#include "signals/sigfactory.h"
#include "signals/signaltypes.h"
#include "windows/decodelistwin.h"
#include "windows/tablewin.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kel;

namespace {

// A decoded signal on channel 0 whose store the benchmark fills.
class StoreSignal : public TParsedSignal
{
public:
    StoreSignal() : TParsedSignal(QStringLiteral("BENCH"), false) {}
    int32_t GetBitCount() override { return 1; }
    int32_t GetMinBits() override { return 1; }
    int32_t GetChanGroupCount() override { return 0; }
};

// A finished capture with a transition every 10 ticks, two Boolean signals and two buses.
struct Capture
{
    explicit Capture(int32_t Entries) : data(uint64_t(Entries) * 8)
    {
        bench::FillCapture(*data.CreateBuffer(DeviceIdKMCFirst), Entries, 10, Entries / 2,
                           [](int32_t i) { return int64_t(i) & 0xFFFF; });
        CaptureDataValid = true;
        man.CaptureData = &data;
        man.AddNewSignal(QStringLiteral("b0"), true, QString(), SIGTYPE_BOOLEAN, true, false, 1);
        man.AddNewSignal(QStringLiteral("b1"), true, QString(), SIGTYPE_BOOLEAN, true, false, 2);
        man.AddNewSignal(QStringLiteral("lo"), true, QString(), SIGTYPE_BUS, true, false, 0xFC);
        man.AddNewSignal(QStringLiteral("hi"), true, QString(), SIGTYPE_BUS, true, false, 0xFF00);
        for (int32_t i = 0; i < man.SignalCount(); ++i) {
            TSignal *s = man.GetSignal(i);
            s->SetDataValid(true);
            s->UpdateStatus();
        }
    }
    int64_t timeAt(int64_t Position) const
    {
        const TLADataBuff &b = *data.Buffer();
        return Position == 0   ? b.FirstTime
               : Position == 1 ? (b.FirstTime + b.LastTime) / 2
                               : b.LastTime;
    }

    TLAData data;
    TSigMan man;
};

struct Table : Capture
{
    explicit Table(int32_t Entries) : Capture(Entries)
    {
        window.reset(Tbasekmform::Create<TTableForm1>());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(600, 700);
        window->SetSigMan(&man);
        for (int32_t i = 0; i < man.SignalCount(); ++i)
            window->AddSignalColumn(i, -1, 5, true, -1);
        window->LayoutColumns();
    }
    std::unique_ptr<TTableForm1> window;
};

struct DecodeList : Capture
{
    // Frames of a start record and three fields, 10 ticks apart, over the capture.
    explicit DecodeList(int32_t Frames) : Capture(4 * Frames + 2)
    {
        RegisterSignalKind(
            SIGTYPE_DECODED,
            {[](bool, const QString &) { return std::make_unique<StoreSignal>(); }, {}});
        man.AddNewSignal(QStringLiteral("dec"), false, QStringLiteral("BENCH"), SIGTYPE_DECODED,
                         true, false, 1);
        auto *s = static_cast<TParsedSignal *>(man.GetSignal(man.SignalCount() - 1));
        s->Enabled = true;
        s->SetDataValid(true);
        QString error;
        s->FieldFormats.assign(1, TFieldInfoRecord());
        s->SliceFormats.assign(1, TSliceFormats());
        ParseFieldFormat(0, QStringLiteral("DATA,,,{7:0}"), s->LookupTables, s->FieldFormats[0],
                         s->SliceFormats[0], error);
        s->Store.Clear();
        s->Store.FormatCount = 1;
        s->Store.Budget = int64_t(1) << 36;
        for (int64_t i = 0; i < int64_t(4) * Frames; ++i)
            s->Store.Store(TParsedRecord::Make(uint64_t(i & 0xFF), 0,
                                               i % 4 == 0 ? PREC_FRAMESTART : PREC_FIELD, i * 10),
                           error);
        s->Store.Store(TParsedRecord::Make(0, 0, PREC_END, int64_t(4) * Frames * 10), error);
        s->Store.Trim();
        s->UpdateStatus();
        window.reset(Tbasekmform::Create<Tkmdecodelist1>());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(600, 700);
        window->SetSigMan(&man);
        window->SetLinkGroup(-1);
        window->SetDecodeSignal(man.SignalCount() - 1);
    }
    std::unique_ptr<Tkmdecodelist1> window;
};

// One fixture alive at a time: the 100-million capture takes 1.6 GB.
std::unique_ptr<Table> table;
std::unique_ptr<DecodeList> decodes;

Table &tableOf(int32_t Entries)
{
    if (!table || table->data.Buffer()->Count != Entries) {
        decodes.reset();
        table.reset();
        table = std::make_unique<Table>(Entries);
    }
    return *table;
}

DecodeList &decodesOf(int32_t Frames)
{
    if (!decodes || decodes->window->ParsedSignal()->Store.FrameCount != Frames) {
        table.reset();
        decodes.reset();
        decodes = std::make_unique<DecodeList>(Frames);
    }
    return *decodes;
}

// Arguments: transitions, position (0 start, 1 middle, 2 end), page down (1) or not (0).
void BM_TablePageFetch(benchmark::State &state)
{
    Table &t = tableOf(int32_t(state.range(0)));
    const int64_t at = t.timeAt(state.range(1));
    const bool page = state.range(2) != 0;
    for (auto _ : state) {
        t.window->Setcentertime(at);
        t.window->FetchRows();
        if (page) {
            t.window->DoCommand(3);
            t.window->FetchRows();
        }
        benchmark::DoNotOptimize(t.window->rowtimes.data());
    }
    state.counters["rows"] = double(t.window->visiblerows);
}

// Arguments: frames, position, page down; field view (each line one record).
void BM_DecodeListPage(benchmark::State &state)
{
    DecodeList &d = decodesOf(int32_t(state.range(0)));
    const int64_t at = d.timeAt(state.range(1));
    const bool page = state.range(2) != 0;
    for (auto _ : state) {
        d.window->Setcentertime(at);
        d.window->RefreshLines(false);
        if (page)
            d.window->DoCommand(8);
        benchmark::DoNotOptimize(d.window->cachetime.data());
    }
    state.counters["lines"] = double(d.window->RowsPerPage);
}

void positions(benchmark::internal::Benchmark *B, std::initializer_list<int64_t> Sizes)
{
    for (const int64_t n : Sizes)
        for (const int64_t at : {0, 1, 2})
            for (const int64_t page : {0, 1})
                B->Args({n, at, page});
}

} // namespace

BENCHMARK(BM_TablePageFetch)
    ->Apply([](benchmark::internal::Benchmark *B) {
        positions(B, {10000000, 100000000});
    })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeListPage)
    ->Apply([](benchmark::internal::Benchmark *B) {
        positions(B, {1000000, 4000000});
    })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    table.reset();
    decodes.reset();
    return 0;
}
