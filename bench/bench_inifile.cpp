// INI files with many keys: the capture history's track file at its bookmark limit.
#include "core/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kel;

namespace {

QString trackText(int bookmarks)
{
    QString text = QStringLiteral("[Track]\ntotal=%1\n[Bookmarks]\ncount=%1\n").arg(bookmarks);
    for (int i = 0; i < bookmarks; ++i)
        text += QStringLiteral("id%1=%2\ndate%1=45000.5\n").arg(i).arg(i + 1);
    return text;
}

void LoadAndReadAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString text = trackText(n);
    // The key names are made once: formatting them would cost more than the reads.
    QStringList keys;
    for (int i = 0; i < n; ++i)
        keys << QStringLiteral("id%1").arg(i);
    const QString section = QStringLiteral("Bookmarks");
    for (auto _ : state) {
        IniFile ini;
        ini.SetText(text);
        int64_t sum = 0;
        for (const QString &key : keys)
            sum += ini.ReadInteger(section, key, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

// Parsing alone and a load from a file (read, UTF-8 check and decoding, parsing), in bytes of
// the file per second.
void Parse(benchmark::State &state)
{
    const QString text = trackText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IniFile ini;
        ini.SetText(text);
        benchmark::DoNotOptimize(ini.SectionExists(QStringLiteral("Track")));
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    state.SetItemsProcessed(state.iterations() * (2 * state.range(0) + 2));
}

void LoadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.ini"));
    const QByteArray bytes = trackText(static_cast<int>(state.range(0))).toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    file.close();
    for (auto _ : state) {
        IniFile ini;
        benchmark::DoNotOptimize(ini.Load(path));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * (2 * state.range(0) + 2));
}

void WriteAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        IniFile ini;
        for (int i = 0; i < n; ++i)
            ini.WriteInteger(QStringLiteral("Bookmarks"), QStringLiteral("id%1").arg(i), i);
        benchmark::DoNotOptimize(ini.Text().size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(LoadAndReadAll)->Arg(2000)->Arg(65534)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse)->Arg(65534)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFile)->Arg(65534)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAll)->Arg(2000)->Arg(65534)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
