// Capture history files: saving and loading a capture of 10 million transitions on 6
// channels (34-bit records, 5 bytes each) in a temporary folder, beside reading the file and
// writing its entries, and beside writing the saved bytes into a new file with write(2) in the
// writer's blocks, with and without fdatasync (and through a temporary file committed as a
// save commits it), in the same run. Files a save replaces are removed outside the clock, as
// each capture is saved into a new file.

#include "acquisition/Captureman.h"
#include "acquisition/capturefile.h"
#include "benchcapture.h"
#include "core/LAData.h"
#include "core/cfgclass.h"
#include "core/savefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

constexpr int32_t Entries = 10000000;
constexpr int64_t Mask = 0x3F;

struct History
{
    TLAData data{uint64_t(Entries) * 8};
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMCFirst);
    QTemporaryDir dir;
    TCapman man;

    History()
    {
        std::mt19937_64 rng(7);
        buff->SetCapacity(Entries);
        buff->Clear();
        int64_t t = 0;
        for (int32_t i = 0; i < Entries; ++i) {
            buff->Append(t, int64_t(rng()));
            t += 1 + int64_t(rng() % 15);
        }
        buff->FinishCapture(Entries / 2, Entries);
        man.LoadFromCfg(Tcfg(), dir.path() + "/bench.kmdat", true, "$5A3C1001-$00");
        man.ApplyLimits(false, false, 0, 0, 0, 0, 0, false, false); // no limits
    }
};

History &history()
{
    static History h;
    return h;
}

void BM_SaveCapture(benchmark::State &State)
{
    History &h = history();
    for (auto _ : State) {
        State.PauseTiming();
        if (!h.man.CaptureFilePath.isEmpty())
            QFile::remove(h.man.CaptureFilePath);
        State.ResumeTiming();
        int32_t flags = 0;
        // Saving under one id keeps the folder at one file.
        benchmark::DoNotOptimize(h.man.SaveCapture(&h.data, flags, 1, false, true, Mask));
    }
    State.SetItemsProcessed(State.iterations() * Entries);
}
BENCHMARK(BM_SaveCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCapture(benchmark::State &State)
{
    History &h = history();
    int32_t flags = 0;
    h.man.SaveCapture(&h.data, flags, 1, false, true, Mask);
    h.man.RebuildDatabase(1);
    for (auto _ : State)
        benchmark::DoNotOptimize(h.man.LoadCapture(false, 1));
    State.SetItemsProcessed(State.iterations() * Entries);
}
BENCHMARK(BM_LoadCapture)->Unit(benchmark::kMillisecond);

// What a load cannot go below: reading the same file in the loader's blocks and writing one
// entry (time and state) per record into the store's arrays.
void BM_ReadFileAndWriteEntries(benchmark::State &State)
{
    History &h = history();
    int32_t flags = 0;
    h.man.SaveCapture(&h.data, flags, 1, false, true, Mask);
    std::vector<char> block(CapFileBlockSize);
    int64_t *times = h.buff->Times();
    int64_t *states = h.buff->States();
    int64_t bytes = 0;
    for (auto _ : State) {
        QFile file(h.man.CaptureFilePath);
        if (!file.open(QIODevice::ReadOnly))
            State.SkipWithError("no capture file");
        bytes = 0;
        for (qint64 got; (got = file.read(block.data(), qint64(block.size()))) > 0;)
            bytes += got;
        for (int32_t i = 0; i < Entries; ++i) {
            times[i] = i;
            states[i] = i & Mask;
        }
        benchmark::DoNotOptimize(times[Entries / 2]);
        benchmark::DoNotOptimize(states[Entries / 3]);
    }
    State.SetItemsProcessed(State.iterations() * Entries);
    State.SetBytesProcessed(State.iterations() * bytes);
}
BENCHMARK(BM_ReadFileAndWriteEntries)->Unit(benchmark::kMillisecond);

// What a save cannot go below: writing the saved file's bytes, already in memory, in the
// writer's blocks through a temporary file committed as a save commits it.
void BM_WriteSameBytes(benchmark::State &State)
{
    History &h = history();
    int32_t flags = 0;
    h.man.SaveCapture(&h.data, flags, 1, false, true, Mask);
    QFile saved(h.man.CaptureFilePath);
    if (!saved.open(QIODevice::ReadOnly)) {
        State.SkipWithError("no capture file");
        return;
    }
    const QByteArray bytes = saved.readAll();
    const QString path = h.dir.path() + "/plain.bin";
    for (auto _ : State) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            State.SkipWithError("cannot write");
        for (qsizetype at = 0; at < bytes.size(); at += CapFileBlockSize)
            WriteFully(file, bytes.constData() + at,
                       std::min<qsizetype>(CapFileBlockSize, bytes.size() - at));
        benchmark::DoNotOptimize(CommitSaveFile(file));
    }
    State.SetItemsProcessed(State.iterations() * Entries);
    State.SetBytesProcessed(State.iterations() * bytes.size());
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The saved file's bytes into a new file (removed outside the clock) with write(2) in the
// writer's blocks; then fdatasync when Sync.
void writeNewFile(benchmark::State &State, bool Sync)
{
    History &h = history();
    int32_t flags = 0;
    h.man.SaveCapture(&h.data, flags, 1, false, true, Mask);
    QFile saved(h.man.CaptureFilePath);
    if (!saved.open(QIODevice::ReadOnly)) {
        State.SkipWithError("no capture file");
        return;
    }
    const QByteArray bytes = saved.readAll();
    bench::WriteNewFile(State, (h.dir.path() + "/new.bin").toLocal8Bit(), bytes, CapFileBlockSize,
                        Sync);
}
void BM_WriteNewFileAndSync(benchmark::State &State)
{
    writeNewFile(State, true);
}
void BM_WriteNewFile(benchmark::State &State)
{
    writeNewFile(State, false);
}
BENCHMARK(BM_WriteNewFileAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
