// Decoded signals over a UART capture of ten million transitions (250 Mbaud on channel 0):
// - the decode run of the signal built in (ASYNC) beside the same decode through a plug-in
//   (the test plug-in with the ASYNC pre-parser: the built-in decoder's records go through the
//   pipe and come back as fields) and through a RAW plug-in (every transition through the
//   pipe): the pipe's throughput against the decode alone;
// - DrawWave of the decoded row, 1600 pixels wide, at full zoom-out and at 10 ticks per pixel.
// Aim: a row within a few milliseconds at any zoom (its walk merges dense records into busy
// runs), and a plug-in decode within a small factor of the built-in one.

#include "core/LAData.h"
#include "core/foldermacros.h"
#include "core/shellglobals.h"
#include "decoding/pluginman.h"
#include "decoding/sigtypeparse.h"
#include "traffic.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kel;
using namespace kel::bench;

namespace {

constexpr size_t kTransitions = 10'000'000;
constexpr int32_t kRowWidth = 1600;

struct Capture
{
    Capture() : data(uint64_t(kTransitions + 16) * 8)
    {
        const TTraffic t = MakeUartTraffic(kTransitions);
        TLADataBuff &b = *data.CreateBuffer(DeviceIdKMCFirst);
        b.SetCapacity(int32_t(t.transitions.size()));
        b.Clear();
        for (const TTransition &x : t.transitions)
            b.Append(x.time, x.channels);
        b.FinishCapture(0, int32_t(t.transitions.size()));
        CaptureDataValid = true;
        ProgramPluginFolder = plugins.path() + QLatin1Char('/');
        UserPluginFolder = plugins.path() + QStringLiteral("/none/");
        for (const char *name : {"async.plg", "raw.plg"})
            QFile::copy(QStringLiteral(KEL_TEST_PLUGIN), ProgramPluginFolder + name);
        for (const char *name : {"async.plg", "raw.plg"})
            QFile::setPermissions(ProgramPluginFolder + name,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TLAData data;
    QTemporaryDir plugins;
    TPlugins host;
};

Capture &TheCapture()
{
    static Capture c;
    return c;
}

// The channel options on channel 0 and the ASYNC options (its own or the pre-parser's) at
// the traffic's custom rate.
std::unique_ptr<TParsedSignal> MakeSignal(const QString &Name)
{
    auto s = std::make_unique<TParsedSignal>(Name, false);
    s->LAData = &TheCapture().data;
    if (!s->BindDecoder(false))
        return nullptr;
    const bool plugin = Name != QLatin1String("ASYNC");
    const int32_t asyncEnd = plugin ? s->parsercfghigh : s->OptionCount() - 1;
    for (int32_t i = 0; i < s->OptionCount(); ++i) {
        if (IsChannelOption(s->Option(i).kind))
            s->SetOptionValues(i, {0, 1, 0});
        else if (i <= asyncEnd && i == 1)
            s->SetOptionValues(i, {12}); // custom rate
        else if (i <= asyncEnd && i == 2)
            s->SetOptionValues(i, {1000000000 / kUartBit});
    }
    s->RebuildChannelMask();
    s->SetEnabled(true);
    return s;
}

void BM_Decode(benchmark::State &St, const QString &Name)
{
    const TLADataBuff &b = *TheCapture().data.Buffer();
    auto s = MakeSignal(Name);
    if (!s) {
        St.SkipWithError("decoder cannot be bound");
        return;
    }
    for (auto _ : St) {
        if (!s->Decode()) {
            St.SkipWithError(s->LoadError.toStdString().c_str());
            return;
        }
    }
    St.counters["transitions/s"] =
        benchmark::Counter(double(b.Count) * double(St.iterations()), benchmark::Counter::kIsRate);
    St.counters["records"] = double(s->Store.RecordCount);
}

void BM_DrawWave(benchmark::State &St, int64_t TicksPerPixel)
{
    static const std::unique_ptr<TParsedSignal> s = [] {
        auto p = MakeSignal(QStringLiteral("ASYNC"));
        if (p)
            p->Decode();
        return p;
    }();
    if (!s || s->Store.RecordCount == 0) {
        St.SkipWithError("no decode");
        return;
    }
    const TLADataBuff &b = *TheCapture().data.Buffer();
    TWaveDrawParams params;
    params.TimeSpan = TicksPerPixel > 0 ? TicksPerPixel * kRowWidth : b.LastTime - b.FirstTime;
    params.StartTime = TicksPerPixel > 0 ? (b.FirstTime + b.LastTime) / 2 : b.FirstTime;
    QImage img(kRowWidth, 24, QImage::Format_RGB32);
    for (auto _ : St) {
        img.fill(Qt::white);
        QPainter p(&img);
        s->DrawWave(QRect(0, 0, kRowWidth, 24), p, params);
    }
    St.counters["records"] = double(s->Store.RecordCount);
}

BENCHMARK_CAPTURE(BM_Decode, BuiltIn, QStringLiteral("ASYNC"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, PluginAsyncPreParser, QStringLiteral("async.plg"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, PluginRaw, QStringLiteral("raw.plg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawWave, FullZoomOut, int64_t(0))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawWave, TenTicksPerPixel, int64_t(10))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheCapture();
    return 0;
}
