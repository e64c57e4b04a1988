// Protocol searches over a decode of one million frames (an address field and a data field
// each; the data value counts 0..255):
// - counting a two-term search (address 0x10, then at once data 0x05) in field mode and in
//   frame mode, beside a plain walk of the record store that tests the same two records;
// - one backward next-match from the end beside one forward from the start;
// - a next match that never comes (data 0x100 after address 0x10), backward from the end
//   beside forward from the start: each walks the whole store.
// Aim: the count within a small factor of the plain walk, the backward step as cheap as the
// forward one (no walk of the whole store per step), and within 1.5x of it when both walk the
// whole store.

#include "core/LAData.h"
#include "core/channelmodes.h"
#include "core/shellglobals.h"
#include "decoding/parserdesc.h"
#include "decoding/parserman.h"
#include "decoding/sigtypeparse.h"
#include "search/ParsedSeq.h"
#include "signals/sigfactory.h"
#include "signals/sigman.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace kel;

namespace {

constexpr int32_t kFrames = 1'000'000;

// A decoded signal whose store stands for a finished decode (no decoder is bound).
class StoreSignal : public TParsedSignal
{
public:
    StoreSignal() : TParsedSignal(QStringLiteral("FAKE"), false) {}
    int32_t GetBitCount() override { return 1; }
    int32_t GetMinBits() override { return 1; }
    int32_t GetChanGroupCount() override { return 0; }
};

struct Decode
{
    Decode() : data(2000000)
    {
        CaptureDataValid = true;
        for (int32_t c = 0; c < 16; ++c)
            CaptureChannelModes[c] = 0xFFFF;
        RegisterSignalKind(
            SIGTYPE_DECODED,
            {[](bool, const QString &) { return std::make_unique<StoreSignal>(); }, {}});
        man.CaptureData = &data;
        man.AddNewSignal(QStringLiteral("dec"), false, QStringLiteral("FAKE"), SIGTYPE_DECODED,
                         true, false, 0x1);
        s = dynamic_cast<TParsedSignal *>(man.GetSignal(0));
        s->LAData = &data;
        s->Enabled = true;
        s->SetDataValid(true);
        QString error;
        s->FieldFormats.assign(2, TFieldInfoRecord());
        s->SliceFormats.assign(2, TSliceFormats());
        ParseFieldFormat(0, QStringLiteral("DATA,,,{7:0}"), s->LookupTables, s->FieldFormats[0],
                         s->SliceFormats[0], error);
        ParseFieldFormat(1, QStringLiteral("ADDR,,,{7:0}"), s->LookupTables, s->FieldFormats[1],
                         s->SliceFormats[1], error);
        s->Store.Clear();
        s->Store.FormatCount = 2;
        s->Store.Budget = int64_t(1) << 32;
        for (int32_t f = 0; f < kFrames; ++f) {
            const int64_t t = int64_t(f) * 30 + 10;
            s->Store.Store(
                TParsedRecord::Make(uint64_t(f % 7 == 0 ? 0x10 : 0x20), 1, PREC_FRAMESTART, t),
                error);
            s->Store.Store(TParsedRecord::Make(uint64_t(f % 256), 0, PREC_FIELD, t + 10), error);
        }
        s->Store.Store(TParsedRecord::Make(0, 0xFF, PREC_END, int64_t(kFrames) * 30 + 50), error);
        s->Store.Trim();
        // The capture the decode stands over.
        TLADataBuff &b = *data.CreateBuffer(DeviceIdKMCFirst);
        b.SetCapacity(512);
        b.Clear();
        b.Append(0, 0);
        b.Append(int64_t(kFrames) * 30 + 100, 1);
        b.FinishCapture(0, 2);
        s->SetDataValid(true);
    }
    // Address 0x10, then at once data Data, the marker on the data.
    std::unique_ptr<TParsedSeqSrch> search(bool FieldMode, int64_t Data = 0x05)
    {
        auto q = std::make_unique<TParsedSeqSrch>(&man);
        q->SetParsedSignal(0);
        q->SetMode(FieldMode);
        TSeqFieldList &fields = q->Frames().GetItem(0)->fields;
        int32_t one = 1;
        fields.GetOrCreate(one, false)->BindSearch(q.get());
        const auto set = [](TFieldObj &T, int32_t Format, int64_t V) {
            T.SetFieldIndex(Format + 1);
            T.SizeSlices(1);
            T.operators[0] = 5;
            T.operands[0] = V;
        };
        set(*fields.GetItem(0), 1, 0x10);
        set(*fields.GetItem(1), 0, Data);
        fields.GetItem(1)->SetSeqIndex(1);
        q->Frames().SetMarkedField(fields.GetItem(1));
        return q;
    }

    TLAData data;
    TSigMan man;
    TParsedSignal *s = nullptr;
};

Decode &TheDecode()
{
    static Decode d;
    return d;
}

void BM_PlainWalk(benchmark::State &State)
{
    Decode &d = TheDecode();
    for (auto _ : State) {
        int32_t n = 0;
        for (int32_t r = 0; r + 1 < d.s->Store.RecordCount; ++r) {
            const TParsedRecord &a = d.s->Store.Record(r);
            const TParsedRecord &b = d.s->Store.Record(r + 1);
            n += a.Code() == 1 && a.Value() == 0x10 && b.Code() == 0 && b.Value() == 0x05;
        }
        benchmark::DoNotOptimize(n);
    }
}

void BM_Count(benchmark::State &State, bool FieldMode)
{
    Decode &d = TheDecode();
    auto q = d.search(FieldMode);
    if (q->Status() != SEARCHSTAT_READY) {
        State.SkipWithError(q->StatusText().toStdString().c_str());
        return;
    }
    for (auto _ : State) {
        q->SetStale(true);
        q->CountMatches(NoTime);
        benchmark::DoNotOptimize(q->MatchCount());
    }
    State.counters["matches"] = q->MatchCount();
}

void BM_Next(benchmark::State &State, uint8_t Direction)
{
    Decode &d = TheDecode();
    auto q = d.search(true);
    const int64_t from = Direction == 1 ? 0 : int64_t(kFrames) * 30 + 40;
    int64_t t = 0;
    for (auto _ : State) {
        t = q->FindNext(Direction, 0, from, 0);
        benchmark::DoNotOptimize(t);
    }
    if (t == from)
        State.SkipWithError("no match");
}

// Data 0x100 never comes: forward from the start and backward from the end both find none.
void BM_NextNone(benchmark::State &State, uint8_t Direction)
{
    Decode &d = TheDecode();
    auto q = d.search(true, 0x100);
    const int64_t from = Direction == 1 ? 0 : int64_t(kFrames) * 30 + 40;
    int64_t t = 0;
    for (auto _ : State) {
        t = q->FindNext(Direction, 0, from, 0);
        benchmark::DoNotOptimize(t);
    }
    if (t != from)
        State.SkipWithError("a match");
}

} // namespace

BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, FieldMode, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Count, FrameMode, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Next, ForwardFromStart, uint8_t(1))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Next, BackwardFromEnd, uint8_t(0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NextNone, ForwardFromStart, uint8_t(1))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextNone, BackwardFromEnd, uint8_t(0))->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
