// GatherBits / ScatterBits over a million channel states, against the bit-position walk.
#include "core/utils_bits.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace kel;

namespace {

constexpr size_t kValues = 1'000'000;

const std::vector<int64_t> &states()
{
    static const std::vector<int64_t> values = [] {
        std::mt19937_64 rng(1);
        std::vector<int64_t> v(kValues);
        for (auto &x : v) {
            x = int64_t(rng() & 0xFFFFFFFFFLL); // 36 channels
        }
        return v;
    }();
    return values;
}

// Masks by argument: 0 a byte bus, 1 an 18-channel pod, 2 nine scattered channels, 3 all 36.
int64_t maskFor(int64_t which)
{
    static constexpr int64_t kMasks[] = {0xFF0, 0x3FFFF, 0x842108421, 0xFFFFFFFFF};
    return kMasks[which];
}

int64_t gatherByPositions(int32_t Width, int64_t Value, int64_t Mask)
{
    uint64_t r = 0;
    for (int32_t i = Width - 1; i >= 0; --i) {
        if ((uint64_t(Mask) >> i) & 1) {
            r = (r << 1) | ((uint64_t(Value) >> i) & 1);
        }
    }
    return int64_t(r);
}

// Runs Fn(value, mask, width) over every state and reports values per second.
template <typename Fn> void overStates(benchmark::State &state, Fn fn)
{
    const int64_t mask = maskFor(state.range(0));
    const int32_t width = SignificantBits(mask);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const int64_t v : states()) {
            sum += fn(v, mask, width);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

const char *pathLabel()
{
    return bits_detail::HasFastBitInstructions() ? "bmi2" : "portable";
}

void BM_GatherBits(benchmark::State &state)
{
    overStates(state, [](int64_t v, int64_t m, int32_t w) { return GatherBits(w, v, m); });
    state.SetLabel(pathLabel());
}

void BM_ScatterBits(benchmark::State &state)
{
    overStates(state, [](int64_t v, int64_t m, int32_t w) { return ScatterBits(w, v, m); });
    state.SetLabel(pathLabel());
}

void BM_GatherPortableLoop(benchmark::State &state)
{
    overStates(state, [](int64_t v, int64_t m, int32_t) {
        return int64_t(bits_detail::ExtractPortable(uint64_t(v), uint64_t(m)));
    });
}

void BM_GatherPositionWalk(benchmark::State &state)
{
    overStates(state, [](int64_t v, int64_t m, int32_t w) { return gatherByPositions(w, v, m); });
}

} // namespace

BENCHMARK(BM_GatherBits)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatterBits)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherPortableLoop)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherPositionWalk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
