// Project files: saving and loading a project whose embedded capture holds 10 million
// transitions on 6 channels, beside a plain write and read of the same bytes and a read and
// copy of the file.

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

constexpr int32_t Entries = 10000000;
constexpr int64_t Mask = 0x3F;

struct Project
{
    TLAData data{uint64_t(Entries) * 8};
    TLADataBuff *buff = data.CreateBuffer(DeviceIdKMCFirst);
    QTemporaryDir dir;
    QString path = dir.filePath("bench.kmdat");
    TCaptureFields fields;

    Project()
    {
        bench::FillCapture(*buff, Entries, 3, 0, [](int32_t i) { return int64_t(i & Mask); });
        fields = TCaptureFields::For(buff, Mask);
    }

    void save()
    {
        TProjectFileWriter w;
        QString error;
        w.Open(path, error);
        w.WriteHeader(TProjectHeader::ForProject(DeviceIdKMCFirst, 1, fields));
        Tcfg header;
        buff->SaveToCfg(header);
        w.WriteSection("LABuffer", header);
        w.WriteSeparator();
        EmbedCapture(w.Output(), buff, fields);
        w.Commit(error);
    }
};

Project &project()
{
    static Project p;
    return p;
}

void BM_SaveProject(benchmark::State &state)
{
    for (auto _ : state)
        project().save();
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_LoadProject(benchmark::State &state)
{
    Project &p = project();
    p.save();
    for (auto _ : state) {
        TProjectFileReader r;
        QString error;
        r.Open(p.path, error);
        r.ReadText();
        p.buff->LoadFromCfg(r.Section("LABuffer"));
        RestoreCapture(r.Input(), *p.buff, r.Layout(), r.Fields(), p.buff->Count,
                       p.buff->TriggerIndex, error);
        benchmark::DoNotOptimize(p.buff->Count);
    }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

void BM_PlainWriteAndRead(benchmark::State &state)
{
    Project &p = project();
    p.save();
    QFile f(p.path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QString plain = p.dir.filePath("plain.bin");
    for (auto _ : state) {
        QFile out(plain);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        QFile in(plain);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(in.readAll().size());
    }
}
BENCHMARK(BM_PlainWriteAndRead)->Unit(benchmark::kMillisecond);

// What a load cannot go below: reading the file (read(2) in one go) and copying its bytes once.
void BM_ReadAndCopy(benchmark::State &state)
{
    Project &p = project();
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
BENCHMARK(BM_ReadAndCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
