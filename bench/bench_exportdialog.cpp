// The export dialog writing files: a bus of 10 million transitions exported compressed (one
// row per transition) and linear (one row per sample period and at each transition) into a
// new file of a temporary folder, beside a plain write of the same bytes into a new file (the
// dialog's open flags, its block size, each block written and flushed, the file closed), and
// beside the same bytes handed to the dialog's writer in the rows' blocks, beside the signal's
// rows handed in blocks to the dialog's writer on a new file without the
// dialog (what the dialog adds is the difference: progress, free-space checks, the example and
// status); and an "Export ++" over 10 stored captures of a million transitions each, beside
// loading the same captures alone. Read the figures as ratios to their references. Old files
// are removed outside the clock.

#include "acquisition/Captureman.h"
#include "benchcapture.h"
#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/cfgclass.h"
#include "settings/exports/PEDkinds.h"
#include "settings/exports/Seltimerange.h"
#include "settings/exports/blockwriter.h"
#include "signals/exportrows.h"
#include "signals/sigtypebus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace kel;

namespace {

constexpr int32_t Entries = 10'000'000;
constexpr int32_t HistoryEntries = 1'000'000;
constexpr int32_t HistoryCaptures = 10;

// A bus over channels 0-7 counting at every entry, 10 ticks apart.
struct Fixture
{
    TLAData data{uint64_t(Entries + 1024) * 8};
    TBusSig bus;
    QTemporaryDir dir;
    TExportEnvironment env;

