#pragma once

#include "core/LAData.h"

#include <cstdint>

namespace kel {

// Level analysis of one plot series over a span: the weighted levels the plot measurements
// read. Valid while the span matches; Clear() makes it match no span.
struct TPlotLevelStats
{
    bool Valid = false;
    int64_t From = TimeAfterData;
    int64_t To = NoValue;
    int64_t FirstTime = 0, LastTime = 0; // of the first and the last point of the span
    double SamplePeriod = 0;
    double PointCount = 0;
    int64_t Top = 0, Base = 0;
    int64_t Level90 = 0, Level10 = 0, Level60 = 0, Level40 = 0, Level75 = 0, Level25 = 0;
    int64_t Lowest = 0, Highest = 0, Median = 0;
    int64_t Amplitude = 0; // top - base
    int64_t Spread = 0;    // highest - lowest
    double UnderRatio = 0, OverRatio = 0;
    int32_t FirstIndex = 0;
    uint8_t FirstSlice = 0;
    int32_t LastIndex = 0;

    void Clear() { *this = TPlotLevelStats{}; }
};

// Cycle analysis of one plot series: crossings of the mid level between the 75 % and 25 %
// zones. Periods and durations are in ticks, frequencies per tick.
struct TPlotCycleStats
{
    bool NeedsAnalysis = true;
    int64_t FirstCrossing = 0, LastCrossing = 0;
    int32_t CycleCount = 0;
    double Frequency = 0, LongestFrequency = 0, ShortestFrequency = 0;
    int64_t AveragePeriod = 0, ShortestPeriod = 0, LongestPeriod = 0;
    int64_t AverageHigh = 0, ShortestHigh = 0, LongestHigh = 0;
    double DutyHigh = 0;
    int64_t AverageLow = 0, ShortestLow = 0, LongestLow = 0;
    double DutyLow = 0;
    bool FrequencyValid = false, PeriodValid = false, HighValid = false, DutyHighValid = false,
         LowValid = false, DutyLowValid = false;

    void Clear() { *this = TPlotCycleStats{}; }
};

} // namespace kel
