#include "capturebuilder.h"
#include "core/LAData.h"
#include "core/signalmeasure.h"
#include "core/utils_bits.h"
#include "platform/clock.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kel;
using kel::test::CaptureBuilder;

namespace {

// Channel 0 clocks with 3 ticks high and 7 low from time 5 for Cycles periods; channel 1
// toggles in between, so runs of channel 0 span several entries.
void clockCapture(int Cycles, std::vector<int64_t> &times, std::vector<int64_t> &states)
{
    times = {0};
    states = {0};
    for (int c = 0; c < Cycles; ++c) {
        const int64_t base = 5 + 10 * c;
        for (auto [dt, s] : {std::pair{0, 1}, {1, 3}, {3, 2}, {5, 0}}) {
            times.push_back(base + dt);
            states.push_back(s);
        }
    }
    times.push_back(5 + 10 * Cycles);
    states.push_back(1);
}

void expectSamePulses(const TPulseWidthGroup &a, const TPulseWidthGroup &b)
{
    EXPECT_EQ(a.AverageRun, b.AverageRun);
    EXPECT_EQ(a.AverageHigh, b.AverageHigh);
    EXPECT_EQ(a.AverageLow, b.AverageLow);
    EXPECT_EQ(a.HighFraction, b.HighFraction);
    EXPECT_EQ(a.LowFraction, b.LowFraction);
    EXPECT_EQ(a.ShortestRun, b.ShortestRun);
    EXPECT_EQ(a.ShortestRunTime, b.ShortestRunTime);
    EXPECT_EQ(a.LongestRun, b.LongestRun);
    EXPECT_EQ(a.LongestRunTime, b.LongestRunTime);
    EXPECT_EQ(a.LongestHigh, b.LongestHigh);
    EXPECT_EQ(a.LongestHighTime, b.LongestHighTime);
    EXPECT_EQ(a.LongestLow, b.LongestLow);
    EXPECT_EQ(a.LongestLowTime, b.LongestLowTime);
    EXPECT_EQ(a.ShortestHigh, b.ShortestHigh);
    EXPECT_EQ(a.ShortestHighTime, b.ShortestHighTime);
    EXPECT_EQ(a.ShortestLow, b.ShortestLow);
    EXPECT_EQ(a.ShortestLowTime, b.ShortestLowTime);
    EXPECT_EQ(a.CycleCount, b.CycleCount);
    EXPECT_EQ(a.AveragePeriod, b.AveragePeriod);
}

void expectSameCycles(const TCycleGroup &a, const TCycleGroup &b)
{
    EXPECT_EQ(a.LongestCycle, b.LongestCycle);
    EXPECT_EQ(a.LongestCycleTime, b.LongestCycleTime);
    EXPECT_EQ(a.ShortestCycle, b.ShortestCycle);
    EXPECT_EQ(a.ShortestCycleTime, b.ShortestCycleTime);
}

void expectSameValues(const TValueGroup &a, const TValueGroup &b)
{
    EXPECT_EQ(a.Average, b.Average);
    EXPECT_EQ(a.Largest, b.Largest);
    EXPECT_EQ(a.LargestTime, b.LargestTime);
    EXPECT_EQ(a.Smallest, b.Smallest);
    EXPECT_EQ(a.SmallestTime, b.SmallestTime);
}

// Brute-force readings of the three range measurements over plain arrays.
struct RefMeasure
{
    std::vector<int64_t> t, s;
    int64_t mask;
    int32_t n() const { return int32_t(t.size()); }
    int64_t m(int32_t i) const { return s[size_t(i)] & mask; }
    // The changes after index i, in order.
    std::vector<int32_t> changesAfter(int32_t i) const
    {
        std::vector<int32_t> out;
        for (int32_t j = i + 1; j < n(); ++j)
            if (m(j) != m(j - 1))
                out.push_back(j);
        return out;
    }
    static int64_t roundHalfEven(double v) { return int64_t(std::nearbyint(v)); }

