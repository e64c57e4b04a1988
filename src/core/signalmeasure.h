#pragma once

#include "core/LAData.h"

#include <cstdint>
#include <variant>

namespace kel {

// A cached span that no real span matches.
struct TMeasureSpan
{
    int64_t From = TimeAfterData;
    int64_t To = NoValue;
};

struct TTransitionCountGroup : TMeasureSpan
{
    bool Done = false;
    int64_t Count = 0;
    double Frequency = 0; // transitions per nanosecond
};

// Durations between changes over a range (TLADataBuff::MeasurePulseWidths).
struct TPulseWidthGroup : TMeasureSpan
{
    bool Done = false;
    int64_t AverageRun = NoValue;
    int64_t AverageHigh = NoValue;
    int64_t AverageLow = NoValue;
    double HighFraction = 0;
    double LowFraction = 0;
    int64_t ShortestRun = NoValue, ShortestRunTime = NoValue;
    int64_t LongestRun = NoValue, LongestRunTime = NoValue;
    int64_t LongestHigh = NoValue, LongestHighTime = NoValue;
    int64_t LongestLow = NoValue, LongestLowTime = NoValue;
    int64_t ShortestHigh = NoValue, ShortestHighTime = NoValue;
    int64_t ShortestLow = NoValue, ShortestLowTime = NoValue;
    double CycleCount = 0;
    double AveragePeriod = 0;
};

// Cycle extremes over a range (TLADataBuff::MeasureCycleRange).
struct TCycleGroup : TMeasureSpan
{
    bool Done = false;
    int64_t LongestCycle = 0, LongestCycleTime = NoValue;
    int64_t ShortestCycle = 0, ShortestCycleTime = NoValue;
};

// Bus-value statistics over a range (TLADataBuff::MeasureBusValues).
struct TValueGroup : TMeasureSpan
{
    bool Done = false;
    int64_t Average = NoValue;
    int64_t Largest = NoValue, LargestTime = NoValue;
    int64_t Smallest = NoValue, SmallestTime = NoValue;
};

// Loop state of an interrupted scan, one kind per range measurement.
struct TPulseWidthLoop
{
    int32_t Index = 0, EndIndex = 0;
    int64_t StartTime = 0; // time of the first run's start
    int64_t RunStart = 0, RunState = 0;
    int64_t Runs = 0, HighRuns = 0, LowRuns = 0;
    int64_t HighSum = 0, LowSum = 0;
    int64_t Shortest = 0, ShortestTime = NoValue, Longest = 0, LongestTime = NoValue;
    int64_t ShortestHigh = 0, ShortestHighTime = NoValue, LongestHigh = 0,
            LongestHighTime = NoValue;
    int64_t ShortestLow = 0, ShortestLowTime = NoValue, LongestLow = 0, LongestLowTime = NoValue;
};

struct TCycleLoop
{
    int32_t Index = 0, EndIndex = 0;
    int64_t RunStart = 0, RunState = 0;
    int64_t LastHigh = 0, LastLow = 0;
    bool HaveLastLow = false;
    int64_t HighRuns = 0, LowRuns = 0;
    int64_t Longest = 0, LongestTime = NoValue, Shortest = 0, ShortestTime = NoValue;
};

struct TBusValueLoop
{
    int32_t Index = 0, EndIndex = 0;
    __int128 Sum = 0;
    int64_t Values = 0;
    int64_t Largest = 0, LargestTime = NoValue, Smallest = 0, SmallestTime = NoValue;
};

// The measurement record of a signal: cached results per group, each with the span it was
// made for, and the state of a range scan that ran out of its time budget. The signal owns
// the record and sets the groups' spans; the store's range measurements fill the results.
struct TSignalMeasureData
{
    bool Resume = false; // a scan saved its loop state and continues on the next call
    int32_t Item = -1;   // the measurement item the resumed scan belongs to (kept by the caller)
    TTransitionCountGroup Transitions;
    TPulseWidthGroup Pulses;
    TCycleGroup Cycles;
    TValueGroup Values;
    std::variant<std::monostate, TPulseWidthLoop, TCycleLoop, TBusValueLoop> Loop;

    // No results, no resume, spans that match nothing.
    void Clear() { *this = TSignalMeasureData{}; }
};

} // namespace kel
