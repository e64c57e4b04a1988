/*
 * Computes level and timing figures of a plot series over a time span and turns a requested one
 * into text. FormatPlotMeasure clips the span to the data, rebuilds the plot map and runs
 * levelAnalysis, which gathers time-weighted samples and stores base, top and the thresholds
 * between them. cycleAnalysis then walks the points of that span again and must come second,
 * because it uses those thresholds and the stored first and last index. Results stay in the
 * signal's records per series until the span changes or ClearStatistics drops them.
 */
#include "signals/signaltypes.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "signals/measureitems.h"
#include "signals/plotpoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel {

// Plot series measurements: the level and the cycle analysis of a series over a span,
// cached per series, and their texts.

namespace {

// Above MaxSamples points the analysis takes every step-th one. 100000 points give a step of 3 and
// 33333 samples, so the reduced count stays below MaxSamples.
constexpr int MaxSamples = 65536;
constexpr int DecimatedSamples = 32768;

int64_t roundToInt(double v)
{
    return int64_t(std::nearbyint(v));
}

struct Sample
{
    int64_t value;
    int64_t weight;
};

// Levels from the sorted, time-weighted samples.
void weightedLevels(const std::vector<Sample> &S, TPlotLevelStats &L)
{
    // Expects S sorted by value and not empty.
    const int n = int(S.size());
    // Weighted median: the side with less weight so far takes its next sample.
    int lo = 0, hi = n - 1;
    __int128 sumLo = 0, sumHi = 0;
    // Samples 0, 5 and 9 with weights 1, 4 and 2: the low side takes 1, the high side takes 2, and
    // both ends meet at 5. A tie takes from the low side.
    while (lo < hi) {
        if (sumHi < sumLo)
            sumHi += S[size_t(hi--)].weight;
        else
            sumLo += S[size_t(lo++)].weight;
    }
    const int m = lo;
    L.Median = S[size_t(m)].value;
    L.Lowest = L.Highest = L.Median;
    // Values that held for no time inside the span do not count as extremes; if none held, both
    // stay at the median.
    const auto weighted = [](const Sample &x) { return x.weight != 0; };
    const auto first = std::find_if(S.begin(), S.end(), weighted);
    if (first != S.end()) {
        L.Lowest = first->value;
        L.Highest = std::find_if(S.rbegin(), S.rend(), weighted)->value;
    }
    // Top and base: the value farthest from the median with the most time, as the product of
    // distance and weight; the first met wins a tie.
    __int128 best = 0;
    L.Top = L.Median;
    // With median 5, a value 9 held for 2 ticks scores 8 and a value 7 held for 10 ticks scores
    // 20, so Top is 7 and the short spike at 9 shows up in Highest and OverRatio. Walking inwards
    // from the far end gives a tie to the more distant value.
    for (int k = n - 1; k >= m; --k) {
        const __int128 score = __int128(S[size_t(k)].value - L.Median) * S[size_t(k)].weight;
        if (score > best) {
            best = score;
            L.Top = S[size_t(k)].value;
        }
    }
    best = 0;
    L.Base = L.Median;
    for (int k = 0; k <= m; ++k) {
        const __int128 score = __int128(L.Median - S[size_t(k)].value) * S[size_t(k)].weight;
        if (score > best) {
            best = score;
            L.Base = S[size_t(k)].value;
        }
    }
    const double top = double(L.Top), base = double(L.Base);
    // For base 0 and top 100 the middle is 50 and the levels are 90, 60, 40, 10, 75 and 25. These
    // differences are taken as double so that far apart values of opposite sign do not overflow.
    const int64_t mid = L.Base + roundToInt((top - base) / 2);
    const int64_t e = roundToInt((top - double(mid)) / 5);
    const int64_t h = roundToInt((double(mid) - base) / 5);
    L.Level90 = L.Top - e;
    L.Level60 = mid + e;
    L.Level10 = L.Base + h;
    L.Level40 = mid - h;
    L.Level75 = mid + roundToInt((top - double(mid)) / 2);
    L.Level25 = mid - roundToInt((double(mid) - base) / 2);
    L.Spread = L.Highest - L.Lowest;
    L.Amplitude = L.Top - L.Base;
    L.UnderRatio = L.Amplitude == 0 ? 0 : std::fabs(double(L.Base - L.Lowest)) / L.Amplitude;
    L.OverRatio = L.Amplitude == 0 ? 0 : std::fabs(double(L.Highest - L.Top)) / L.Amplitude;
}

// Level analysis of series Series over [Start, End]; the cycle record is reset whenever the
// levels are recomputed.
bool levelAnalysis(TSignal &Sig, int Series, int64_t Start, int64_t End)
{
    TPlotLevelStats &L = Sig.PlotLevels[size_t(Series)];
    // A cached result belongs to the capture being replaced while a new one is processed.
    TplotMap *map = Sig.PlotMap();
    if (CaptureProcessing || !DeviceModelSelected || !map || !Sig.CapturePresent())
        return false;
    if (L.Valid && L.From == Start && L.To == End)
        return true;
    L.Clear();
    // The cycles were measured against the old levels, so they are dropped with them.
    Sig.PlotCycles[size_t(Series)].Clear();
    const int ms = PlotMapSeries(Sig, Series);
    // The entry at or before Start gives the value already holding when the span begins.
    int i1 = Sig.GetIndexAtTime(1, true, Start);
    int i2 = Sig.GetIndexAtTime(1, true, End);
    uint8_t slice = 0;
    int n = map->CountPoints(ms, i1, slice, i2);
    if (n < 1)
        return false;
    if (!map->IsPoint(ms, i1))
        map->NextPoint(i1, slice);
    L.FirstIndex = i1;
    L.LastIndex = i2;
    L.FirstSlice = slice;
    L.PointCount = n;
    int step = 1;
    if (n > MaxSamples) {
        step = n / DecimatedSamples;
        n /= step;
    }

    // Each sample weighs the time its value holds inside the span, up to the point step
    // points further on.
    std::vector<Sample> samples;
    samples.reserve(size_t(n));
    int index = i1;
    int64_t t = 0, v = 0;
    Sig.GetPlotValue(index, slice, false, v, t, Series);
    L.FirstTime = t;
    for (int k = 0; k < n; ++k) {
        int next = index;
        bool moved = true;
        // Skips ahead step points; running out of points makes this the last sample, which holds
        // until End.
        for (int s = 0; s < step && moved; ++s)
            moved = map->NextPoint(next, slice);
        int64_t tn = End, vn = 0;
        if (moved)
            Sig.GetPlotValue(next, slice, false, vn, tn, Series);
        // Clipping gives a point at 80 with the next at 130 a weight of 30 when Start is 100.
        const int64_t from = std::max(t, Start), to = std::min(tn, End);
        samples.push_back({v, std::max<int64_t>(0, to - from)});
        if (!moved)
            break;
        index = next;
        t = tn;
        v = vn;
    }
    int64_t lastValue = 0;
    Sig.GetPlotValue(i2, slice, false, lastValue, L.LastTime, Series);
    std::sort(samples.begin(), samples.end(),
              [](const Sample &a, const Sample &b) { return a.value < b.value; });
    weightedLevels(samples, L);
    L.SamplePeriod = SamplePeriod;
    L.From = Start;
    L.To = End;
    // Set after the rest, so that a span without points, which returned earlier, is not taken for
    // a cached result.
    L.Valid = true;
    return true;
}

// Durations of one side (high or low) of the cycles.
struct Side
{
    int64_t count = 0, sum = 0, shortest = 0, longest = 0;
    void add(int64_t d)
    {
        shortest = count == 0 ? d : std::min(shortest, d);
        longest = count == 0 ? d : std::max(longest, d);
        sum += d;
        ++count;
    }
};

// Cycle analysis over the points of the level analysis' span: crossings of the mid level,
// with the 75 % and 25 % levels as hysteresis.
bool cycleAnalysis(TSignal &Sig, int Series)
{
    TPlotCycleStats &C = Sig.PlotCycles[size_t(Series)];
    if (!C.NeedsAnalysis)
        return C.CycleCount > 0;
    const TPlotLevelStats &L = Sig.PlotLevels[size_t(Series)];
    C.Clear();
    // Lowered ahead of the early returns, so that a run without result is cached as well.
    C.NeedsAnalysis = false;
    TplotMap &map = *Sig.PlotMap();
    int index = L.FirstIndex;
    uint8_t slice = L.FirstSlice;
    if (!map.FindPoint(PlotMapSeries(Sig, Series), index, slice))
        return false;
    index = L.FirstIndex;
    const int64_t mid = L.Base + roundToInt((double(L.Top) - double(L.Base)) / 2);
    // State 0 is the start, 3 high and 4 low; 1 is rising and waits for the 75 % level, 2 is
    // falling and waits for the 25 % level. Phase 0 means no crossing yet, 1 a first crossing, 2
    // and 3 that the high or low level was reached since, so the next crossing ends a duration of
    // that side.
    int state = 0, phase = 0;
    int64_t V = 0, tV = 0;
    Sig.GetPlotValue(index, slice, false, V, tV, Series);
    int64_t P = V, tP = tV;
    int64_t reference = 0;
    Side high, low, cycles;
    // Sides are paired without overlap: durations 10, 20, 12 and 22 give cycles of 30 and 34. An
    // unpaired last side still counts in its own average but in no cycle.
    bool halfHeld = false;
    int64_t held = 0;
    const auto duration = [&](int64_t d, Side &side) {
        side.add(d);
        if (!halfHeld) {
            held = d;
            halfHeld = true;
        } else {
            cycles.add(held + d);
            halfHeld = false;
        }
    };
    const auto crossing = [&] {
        // Interpolates the moment of the crossing. From 20 at time 100 to 80 at time 110 with mid
        // 50 it is 110 - 30 / 60 * 10 = 105. The tests before the calls require P and V to differ,
        // so the divisor is not zero.
        const int64_t t = tV - roundToInt(double(V - mid) / double(V - P) * double(tV - tP));
        if (phase == 0) {
            C.FirstCrossing = t;
            phase = 1;
        } else if (phase == 2) {
            duration(t - reference, high);
        } else if (phase == 3) {
            duration(t - reference, low);
        }
        C.LastCrossing = t;
        reference = t;
    };
    for (;;) {
        switch (state) {
        case 0:
            if (V >= L.Level75)
                state = 3;
            else if (V <= L.Level25)
                state = 4;
            else if ((P <= mid && V > mid) || (P >= mid && V < mid))
                crossing();
            break;
        case 1:
            if (V >= L.Level75) {
                state = 3;
                if (phase > 0)
                    phase = 2;
            }
            break;
        case 2:
            // Noise around the middle is ignored here: a return above mid before the 25 % level is
            // reached records no crossing.
            if (V <= L.Level25) {
                state = 4;
                if (phase > 0)
                    phase = 3;
            }
            break;
        case 3:
            if (P >= mid && V < mid) {
                crossing();
                // A drop that already reaches the 25 % level skips the waiting state.
                if (V > L.Level25) {
                    state = 2;
                } else {
                    state = 4;
                    if (phase > 0)
                        phase = 3;
                }
            }
            break;
        default:
            if (P <= mid && V > mid) {
                crossing();
                if (V < L.Level75) {
                    state = 1;
                } else {
                    state = 3;
                    if (phase > 0)
                        phase = 2;
                }
            }
            break;
        }
        P = V;
        tP = tV;
        // The index is tested before and after the step, because the step may jump over the last
        // index.
        if (index >= L.LastIndex || !map.NextPoint(index, slice) || index > L.LastIndex)
            break;
        Sig.GetPlotValue(index, slice, false, V, tV, Series);
    }
    // Without a complete cycle the crossing times remain but no period is stored.
    if (cycles.count == 0)
        return false;
    C.CycleCount = int32_t(cycles.count);
    C.AveragePeriod = roundToInt(double(cycles.sum) / double(cycles.count));
    C.ShortestPeriod = cycles.shortest;
    C.LongestPeriod = cycles.longest;
    C.PeriodValid = C.FrequencyValid = C.DutyHighValid = C.DutyLowValid = C.AveragePeriod != 0;
    C.Frequency = C.AveragePeriod != 0 ? 1.0 / double(C.AveragePeriod) : 0;
    // The longest period gives the lowest frequency, so cycleText shows LongestFrequency as the
    // minimum.
    C.LongestFrequency = C.LongestPeriod > 0 ? 1.0 / double(C.LongestPeriod) : 0;
    C.ShortestFrequency = C.ShortestPeriod > 0 ? 1.0 / double(C.ShortestPeriod) : 0;
    if (high.count > 0) {
        C.AverageHigh = roundToInt(double(high.sum) / double(high.count));
        C.ShortestHigh = high.shortest;
        C.LongestHigh = high.longest;
        C.HighValid = true;
    }
    if (low.count > 0) {
        C.AverageLow = roundToInt(double(low.sum) / double(low.count));
        C.ShortestLow = low.shortest;
        C.LongestLow = low.longest;
        C.LowValid = true;
    }
    if (C.AveragePeriod != 0) {
        // An average high of 12 in an average period of 30 gives 0.4, which percent scales to 40.
        C.DutyHigh = double(C.AverageHigh) / double(C.AveragePeriod);
        C.DutyLow = double(C.AverageLow) / double(C.AveragePeriod);
    }
    return true;
}

QString percent(double Fraction)
{
    return FormatNumber(Fraction * 100, 3, 2) + QStringLiteral(" %");
}

QString duration(int64_t Ticks)
{
    QString s;
    FormatTimeValueFull(s, true, Ticks);
    return s;
}

QString frequency(double F)
{
    QString s;
    FormatFrequency(s, true, F);
    return s;
}

bool isLevelMeasure(uint8_t Id)
{
    switch (Id) {
    case MM_VALUEAVERAGE:
    case MM_VALUELOWEST:
    case MM_VALUEHIGHEST:
    case MM_AMPLITUDE:
    case MM_CYCLEMIN2MAX:
    case MM_CYCLEHIGH:
    case MM_CYCLELOW:
    case MM_CYCLEOVER:
    case MM_CYCLEUNDER:
        return true;
    default:
        return false;
    }
}

bool isCycleMeasure(uint8_t Id)
{
    // Relies on the ids between these ends being consecutive cycle measures; an id added inside a
    // range is accepted here and falls to the default of cycleText.
    return (Id >= MM_DURATIONHIGH && Id <= MM_DUTYLOW) ||
           (Id >= MM_CYCLECOUNT && Id <= MM_CYCLEFREQUENCYMAX);
}

QString levelText(uint8_t Id, const TPlotLevelStats &L)
{
    switch (Id) {
    case MM_VALUEAVERAGE:
        return QString::number(L.Median);
    case MM_VALUELOWEST:
        return QString::number(L.Lowest);
    case MM_VALUEHIGHEST:
        return QString::number(L.Highest);
    case MM_AMPLITUDE:
        return QString::number(L.Amplitude);
    case MM_CYCLEMIN2MAX:
        return QString::number(L.Spread);
    case MM_CYCLEHIGH:
        return QString::number(L.Top);
    case MM_CYCLELOW:
        return QString::number(L.Base);
    case MM_CYCLEOVER:
        return percent(L.OverRatio);
    default: // MM_CYCLEUNDER
        return percent(L.UnderRatio);
    }
}

// The cycle value of an id, or an empty text when its validity flag is off.
QString cycleText(uint8_t Id, const TPlotCycleStats &C)
{
    switch (Id) {
    case MM_DURATIONHIGH:
        return C.HighValid ? duration(C.AverageHigh) : QString();
    case MM_DURATIONHIGHMIN:
        return C.HighValid ? duration(C.ShortestHigh) : QString();
    case MM_DURATIONHIGHMAX:
        return C.HighValid ? duration(C.LongestHigh) : QString();
    case MM_DURATIONLOW:
        return C.LowValid ? duration(C.AverageLow) : QString();
    case MM_DURATIONLOWMIN:
        return C.LowValid ? duration(C.ShortestLow) : QString();
    case MM_DURATIONLOWMAX:
        return C.LowValid ? duration(C.LongestLow) : QString();
    case MM_DUTYHIGH:
        return C.DutyHighValid ? percent(C.DutyHigh) : QString();
    case MM_DUTYLOW:
        return C.DutyLowValid ? percent(C.DutyLow) : QString();
    case MM_CYCLECOUNT:
        return QString::number(C.CycleCount);
    case MM_CYCLEPERIOD:
        return C.PeriodValid ? duration(C.AveragePeriod) : QString();
    case MM_CYCLEPERIODMIN:
        return C.PeriodValid ? duration(C.ShortestPeriod) : QString();
    case MM_CYCLEPERIODMAX:
        return C.PeriodValid ? duration(C.LongestPeriod) : QString();
    case MM_CYCLEFREQUENCY:
        return C.FrequencyValid ? frequency(C.Frequency) : QString();
    case MM_CYCLEFREQUENCYMIN:
        return C.FrequencyValid ? frequency(C.LongestFrequency) : QString();
    default: // MM_CYCLEFREQUENCYMAX
        return C.FrequencyValid ? frequency(C.ShortestFrequency) : QString();
    }
}

} // namespace