    void pulses(int32_t S, int32_t E, TPulseWidthGroup &R) const
    {
        int64_t p = t[size_t(S)], st = m(S), runs = 0, hr = 0, lr = 0, hs = 0, ls = 0;
        int64_t sh = INT64_MAX, shT = NoValue, lo = NoValue, loT = NoValue;
        int64_t shh = INT64_MAX, shhT = NoValue, loh = NoValue, lohT = NoValue;
        int64_t shl = INT64_MAX, shlT = NoValue, lol = NoValue, lolT = NoValue;
        for (int32_t j : changesAfter(S)) {
            if (j > E)
                break;
            const int64_t q = t[size_t(j)];
            if (m(j) == st || q == p)
                continue;
            const int64_t len = q - p;
            if (len < sh)
                sh = len, shT = q;
            if (len > lo)
                lo = len, loT = q;
            if (st == mask) {
                if (len < shh)
                    shh = len, shhT = q;
                if (len > loh)
                    loh = len, lohT = q;
                hs += len, ++hr;
            } else if (st == 0) {
                if (len < shl)
                    shl = len, shlT = q;
                if (len > lol)
                    lol = len, lolT = q;
                ls += len, ++lr;
            }
            ++runs;
            p = q;
            st = m(j);
        }
        const int64_t span = p - t[size_t(S)];
        if (span <= 0 || runs == 0)
            return;
        R.AverageRun = roundHalfEven(double(span) / double(runs));
        R.ShortestRun = sh, R.ShortestRunTime = shT, R.LongestRun = lo, R.LongestRunTime = loT;
        R.AverageHigh = hs > 0 && hr > 0 ? roundHalfEven(double(hs) / double(hr)) : 0;
        R.AverageLow = ls > 0 && lr > 0 ? roundHalfEven(double(ls) / double(lr)) : 0;
        R.LongestHigh = loh, R.LongestHighTime = lohT, R.LongestLow = lol, R.LongestLowTime = lolT;
        if (hr > 0)
            R.ShortestHigh = shh, R.ShortestHighTime = shhT;
        if (lr > 0)
            R.ShortestLow = shl, R.ShortestLowTime = shlT;
        R.HighFraction = hs > 0 && hr > 0 ? double(hs) / double(span) : 0;
        R.LowFraction = ls > 0 && lr > 0 ? double(ls) / double(span) : 0;
        if (hs > 0 && ls > 0) {
            R.AveragePeriod = double(hs) / double(hr) + double(ls) / double(lr);
            R.CycleCount = double(hr + lr) / 2;
        }
    }

    void cycles(int32_t S, int32_t E, TCycleGroup &R) const
    {
        std::vector<int32_t> steps = {S};
        for (int32_t j : changesAfter(S))
            steps.push_back(j);
        int64_t st = m(S), F = t[size_t(S)], lastHigh = 0, lastLow = -1, hr = 0, lr = 0;
        int64_t longest = 0, longestT = NoValue, shortest = INT64_MAX, shortestT = NoValue;
        for (int32_t i : steps) {
            if (i > E + 1)
                break;
            if (m(i) == st)
                continue;
            const int64_t tt = t[size_t(i)], len = tt - F;
            int64_t cycle = -1;
            if (st == mask) {
                lastHigh = len;
                if (lastLow >= 0)
                    cycle = len + lastLow;
                ++hr;
            } else {
                lastLow = len;
                if (lastHigh > 0)
                    cycle = lastHigh + len;
                ++lr;
            }
            if (cycle >= 0 && cycle > longest)
                longest = cycle, longestT = tt;
            if (cycle >= 0 && cycle < shortest)
                shortest = cycle, shortestT = tt;
            st = m(i);
            F = tt;
        }
        if (hr > 0 && lr > 0) {
            R.LongestCycle = longest, R.LongestCycleTime = longestT;
            R.ShortestCycle = shortest, R.ShortestCycleTime = shortestT;
        }
    }

    void values(bool invert, int32_t S, int32_t E, TValueGroup &R) const
    {
        auto value = [&](int32_t i) {
            int64_t v = 0;
            for (int bit = 63; bit >= 0; --bit)
                if (mask >> bit & 1)
                    v = (v << 1) | (s[size_t(i)] >> bit & 1);
            return v;
        };
        int64_t sum = value(S), count = 1, hi = sum, hiT = t[size_t(S)], lo = sum, loT = hiT;
        for (int32_t j : changesAfter(S)) {
            if (j >= E)
                break;
            const int64_t v = value(j);
            if (v > hi)
                hi = v, hiT = t[size_t(j)];
            if (v < lo)
                lo = v, loT = t[size_t(j)];
            sum += v, ++count;
        }
        const int64_t avg = roundHalfEven(double(sum) / double(count));
        const int64_t full = (int64_t(1) << CountBits(mask)) - 1;
        R.Average = invert ? full - avg : avg;
        R.Largest = invert ? full - lo : hi;
        R.LargestTime = invert ? loT : hiT;
        R.Smallest = invert ? full - hi : lo;
        R.SmallestTime = invert ? hiT : loT;
    }
};

// Runs a measurement to its end; returns the number of calls it took.
template <typename F> int runToEnd(F measure)
{
    int calls = 1;
    while (!measure())
        ++calls;
    return calls;
}

// A clock that moves on by Step milliseconds each time it is read.
struct RunningClock
{
    explicit RunningClock(int64_t Step)
    {
        SetClockSource([this, Step] { return now += Step; });
    }
    ~RunningClock() { SetClockSource({}); }
    int64_t now = 0;
};

} // namespace