    explicit Fixture(int32_t N)
    {
        bench::FillCapture(
            *data.CreateBuffer(DeviceIdKMCFirst), N, 10, N / 2,
            [](int32_t i) { return int64_t(i & 0xFF); }, -int64_t(N / 2) * 10);
        bus.Name = QStringLiteral("Bus");
        bus.SetBitMask(0xFF);
        bus.LAData = &data;
        bus.SetEnabled(true);
        bus.SetDataValid(true);
        bus.ExLineNumbers = bus.ExTimeStamp = true;
        bus.ExportFormat = 0;
        bus.ExFromNdx = bus.ExToNdx = 0; // custom: the whole capture
        bus.CustExFrom = data.Buffer()->FirstTime;
        bus.CustExTo = data.Buffer()->LastTime;
    }
    QString file() const { return dir.path() + QStringLiteral("/bus.csv"); }
};

std::unique_ptr<Fixture> current;

// Before a timed write, outside the clock: the old file goes and the file system writes back
// what is dirty, so that every write starts from the same state of the page cache.
void settle(const QString &File)
{
    QFile::remove(File);
    const QByteArray folder = QFileInfo(File).path().toLocal8Bit();
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Arg: 0 compressed, 1 linear; Threads as TExportThreading's (0 the program's choice).
void dialogExport(benchmark::State &State, int32_t Threads)
{
    ExportThreading.Threads = Threads;
    Fixture &f = bench::OneAlive(current, Entries);
    f.bus.ExCompressionOff = State.range(0) != 0;
    TPEDsignal d(f.env);
    d.xpath = f.file();
    d.SetSignal(&f.bus);
    d.show();
    int64_t bytes = 0;
    bench::ProcessCpu cpu;
    for (auto _ : State) {
        State.PauseTiming();
        settle(f.file());
        State.ResumeTiming();
        cpu.Start();
        d.Export();
        cpu.Stop();
        bytes += QFileInfo(f.file()).size();
    }
    cpu.Report(State);
    State.SetBytesProcessed(bytes);
    State.SetLabel(d.StatusText().toStdString());
    ExportThreading = TExportThreading{};
}

void BM_DialogExport(benchmark::State &State)
{
    dialogExport(State, 0);
}
BENCHMARK(BM_DialogExport)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with the rows made in turn on the dialog's thread (the writer on its own).
void BM_DialogExportRowsInTurn(benchmark::State &State)
{
    dialogExport(State, 1);
}
BENCHMARK(BM_DialogExportRowsInTurn)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bytes of the dialog's export of the bus, read back from its file.
QByteArray exportedBytes(Fixture &f)
{
    {
        TPEDsignal d(f.env);
        d.xpath = f.file();
        d.SetSignal(&f.bus);
        d.show();
        QFile::remove(f.file());
        d.Export();
    }
    QFile in(f.file());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// Times Write(file, bytes) of the dialog's exported bytes into a new file named Name, opened as
// the dialog opens its file; the old file is removed and the file system settled outside the
// clock.
template <class WriteBytes>
void writeExportedBytes(benchmark::State &State, const char *Name, const WriteBytes &Write)
{
    Fixture &f = bench::OneAlive(current, Entries);
    f.bus.ExCompressionOff = State.range(0) != 0;
    const QByteArray all = exportedBytes(f);
    const QString copy = f.dir.path() + QLatin1Char('/') + QLatin1String(Name);
    bench::ProcessCpu cpu;
    for (auto _ : State) {
        State.PauseTiming();
        settle(copy);
        State.ResumeTiming();
        cpu.Start();
        QFile out(copy);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        Write(out, all);
        out.close();
        cpu.Stop();
    }
    cpu.Report(State);
    State.SetBytesProcessed(State.iterations() * all.size());
}

// The same bytes written plainly into a new file, as the dialog's writer writes its blocks.
void BM_PlainWriteOfTheSameBytes(benchmark::State &State)
{
    writeExportedBytes(State, "copy.csv", [](QFile &Out, const QByteArray &All) {
        for (qsizetype at = 0; at < All.size(); at += qsizetype(ExportBlockBytes)) {
            Out.write(All.constData() + at,
                      std::min<qsizetype>(qsizetype(ExportBlockBytes), All.size() - at));
            Out.flush();
        }
    });
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same bytes handed to the dialog's writer in the rows' blocks (each ends with the first row
// that reaches the block size) on a new file: the writer's part of the export.
void BM_BytesToTheWriter(benchmark::State &State)
{
    writeExportedBytes(State, "bytes.csv", [](QFile &Out, const QByteArray &All) {
        TBlockWriter writer(Out);
        for (qsizetype at = 0; at < All.size();) {
            const qsizetype end = All.indexOf("\r\n", at + qsizetype(ExportBlockBytes) - 2);
            const qsizetype next = end < 0 ? All.size() : end + 2;
            writer.Write({All.constData() + at, size_t(next - at)});
            at = next;
        }
    });
}
BENCHMARK(BM_BytesToTheWriter)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The signal's rows in blocks straight to the dialog's writer on a new file: the export
// without the dialog's progress, free-space checks, example and status.
void BM_RowsToTheWriter(benchmark::State &State)
{
    Fixture &f = bench::OneAlive(current, Entries);
    f.bus.ExCompressionOff = State.range(0) != 0;
    struct TWriterSink : TExportSink
    {
        TBlockWriter *Writer = nullptr;
        size_t TakeExportRows(std::string_view Block, int64_t, bool &Abort) override
        {
            if (!Writer->Write(Block))
                Abort = true;
            return Block.size();
        }
    } sink;
    const qsizetype expected = exportedBytes(f).size();
    const QString copy = f.dir.path() + QStringLiteral("/rows.csv");
    const TLADataBuff &b = *f.data.Buffer();
    int64_t bytes = 0;
    bench::ProcessCpu cpu;
    for (auto _ : State) {
        State.PauseTiming();
        settle(copy);
        State.ResumeTiming();
        cpu.Start();
        QFile out(copy);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        {
            TBlockWriter writer(out);
            sink.Writer = &writer;
            f.bus.ExportSink = &sink;
            bool abort = false;
            f.bus.ExportData(int32_t(std::max<int64_t>(SamplePeriod, 1)), true, b.FirstTime,
                             b.LastTime, b.LastTime, abort);
            f.bus.ExportSink = nullptr;
        }
        out.close();
        cpu.Stop();
        bytes += QFileInfo(copy).size();
    }
    cpu.Report(State);
    if (QFileInfo(copy).size() != expected)
        State.SkipWithError("not the bytes of the dialog's export");
    State.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RowsToTheWriter)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ten stored captures in a history of the temporary folder.
struct HistoryFixture
{
    Fixture base{HistoryEntries};
    TCapman man;

    HistoryFixture()
    {
        man.LoadFromCfg(Tcfg(), base.dir.path() + "/bench.kmdat", true, "$5A3C1001-$00");
        man.ApplyLimits(false, false, 0, 0, 0, 0, 0, false, false);
        for (int32_t i = 0; i < HistoryCaptures; ++i) {
            int32_t flags = 0;
            man.SaveCapture(&base.data, flags, -1, false, true, 0xFF);
        }
        man.CaptureData = &base.data;
        base.env.History = &man;
        base.env.CaptureData = &base.data;
        base.env.CaptureDataChanged = [this](int64_t) { base.bus.UpdateStatus(); };
    }
    void showFirst() { man.LoadCapture(false, man.DB.FirstId); }
};

void BM_ExportWholeHistory(benchmark::State &State)
{
    current.reset();
    HistoryFixture h;
    TPEDsignal d(h.base.env);
    d.xpath = h.base.file();
    d.SetSignal(&h.base.bus);
    d.show();
    for (auto _ : State) {
        State.PauseTiming();
        for (const QString &name : QDir(h.base.dir.path()).entryList({"bus(*).csv"}))
            QFile::remove(h.base.dir.path() + u'/' + name);
        h.showFirst();
        State.ResumeTiming();
        d.ExportWholeHistory();
    }
    State.SetItemsProcessed(State.iterations() * HistoryCaptures);
}
BENCHMARK(BM_ExportWholeHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTheSameCapturesAlone(benchmark::State &State)
{
    current.reset();
    HistoryFixture h;
    for (auto _ : State) {
        State.PauseTiming();
        h.showFirst();
        State.ResumeTiming();
        while (h.man.CurrentId != h.man.DB.LastId)
            h.man.StepCapture(&h.base.data, false, 1);
    }
    State.SetItemsProcessed(State.iterations() * (HistoryCaptures - 1));
}
BENCHMARK(BM_LoadTheSameCapturesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset(); // before the program's own statics go
    return 0;
}
