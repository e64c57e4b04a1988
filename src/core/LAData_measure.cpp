#include "core/LAData.h"
#include "core/signalmeasure.h"
#include "core/utils_bits.h"
#include "platform/clock.h"

#include <cmath>
#include <limits>

namespace kel {

namespace {

constexpr int64_t BudgetMs = 500;
// The clock is read once per this many loop steps, so it costs nothing next to the scan.
constexpr int32_t BudgetCheckSteps = 64;

class TimeBudget
{
public:
    bool Spent()
    {
        if (++m_steps < BudgetCheckSteps)
            return false;
        m_steps = 0;
        return NowMs() - m_start > BudgetMs;
    }

private:
    int64_t m_start = NowMs();
    int32_t m_steps = 0;
};

// Num / Den rounded to the nearest integer, halves to even (Num >= 0, Den > 0).
int64_t roundedDiv(__int128 Num, int64_t Den)
{
    __int128 q = Num / Den;
    const __int128 r2 = (Num % Den) * 2;
    if (r2 > Den || (r2 == Den && (q & 1)))
        ++q;
    return int64_t(q);
}

// Restores the saved loop of this measurement; false when it must start afresh.
template <typename Loop> bool resume(TSignalMeasureData &Meas, Loop &L)
{
    if (!Meas.Resume || !std::holds_alternative<Loop>(Meas.Loop))
        return false;
    Meas.Resume = false;
    L = std::get<Loop>(Meas.Loop);
    return true;
}

template <typename Loop> bool suspend(TSignalMeasureData &Meas, const Loop &L)
{
    Meas.Resume = true;
    Meas.Loop = L;
    return false;
}

} // namespace

bool TLADataBuff::MeasurePulseWidths(TSignalMeasureData &Meas, int64_t Mask) const
{
    TPulseWidthGroup &R = Meas.Pulses;
    TPulseWidthLoop L;
    if (!resume(Meas, L)) {
        const TPulseWidthGroup keep = R;
        R = TPulseWidthGroup{};
        R.From = keep.From;
        R.To = keep.To;
        R.Done = keep.Done;
        int32_t start = 0, end = 0;
        if (MeasureRangeIndexes(Mask, R.From, R.To, start, end))
            return false;
        L.Index = start;
        L.EndIndex = end;
        L.StartTime = L.RunStart = FTimes[start];
        L.RunState = FStates[start] & Mask;
        L.Shortest = L.ShortestHigh = L.ShortestLow = std::numeric_limits<int64_t>::max();
        L.Longest = L.LongestHigh = L.LongestLow = NoValue;
    }

    TimeBudget budget;
    for (;;) {
        int64_t state = 0, q = 0;
        if (ScanNextChange(L.Index, state, q, Mask) || L.Index > L.EndIndex)
            break;
        // A change back to the run's own state, or one at its start time, ends no run.
        if (state == L.RunState || q == L.RunStart)
            continue;
        const int64_t len = q - L.RunStart;
        auto extremes = [&](int64_t &shortest, int64_t &shortestAt, int64_t &longest,
                            int64_t &longestAt) {
            if (len < shortest) {
                shortest = len;
                shortestAt = q;
            }
            if (len > longest) {
                longest = len;
                longestAt = q;
            }
        };
        extremes(L.Shortest, L.ShortestTime, L.Longest, L.LongestTime);
        if (L.RunState == Mask) {
            extremes(L.ShortestHigh, L.ShortestHighTime, L.LongestHigh, L.LongestHighTime);
            L.HighSum += len;
            ++L.HighRuns;
        } else if (L.RunState == 0) {
            extremes(L.ShortestLow, L.ShortestLowTime, L.LongestLow, L.LongestLowTime);
            L.LowSum += len;
            ++L.LowRuns;
        }
        ++L.Runs;
        L.RunStart = q;
        L.RunState = state;
        if (budget.Spent())
            return suspend(Meas, L);
    }

    const int64_t span = L.RunStart - L.StartTime;
    if (span > 0 && L.Runs > 0) {
        R.AverageRun = roundedDiv(span, L.Runs);
        R.ShortestRun = L.Shortest;
        R.ShortestRunTime = L.ShortestTime;
        R.LongestRun = L.Longest;
        R.LongestRunTime = L.LongestTime;
        R.AverageHigh = L.HighSum > 0 && L.HighRuns > 0 ? roundedDiv(L.HighSum, L.HighRuns) : 0;
        R.AverageLow = L.LowSum > 0 && L.LowRuns > 0 ? roundedDiv(L.LowSum, L.LowRuns) : 0;
        R.LongestHigh = L.LongestHigh;
        R.LongestHighTime = L.LongestHighTime;
        R.LongestLow = L.LongestLow;
        R.LongestLowTime = L.LongestLowTime;
        if (L.HighRuns > 0) {
            R.ShortestHigh = L.ShortestHigh;
            R.ShortestHighTime = L.ShortestHighTime;
        }
        if (L.LowRuns > 0) {
            R.ShortestLow = L.ShortestLow;
            R.ShortestLowTime = L.ShortestLowTime;
        }
        R.HighFraction = L.HighSum > 0 && L.HighRuns > 0 ? double(L.HighSum) / double(span) : 0;
        R.LowFraction = L.LowSum > 0 && L.LowRuns > 0 ? double(L.LowSum) / double(span) : 0;
        if (L.HighSum > 0 && L.LowSum > 0) {
            R.AveragePeriod =
                double(L.HighSum) / double(L.HighRuns) + double(L.LowSum) / double(L.LowRuns);
            R.CycleCount = double(L.HighRuns + L.LowRuns) / 2;
        } else {
            R.AveragePeriod = R.CycleCount = 0;
        }
    }
    return true;
}

bool TLADataBuff::MeasureCycleRange(TSignalMeasureData &Meas, int64_t Mask) const
{
    TCycleGroup &R = Meas.Cycles;
    TCycleLoop L;
    if (!resume(Meas, L)) {
        R.LongestCycle = R.ShortestCycle = 0;
        R.LongestCycleTime = R.ShortestCycleTime = NoValue;
        int32_t start = 0, end = 0;
        if (MeasureRangeIndexes(Mask, R.From, R.To, start, end))
            return false;
        L.Index = start;
        L.EndIndex = end;
        L.RunStart = FTimes[start];
        L.RunState = FStates[start] & Mask;
        L.Shortest = std::numeric_limits<int64_t>::max();
    }

    TimeBudget budget;
    while (int64_t(L.Index) <= int64_t(L.EndIndex) + 1) {
        const int64_t state = FStates[L.Index] & Mask;
        if (state != L.RunState) {
            const int64_t t = FTimes[L.Index];
            const int64_t len = t - L.RunStart;
            int64_t cycle = 0;
            bool haveCycle = false;
            if (L.RunState == Mask) {
                L.LastHigh = len;
                haveCycle = L.HaveLastLow;
                cycle = len + L.LastLow;
                ++L.HighRuns;
            } else {
                L.LastLow = len;
                L.HaveLastLow = true;
                haveCycle = L.LastHigh > 0;
                cycle = L.LastHigh + len;
                ++L.LowRuns;
            }
            if (haveCycle && cycle > L.Longest) {
                L.Longest = cycle;
                L.LongestTime = t;
            }
            if (haveCycle && cycle < L.Shortest) {
                L.Shortest = cycle;
                L.ShortestTime = t;
            }
            L.RunState = state;
            L.RunStart = t;
        }
        int64_t nextState = 0, nextTime = 0;
        if (ScanNextChange(L.Index, nextState, nextTime, Mask))
            break;
        if (budget.Spent())
            return suspend(Meas, L);
    }

    if (L.HighRuns > 0 && L.LowRuns > 0) {
        R.LongestCycle = L.Longest;
        R.LongestCycleTime = L.LongestTime;
        R.ShortestCycle = L.Shortest;
        R.ShortestCycleTime = L.ShortestTime;
    }
    return true;
}

bool TLADataBuff::MeasureBusValues(bool Invert, TSignalMeasureData &Meas, int64_t Mask) const
{
    TValueGroup &R = Meas.Values;
    const int32_t width = SignificantBits(Mask);
    TBusValueLoop L;
    if (!resume(Meas, L)) {
        R.Average = R.Largest = R.LargestTime = R.Smallest = R.SmallestTime = NoValue;
        int32_t start = 0, end = 0;
        if (MeasureRangeIndexes(Mask, R.From, R.To, start, end))
            return false;
        L.Index = start;
        L.EndIndex = end;
        const int64_t v = GatherBits(width, FStates[start] & Mask, Mask);
        L.Sum = v;
        L.Values = 1;
        L.Largest = L.Smallest = v;
        L.LargestTime = L.SmallestTime = FTimes[start];
    }

    TimeBudget budget;
    for (;;) {
        int64_t state = 0, t = 0;
        // The run that starts at the end index is not counted.
        if (ScanNextChange(L.Index, state, t, Mask) || L.Index >= L.EndIndex)
            break;
        const int64_t v = GatherBits(width, state, Mask);
        if (v > L.Largest) {
            L.Largest = v;
            L.LargestTime = t;
        }
        if (v < L.Smallest) {
            L.Smallest = v;
            L.SmallestTime = t;
        }
        L.Sum += v;
        ++L.Values;
        if (budget.Spent())
            return suspend(Meas, L);
    }

    const int64_t average = roundedDiv(L.Sum, L.Values);
    if (!Invert) {
        R.Average = average;
        R.Largest = L.Largest;
        R.LargestTime = L.LargestTime;
        R.Smallest = L.Smallest;
        R.SmallestTime = L.SmallestTime;
    } else {
        // Complements within the bus width: the extremes swap.
        const int32_t k = CountBits(Mask);
        const int64_t full = k >= 64 ? -1 : int64_t((uint64_t(1) << k) - 1);
        R.Average = full - average;
        R.Largest = full - L.Smallest;
        R.LargestTime = L.SmallestTime;
        R.Smallest = full - L.Largest;
        R.SmallestTime = L.LargestTime;
    }
    return true;
}

} // namespace kel