TEST(CaptureMeasure, ClockOfThreeHighAndSevenLow)
{
    FakeClock clock;
    CaptureBuilder cb;
    std::vector<int64_t> times, states;
    clockCapture(40, times, states);
    TLADataBuff &b = cb.Load(times, states);
    TSignalMeasureData meas;
    meas.Pulses.From = meas.Cycles.From = b.GetTime(0);
    meas.Pulses.To = meas.Cycles.To = b.GetTime(b.Count - 1);
    ASSERT_TRUE(b.MeasurePulseWidths(meas, 1));
    const TPulseWidthGroup &p = meas.Pulses;
    EXPECT_EQ(p.AverageHigh, 3);
    EXPECT_EQ(p.AverageLow, 7);
    EXPECT_EQ(p.AverageRun, 5);
    EXPECT_DOUBLE_EQ(p.HighFraction, 0.3);
    EXPECT_DOUBLE_EQ(p.LowFraction, 0.7);
    EXPECT_DOUBLE_EQ(p.AveragePeriod, 10);
    EXPECT_DOUBLE_EQ(p.CycleCount, 40);
    EXPECT_EQ(p.ShortestHigh, 3);
    EXPECT_EQ(p.LongestLow, 7);
    EXPECT_EQ(p.ShortestRunTime, 8); // the first high run ends at 8
    ASSERT_TRUE(b.MeasureCycleRange(meas, 1));
    EXPECT_EQ(meas.Cycles.LongestCycle, 10);
    EXPECT_EQ(meas.Cycles.ShortestCycle, 10);
    EXPECT_EQ(meas.Cycles.LongestCycleTime, 15);
}

TEST(CaptureMeasure, InvertedBusValuesAreComplementsWithinTheWidth)
{
    FakeClock clock;
    CaptureBuilder cb;
    const int64_t ch8 = 1 << 8;
    // The initial run and the run starting at the end are not counted: 1, 5 and 3 are.
    TLADataBuff &b = cb.Load({0, 10, 15, 20, 30, 40},
                             {9 * ch8, 1 * ch8, 1 * ch8 | 1, 5 * ch8, 3 * ch8, 7 * ch8});
    TSignalMeasureData meas;
    meas.Values.From = 0;
    meas.Values.To = 40;
    ASSERT_TRUE(b.MeasureBusValues(true, meas, 0xFF00));
    EXPECT_EQ(meas.Values.Smallest, 250);
    EXPECT_EQ(meas.Values.SmallestTime, 20);
    EXPECT_EQ(meas.Values.Largest, 254);
    EXPECT_EQ(meas.Values.LargestTime, 10);
    EXPECT_EQ(meas.Values.Average, 252);
    ASSERT_TRUE(b.MeasureBusValues(false, meas, 0xFF00));
    EXPECT_EQ(meas.Values.Smallest, 1);
    EXPECT_EQ(meas.Values.Largest, 5);
    EXPECT_EQ(meas.Values.Average, 3);
}

TEST(CaptureMeasure, RangesWithoutACompleteRunMeasureNothing)
{
    FakeClock clock;
    CaptureBuilder cb;
    TLADataBuff &b = cb.Load({0, 10, 20, 30, 40}, {0, 1, 1, 0, 0});
    struct
    {
        int64_t from, to;
    } ranges[] = {{12, 28}, {0, 9}, {5, 25}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(testing::Message() << r.from << ".." << r.to);
        TSignalMeasureData meas;
        meas.Pulses.From = meas.Cycles.From = meas.Values.From = r.from;
        meas.Pulses.To = meas.Cycles.To = meas.Values.To = r.to;
        EXPECT_FALSE(b.MeasurePulseWidths(meas, 1));
        EXPECT_FALSE(b.MeasureCycleRange(meas, 1));
        EXPECT_FALSE(b.MeasureBusValues(false, meas, 1));
        expectSamePulses(meas.Pulses, TPulseWidthGroup{});
        expectSameCycles(meas.Cycles, TCycleGroup{});
        expectSameValues(meas.Values, TValueGroup{});
        EXPECT_FALSE(meas.Resume);
    }
}

