// Export rows of a Boolean (one channel) and a bus (eight channels) signal over a capture of
// ten million transitions: rows per second of the export pass (the rows' bytes handed on in
// blocks, as to the export dialog) and of the size pass.
#include "benchcapture.h"
#include "core/LAData.h"
#include "signals/exportrows.h"
#include "signals/sigtypebool.h"
#include "signals/sigtypebus.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kel;

namespace {

constexpr int32_t kEntries = 10'000'000;

// Every entry changes channel 0 and the eight-bit counter on channels 0-7.
TLAData &store()
{
    static const std::unique_ptr<TLAData> data = [] {
        auto d = std::make_unique<TLAData>(uint64_t(kEntries + 1024) * 8);
        bench::FillCapture(
            *d->CreateBuffer(DeviceIdKMCFirst), kEntries, 10, 100,
            [](int32_t i) { return int64_t(i & 0xFF); }, -1000);
        return d;
    }();
    return *data;
}

// A Boolean signal for a one-channel mask, else a bus, ready to export.
std::unique_ptr<TSignal> makeSignal(int64_t Mask)
{
    std::unique_ptr<TSignal> s;
    if (Mask == 1)
        s = std::make_unique<TBoolSig>();
    else
        s = std::make_unique<TBusSig>();
    s->Name = QStringLiteral("Sig");
    s->SetBitMask(Mask);
    s->LAData = &store();
    s->SetEnabled(true);
    s->SetDataValid(true);
    s->ExLineNumbers = true;
    s->ExTimeStamp = true;
    return s;
}

// Args: channel mask, number format (0 hex, 1 decimal, 2 binary), step mode, threads (0 the
// program's choice, 1 in turn).
void ExportRows(benchmark::State &state)
{
    ExportThreading.Threads = int32_t(state.range(3));
    const auto s = makeSignal(state.range(0));
    TSignal &signal = *s;
    signal.ExportFormat = uint8_t(state.range(1));
    signal.ExCompressionOff = state.range(2) != 0;
    // Takes the blocks as the dialog does, without the file.
    struct TCountingSink : TExportSink
    {
        int64_t Rows = 0;
        int64_t Bytes = 0;
        size_t TakeExportRows(std::string_view Block, int64_t N, bool &) override
        {
            Rows += N;
            Bytes += int64_t(Block.size());
            benchmark::DoNotOptimize(Block.data());
            return Block.size();
        }
    } sink;
    signal.ExportSink = &sink;
    const TLADataBuff &b = *store().Buffer();
    bench::ProcessCpu cpu;
    for (auto _ : state) {
        bool abort = false;
        cpu.Start();
        signal.ExportData(5, true, b.FirstTime, b.LastTime, b.LastTime, abort);
        cpu.Stop();
    }
    cpu.Report(state);
    state.counters["rows/s"] = benchmark::Counter(double(sink.Rows), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(sink.Bytes);
    ExportThreading = TExportThreading{};
}

void ExportSizeEstimate(benchmark::State &state)
{
    const auto s = makeSignal(state.range(0));
    TSignal &signal = *s;
    int64_t estimate = 0;
    signal.OnExportRow = [&](int64_t &Size, bool &) { estimate = Size; };
    const TLADataBuff &b = *store().Buffer();
    for (auto _ : state) {
        bool abort = false;
        signal.ExportData(1, false, b.FirstTime, b.LastTime, b.LastTime, abort);
    }
    benchmark::DoNotOptimize(estimate);
    state.counters["rows/s"] = benchmark::Counter(double(kEntries) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(ExportRows)
    ->ArgNames({"mask", "format", "step", "threads"})
    ->Args({0x1, 2, 0, 0})
    ->Args({0xFF, 0, 0, 0})
    ->Args({0xFF, 0, 0, 1})
    ->Args({0xFF, 0, 0, 2})
    ->Args({0xFF, 0, 0, 4})
    ->Args({0xFF, 1, 0, 0})
    ->Args({0x1, 2, 1, 0})
    ->Args({0xFF, 0, 1, 0})
    ->Args({0xFF, 0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ExportSizeEstimate)->ArgName("mask")->Arg(0x1)->Arg(0xFF)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
