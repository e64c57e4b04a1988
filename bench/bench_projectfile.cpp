// Project files: saving and loading a project whose embedded capture holds 1 and 10 million
// transitions on 6 channels, beside the references of the same run: for the load, reading the
// file (read(2) in one go) and copying its bytes once; for the save, writing the saved file's
// bytes into a new file with write(2) in the writer's blocks, with and without fdatasync.

#include "app/projectcapture.h"
#include "app/projectfile.h"
#include "benchcapture.h"
#include "core/LAData.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

using namespace kel;

namespace {

constexpr int64_t Mask = 0x3F;

struct Project
{
    TLAData data;
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMCFirst);
    QTemporaryDir dir;
    QString path = dir.filePath("bench.kmdat");
    TCaptureFields fields;

    explicit Project(int32_t Entries) : data(uint64_t(Entries) * 8)
    {
        bench::FillCapture(*buff, Entries, 3, 0, [](int32_t i) { return int64_t(i & Mask); });
        fields = TCaptureFields::For(buff, Mask);
    }

    void save(bool Durable = true)
    {
        TProjectFileWriter w;
        QString error;
        w.Open(path, error, Durable);
        w.WriteHeader(TProjectHeader::ForProject(DeviceIdKMCFirst, 1, fields));
        Tcfg header;
        buff->SaveToCfg(header);
        w.WriteSection("LABuffer", header);
        w.WriteSeparator();
        EmbedCapture(w.Output(), buff, fields);
        w.Commit(error);
    }

    QByteArray savedBytes()
    {
        save();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

std::unique_ptr<Project> current;

Project &project(benchmark::State &State)
{
    return bench::OneAlive(current, int32_t(State.range(0)));
}

void BM_SaveProject(benchmark::State &state)
{
    Project &p = project(state);
    // As a save into a new file: the old one goes outside the clock.
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(p.path);
        state.ResumeTiming();
        p.save();
    }
}

// The copy of the open project a load writes first, read back only when the load fails: not
// synced.
void BM_SaveProjectCopy(benchmark::State &state)
{
    Project &p = project(state);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(p.path);
        state.ResumeTiming();
        p.save(false);
    }
}

// Reads the saved project's buffer section and capture into p.buff.
void loadInto(Project &p)
{
    TProjectFileReader r;
    QString error;
    r.Open(p.path, error);
    r.ReadText();
    p.buff->LoadFromCfg(r.Section("LABuffer"));
    RestoreCapture(r.Input(), *p.buff, r.Layout(), r.Fields(), p.buff->Count, p.buff->TriggerIndex,
                   error);
    benchmark::DoNotOptimize(p.buff->Count);
}

void BM_LoadProject(benchmark::State &state)
{
    Project &p = project(state);
    p.save();
    for (auto _ : state)
        loadInto(p);
}

// As the program loads a project: the analyser's store is made anew first (its memory given
// back), so the load commits the store's memory again.
void BM_LoadProjectNewStore(benchmark::State &state)
{
    Project &p = project(state);
    p.save();
    for (auto _ : state) {
        p.buff = p.data.CreateBuffer(DeviceIdKMCFirst);
        loadInto(p);
    }
}

// The saved bytes written into a new file (removed outside the clock) with write(2) in blocks
// of the project writer's size; Arg 1: then fdatasync, as a save makes its file durable.
void writeSameBytes(benchmark::State &state, bool Sync)
{
    Project &p = project(state);
    const QByteArray bytes = p.savedBytes();
    bench::WriteNewFile(state, p.dir.filePath("plain.bin").toLocal8Bit(), bytes, ProjectBlockBytes,
                        Sync);
}

void BM_WriteSameBytes(benchmark::State &state)
{
    writeSameBytes(state, false);
}
void BM_WriteSameBytesAndSync(benchmark::State &state)
{
    writeSameBytes(state, true);
}

// What a load cannot go below: reading the file (read(2) in one go) and copying its bytes once.
void BM_ReadAndCopy(benchmark::State &state)
{
    Project &p = project(state);
    p.save();
    std::vector<char> copy;
    for (auto _ : state) {
        QFile in(p.path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        copy.resize(size_t(bytes.size()));
        std::memcpy(copy.data(), bytes.constData(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

// Each size's benchmarks run together, so the fixture is made once per size.
BENCHMARK(BM_LoadProject)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCopy)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProjectNewStore)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveProjectCopy)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytesAndSync)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytes)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadProject)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCopy)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProjectNewStore)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveProjectCopy)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytesAndSync)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytes)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return 0;
}