// Random captures: each measurement equals the brute-force reading, and a run interrupted
// by its time budget many times ends with the same results as one uninterrupted run.
TEST(CaptureMeasure, MatchBruteForceAndResumeAfterTheTimeBudget)
{
    std::mt19937_64 rng(4242);
    CaptureBuilder cb;
    int interrupted = 0;
    for (int round = 0; round < 60; ++round) {
        const int32_t n = 2 + int32_t(rng() % (round < 10 ? 30 : 20000));
        std::vector<int64_t> times, states;
        kel::test::RandomCapture(rng, n, 3, times, states);
        TLADataBuff &b = cb.Load(times, states);
        RefMeasure ref{{b.Times(), b.Times() + n}, {b.States(), b.States() + n}, 0};
        const int64_t first = b.GetTime(0), last = b.GetTime(n - 1);
        for (int q = 0; q < 4; ++q) {
            ref.mask = 1 + int64_t(rng() % 7);
            const int64_t mask = ref.mask;
            int64_t from = first + int64_t(rng() % uint64_t(last - first + 1));
            int64_t to = first + int64_t(rng() % uint64_t(last - first + 1));
            if (q == 0)
                from = first, to = last;
            if (from > to)
                std::swap(from, to);
            const bool invert = rng() % 2;
            SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " mask " << mask
                                            << " " << from << ".." << to);
            TSignalMeasureData plain;
            plain.Pulses.From = plain.Cycles.From = plain.Values.From = from;
            plain.Pulses.To = plain.Cycles.To = plain.Values.To = to;
            TSignalMeasureData sliced = plain;
            bool pulses, cycles, values;
            {
                FakeClock frozen;
                pulses = b.MeasurePulseWidths(plain, mask);
                cycles = b.MeasureCycleRange(plain, mask);
                values = b.MeasureBusValues(invert, plain, mask);
            }

            int32_t S = 0, E = 0;
            const bool nothing = b.MeasureRangeIndexes(mask, from, to, S, E);
            ASSERT_EQ(pulses, !nothing);
            ASSERT_EQ(cycles, !nothing);
            ASSERT_EQ(values, !nothing);
            if (nothing)
                continue;
            TPulseWidthGroup wantPulses;
            TCycleGroup wantCycles;
            TValueGroup wantValues;
            ref.pulses(S, E, wantPulses);
            ref.cycles(S, E, wantCycles);
            ref.values(invert, S, E, wantValues);
            expectSamePulses(plain.Pulses, wantPulses);
            expectSameCycles(plain.Cycles, wantCycles);
            expectSameValues(plain.Values, wantValues);

            RunningClock running(200);
            const int calls = runToEnd([&] { return b.MeasurePulseWidths(sliced, mask); }) +
                              runToEnd([&] { return b.MeasureCycleRange(sliced, mask); }) +
                              runToEnd([&] { return b.MeasureBusValues(invert, sliced, mask); });
            interrupted += calls > 3;
            EXPECT_FALSE(sliced.Resume);
            expectSamePulses(sliced.Pulses, plain.Pulses);
            expectSameCycles(sliced.Cycles, plain.Cycles);
            expectSameValues(sliced.Values, plain.Values);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(interrupted, 20);
}

TEST(CaptureMeasure, ResumeTakesOnlyItsOwnLoopState)
{
    CaptureBuilder cb;
    std::vector<int64_t> times, states;
    clockCapture(5000, times, states);
    TLADataBuff &b = cb.Load(times, states);
    TSignalMeasureData meas;
    meas.Pulses.From = meas.Cycles.From = b.GetTime(0);
    meas.Pulses.To = meas.Cycles.To = b.GetTime(b.Count - 1);
    {
        RunningClock running(200);
        ASSERT_FALSE(b.MeasurePulseWidths(meas, 1));
    }
    ASSERT_TRUE(meas.Resume);
    FakeClock frozen;
    // The cycle scan starts afresh instead of reading the pulse scan's state.
    ASSERT_TRUE(b.MeasureCycleRange(meas, 1));
    EXPECT_EQ(meas.Cycles.ShortestCycle, 10);
    ASSERT_TRUE(b.MeasurePulseWidths(meas, 1));
    EXPECT_EQ(meas.Pulses.AverageHigh, 3);
    EXPECT_DOUBLE_EQ(meas.Pulses.CycleCount, 5000);
}
