// INI files with many keys: the capture history's track file at its bookmark limit.
#include "core/inifile.h"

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
    for (auto _ : state) {
        IniFile ini;
        ini.SetText(text);
        int64_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += ini.ReadInteger(QStringLiteral("Bookmarks"), QStringLiteral("id%1").arg(i), 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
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
BENCHMARK(WriteAll)->Arg(2000)->Arg(65534)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
