// Decoder throughput over at least ten million transitions of dense traffic per decoder, through
// the span entry point as the pipeline decodes, and one transition at a time through the virtual
// stages as the reference, beside reading the transitions alone.
#include "traffic_buses.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace kel::bench;

constexpr size_t kTransitions = 10'000'000;

const TTraffic &Traffic(const std::string &proto)
{
    static const TTraffic uart = MakeUartTraffic(kTransitions);
    static const TTraffic i2c = MakeI2CTraffic(kTransitions);
    static const TTraffic state = MakeStateTraffic(kTransitions);
    if (IsBusProto(proto)) {
        static std::map<std::string, TTraffic> buses;
        auto it = buses.find(proto);
        if (it == buses.end()) {
            it = buses.emplace(proto, MakeBusTraffic(proto, kTransitions)).first;
        }
        return it->second;
    }
    return proto == "uart" ? uart : (proto == "i2c" ? i2c : state);
}

template <bool PerTransition> void Decode(benchmark::State &st, const std::string &proto)
{
    const TTraffic &t = Traffic(proto);
    auto decoder = IsBusProto(proto) ? MakeBusDecoder(proto) : MakeDecoder(proto);
    size_t records = 0;
    for (auto _ : st) {
        const auto sink = [](const kel::TParsedRecord &r) { benchmark::DoNotOptimize(r); };
        records += PerTransition ? RunDecodePerTransition(*decoder, t.transitions, sink)
                                 : RunDecode(*decoder, t.transitions, sink);
    }
    const double passes = double(st.iterations());
    st.counters["transitions/s"] =
        benchmark::Counter(double(t.transitions.size()) * passes, benchmark::Counter::kIsRate);
    st.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    st.counters["transitions"] = double(t.transitions.size());
}

void BM_Decode(benchmark::State &st, const std::string &proto)
{
    Decode<false>(st, proto);
}

void BM_DecodePerTransition(benchmark::State &st, const std::string &proto)
{
    Decode<true>(st, proto);
}

// Reading the transitions alone: what any decoder pays to see them.
void BM_ReadTransitions(benchmark::State &st, const std::string &proto)
{
    const TTraffic &t = Traffic(proto);
    for (auto _ : st) {
        int64_t sum = 0;
        for (const TTransition &x : t.transitions)
            sum += x.time ^ x.channels;
        benchmark::DoNotOptimize(sum);
    }
    st.counters["transitions/s"] = benchmark::Counter(
        double(t.transitions.size()) * double(st.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Decode, ASYNC, std::string("uart"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, I2C, std::string("i2c"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, STATE, std::string("state"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, SYNC, std::string("sync"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, SPI, std::string("spi"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, I2S, std::string("i2s"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, CAN, std::string("can"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePerTransition, ASYNC, std::string("uart"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePerTransition, I2C, std::string("i2c"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePerTransition, SPI, std::string("spi"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePerTransition, CAN, std::string("can"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTransitions, I2C, std::string("i2c"))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