void TSignal::FormatPlotMeasure(int32_t A, int32_t B, int32_t Record, int32_t Series, uint8_t Id,
                                int64_t Start, int64_t End, int64_t Span, QString &Text, bool &Done)
{
    // Early returns leave Text and Done as they were, so Done stays false when the id is no plot
    // measure.
    if (Done || Series < 0 || Series > 3 || !HasPlots() || !ShowAsPlot)
        return;
    const bool cycle = isCycleMeasure(Id);
    if (!cycle && !isLevelMeasure(Id))
        return;
    if (const TLADataBuff *b = Buffer(); b && b->Count > 0) {
        // Spans that reach past the data by different amounts become equal here and share the
        // cached result.
        Start = std::clamp(Start, b->FirstTime, b->LastTime);
        End = std::clamp(End, b->FirstTime, b->LastTime);
    }
    const QString prefix = QStringLiteral("S%1: ").arg(Series + 1);
    BuildPlotMap();
    QString value;
    if (levelAnalysis(*this, Series, Start, End)) {
        if (!cycle)
            value = levelText(Id, PlotLevels[size_t(Series)]);
        else if (cycleAnalysis(*this, Series))
            value = cycleText(Id, PlotCycles[size_t(Series)]);
    }
    // A measure that cannot be computed still counts as done and shows a dash.
    Text = prefix + (value.isEmpty() ? QStringLiteral(" - ") : value);
    Done = true;
}

// Returns true when Series is out of range and nothing was cleared, false after clearing.
bool TSignal::ClearStatistics(int32_t Series)
{
    if (Series < 0 || Series > 3)
        return true;
    PlotLevels[size_t(Series)].Clear();
    PlotCycles[size_t(Series)].Clear();
    return false;
}

} // namespace kel
