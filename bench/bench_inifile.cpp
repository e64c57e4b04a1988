// INI files with many keys: the capture history's track file at its bookmark limit.
#include "core/inifile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

// The program's case: the first load in a fresh process, whose allocator has not grown yet.
// Each iteration starts this program again with --first-load, which loads the file once and
// prints the nanoseconds the load took; the reference, with --first-read, reads the same file
// with QFile::readAll and decodes it with QString::fromUtf8 (the two runs alternate). With
// --first-load-and-read the child also reads every bookmark, as the capture history does
// (the key names made before the clock).
void freshProcess(benchmark::State &state, const char *Mode)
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
    const QByteArray self =
        QByteArray::fromStdString(std::filesystem::read_symlink("/proc/self/exe"));
    const QByteArray command = "'" + self + "' " + Mode + " '" + path.toUtf8() + "'";
    for (auto _ : state) {
        FILE *child = popen(command.constData(), "r");
        long long ns = -1;
        if (!child || std::fscanf(child, "%lld", &ns) != 1 || pclose(child) != 0 || ns <= 0) {
            state.SkipWithError("the child load failed");
            return;
        }
        state.SetIterationTime(double(ns) * 1e-9);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void FirstLoadInFreshProcess(benchmark::State &state)
{
    freshProcess(state, "--first-load");
}
void FirstReadAndDecodeInFreshProcess(benchmark::State &state)
{
    freshProcess(state, "--first-read");
}
void FirstLoadAndReadAllInFreshProcess(benchmark::State &state)
{
    freshProcess(state, "--first-load-and-read");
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
BENCHMARK(FirstLoadInFreshProcess)
    ->Arg(65534)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstReadAndDecodeInFreshProcess)
    ->Arg(65534)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstLoadAndReadAllInFreshProcess)
    ->Arg(65534)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAll)->Arg(2000)->Arg(65534)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const bool andRead = argc == 3 && std::strcmp(argv[1], "--first-load-and-read") == 0;
    if (andRead || (argc == 3 && std::strcmp(argv[1], "--first-load") == 0)) {
        QStringList keys;
        const QString section = QStringLiteral("Bookmarks");
        for (int i = 0; andRead && i < 65534; ++i)
            keys << QStringLiteral("id%1").arg(i) << QStringLiteral("date%1").arg(i);
        IniFile ini;
        QElapsedTimer timer;
        timer.start();
        const bool loaded = ini.Load(QString::fromLocal8Bit(argv[2]));
        qsizetype sum = 0;
        for (const QString &key : keys)
            sum += ini.ReadString(section, key).size();
        const qint64 ns = timer.nsecsElapsed();
        if (!loaded || !ini.SectionExists(section) || sum < 0)
            return 1;
        std::printf("%lld\n", static_cast<long long>(ns));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-read") == 0) {
        QElapsedTimer timer;
        timer.start();
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QString text = QString::fromUtf8(file.readAll());
        const qint64 ns = timer.nsecsElapsed();
        if (text.isEmpty())
            return 1;
        std::printf("%lld\n", static_cast<long long>(ns));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
