#include "signals/signaltypes.h"

#include "core/LAData.h"
#include "core/capturescale.h"
#include "core/numberformat.h"
#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "signals/measureitems.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

// Measurements of the base signal: the cached computations over the capture, their texts,
// and the quick measurement at a clicked time.

namespace {

const QString kNone = QStringLiteral(" - ");

TSignalMeasureData *measureRecord(std::array<TSignalMeasureData, 5> &Records, int32_t Record)
{
    return Record >= 0 && Record < int32_t(Records.size()) ? &Records[size_t(Record)] : nullptr;
}

QString duty(double Fraction)
{
    return FormatNumber(Fraction * 100, 4, 2) + QLatin1Char('%');
}

QString fullTime(bool Scaled, int64_t Time)
{
    QString s;
    FormatTimeValueFull(s, Scaled, Time);
    return s;
}

QString timeValue(int64_t Time)
{
    QString s;
    FormatTimeValue(false, s, Time);
    return s;
}

QString frequency(bool Scaled, double F)
{
    QString s;
    FormatFrequency(s, Scaled, F);
    return s;
}

// Text of an Int64 result, " - " when it has no value; marks its time when asked.
QString timeOrNone(int64_t Value, int64_t At, int64_t &MarkTime)
{
    if (Value == NoValue)
        return kNone;
    MarkTime = At;
    return timeValue(Value);
}

} // namespace

// The steps every computation shares. Returns false when the record cannot hold a result
// (no capture, capture being processed, no display index); otherwise clamps the span to the
// capture and tells whether the group's cached result stands. A different span is stored in
// the group and clears the record's resume flag.
namespace {

enum class Prep
{
    Fail,
    Cached,
    Run
};

Prep prepare(TSignal &S, TSignalMeasureData &Rec, TMeasureSpan &Group, bool GroupDone, int64_t From,
             int64_t To)
{
    const TLADataBuff *b = S.Buffer();
    if (CaptureProcessing || S.DisplayIndex.empty() || !b || b->Count <= 0) {
        Rec.Clear();
        return Prep::Fail;
    }
    From = std::clamp(From, b->FirstTime, b->LastTime);
    To = std::clamp(To, b->FirstTime, b->LastTime);
    if (Group.From == From && Group.To == To)
        return GroupDone ? Prep::Cached : Prep::Run;
    Rec.Resume = false;
    Group.From = From;
    Group.To = To;
    return Prep::Run;
}

// A resumable store scan into one group of a record, unless the group's cached result
// stands for the span.
template <class Group, class Scan>
bool computeResumable(TSignal &S, int32_t Record, int64_t From, int64_t To,
                      Group TSignalMeasureData::*Member, Scan RunScan)
{
    TSignalMeasureData *rec = measureRecord(S.Measures, Record);
    if (!rec)
        return false;
    Group &g = rec->*Member;
    switch (prepare(S, *rec, g, g.Done, From, To)) {
    case Prep::Fail:
        return false;
    case Prep::Cached:
        return true;
    case Prep::Run:
        break;
    }
    g.Done = RunScan(*rec);
    return g.Done;
}

} // namespace

bool TSignal::ComputeValueStats(int32_t Record, int64_t From, int64_t To)
{
    return computeResumable(*this, Record, From, To, &TSignalMeasureData::Values,
                            [this](TSignalMeasureData &Rec) {
                                return Buffer()->MeasureBusValues(Inverted, Rec, BitMask);
                            });
}

bool TSignal::ComputeDurationStats(int32_t Record, int64_t From, int64_t To)
{
    return computeResumable(
        *this, Record, From, To, &TSignalMeasureData::Pulses,
        [this](TSignalMeasureData &Rec) { return Buffer()->MeasurePulseWidths(Rec, BitMask); });
}

bool TSignal::ComputeCycleMinMax(int32_t Record, int64_t From, int64_t To)
{
    return computeResumable(
        *this, Record, From, To, &TSignalMeasureData::Cycles,
        [this](TSignalMeasureData &Rec) { return Buffer()->MeasureCycleRange(Rec, BitMask); });
}

// The transitions in (entry at From, entry at To], summed over the display index: every
// index entry k >= 1 but the final one is a transition with runs[k] hidden transitions
// before it; the final entry holds the runs[k] transitions of the group still open at the
// end, or is itself a lone last transition (run count 0), or repeats the entry before it.
// Only the stretches before the first and after the last entry of the span are scanned.
bool TSignal::ComputeTransitionCount(int32_t Record, int64_t From, int64_t To)
{
    TSignalMeasureData *rec = measureRecord(Measures, Record);
    if (!rec)
        return false;
    TTransitionCountGroup &g = rec->Transitions;
    switch (prepare(*this, *rec, g, g.Done, From, To)) {
    case Prep::Fail:
        return false;
    case Prep::Cached:
        return true;
    case Prep::Run:
        break;
    }
    const TLADataBuff &b = *Buffer();
    g.Count = 0;
    g.Frequency = 0;
    const int32_t t = b.IndexOfTime(g.From);
    const int32_t u = b.IndexOfTime(g.To);
    const int32_t last = int32_t(DisplayIndex.size()) - 1;
    const auto display = [&](int32_t k) { return DisplayIndex[size_t(k)]; };
    // Transitions in (display[k - 1], display[k]], k >= 1.
    const auto stands = [&](int32_t k) -> int64_t {
        const int64_t runs = DisplayRuns[size_t(k)];
        if (k < last)
            return runs + 1;
        if (display(k) == display(k - 1))
            return 0;
        return runs + (runs == 0 && b.IsEdgeAt(display(k), BitMask) ? 1 : 0);
    };
    const int32_t i = std::clamp(FindIndexEntry(g.From), 0, last);
    const int32_t j = std::clamp(FindIndexEntry(g.To), 0, last);
    int64_t count = 0;
    if (i >= j || DisplayRuns.size() != DisplayIndex.size()) {
        count = b.CountEdges(t, u, BitMask);
    } else {
        count = t == display(i) ? stands(i + 1) : b.CountEdges(t, display(i + 1), BitMask);
        for (int32_t k = i + 2; k <= j; ++k)
            count += stands(k);
        if (display(j) < u)
            count += b.CountEdges(display(j), u, BitMask);
    }
    g.Count = count;
    if (count != 0 && g.To != g.From)
        g.Frequency = std::fabs(double(count) * TimeScale / double(g.To - g.From));
    g.Done = true;
    return true;
}

void TSignal::ComputeMeasurement(int32_t A, int32_t B, int64_t T1, int64_t T2, int64_t Mask,
                                 uint8_t Source, uint8_t Id, int32_t Record, bool &Done,
                                 QString &Text, int64_t &MarkTime)
{
    Done = false;
    MarkTime = NoValue;
    const int64_t start = std::min(T1, T2);
    const int64_t end = std::max(T1, T2);
    TSignalMeasureData *rec = measureRecord(Measures, Record);
    if (start == NoValue || end == TimeAfterData) {
        if (rec)
            rec->Resume = false;
        return;
    }
    // Times far apart saturate rather than overflow.
    int64_t span = 0;
    if (__builtin_sub_overflow(end, start, &span))
        span = std::numeric_limits<int64_t>::max();
    switch (Id) {
    case MM_TIMEPERIOD:
        Text = timeValue(span);
        Done = true;
        break;
    case MM_PERIODFREQUENCY:
        Text = frequency(true, span > 0 ? 1.0 / double(span) : 0.0);
        Done = true;
        break;
    case MM_PERIODBEGIN:
        Text = QStringLiteral("@ ") + timeValue(start);
        MarkTime = start;
        Done = true;
        break;
    case MM_PERIODEND:
        Text = QStringLiteral("@ ") + timeValue(end);
        MarkTime = end;
        Done = true;
        break;
    default:
        break;
    }
    if (!Done && CapturePresent() && Mask > 0) {
        if (Source == MSRC_BOOLEAN)
            FormatBoolMeasure(A, B, start, end, span, Id, Mask, Record, Done, Text, MarkTime);
        else if (Source == MSRC_BUS)
            FormatBusMeasure(A, B, start, end, span, Id, Mask, Record, Done, Text, MarkTime);
        else if (Source == MSRC_DECODED)
            FormatParsedMeasure(A, B, start, end, span, Id, Mask, Record, Done, Text, MarkTime);
        else if (Source >= MSRC_PLOT1 && Source < MSRC_PLOT1 + 4 && HasPlots() && ShowAsPlot)
            FormatPlotMeasure(A, B, Record, Source - MSRC_PLOT1, Id, start, end, span, Text, Done);
    }
    if (!Done) {
        Text = QStringLiteral("?");
        if (rec)
            rec->Resume = false;
    }
}

namespace {

bool isBoolMeasure(uint8_t Id)
{
    return (Id >= MM_TRANSITIONCOUNT && Id <= MM_DUTYHIGHLOW) ||
           (Id >= MM_CYCLECOUNT && Id <= MM_CYCLEFREQUENCYMAX);
}

bool isBusMeasure(uint8_t Id)
{
    return (Id >= MM_TRANSITIONCOUNT && Id <= MM_DURATIONMAX) ||
           (Id >= MM_VALUEAVERAGE && Id <= MM_VALUEHIGHEST);
}

// Texts of the duration measurements shared by Boolean and bus signals.
QString durationText(uint8_t Id, const TPulseWidthGroup &P, int64_t &MarkTime)
{
    switch (Id) {
    case MM_DURATIONAVERAGE:
        return P.AverageRun == NoValue ? kNone : fullTime(true, P.AverageRun);
    case MM_DURATIONHIGH:
        return P.AverageHigh == NoValue ? kNone : fullTime(true, P.AverageHigh);
    case MM_DURATIONLOW:
        return P.AverageLow == NoValue ? kNone : fullTime(true, P.AverageLow);
    case MM_DURATIONMIN:
        return timeOrNone(P.ShortestRun, P.ShortestRunTime, MarkTime);
    case MM_DURATIONMAX:
        return timeOrNone(P.LongestRun, P.LongestRunTime, MarkTime);
    case MM_DURATIONHIGHMIN:
        return timeOrNone(P.ShortestHigh, P.ShortestHighTime, MarkTime);
    case MM_DURATIONHIGHMAX:
        return timeOrNone(P.LongestHigh, P.LongestHighTime, MarkTime);
    case MM_DURATIONLOWMIN:
        return timeOrNone(P.ShortestLow, P.ShortestLowTime, MarkTime);
    case MM_DURATIONLOWMAX:
        return timeOrNone(P.LongestLow, P.LongestLowTime, MarkTime);
    case MM_DUTYHIGH:
        return P.HighFraction == 0 ? kNone : duty(P.HighFraction);
    case MM_DUTYLOW:
        return P.LowFraction == 0 ? kNone : duty(P.LowFraction);
    case MM_DUTYHIGHLOW:
        return P.HighFraction == 0 || P.LowFraction == 0
                   ? QStringLiteral("- / -")
                   : duty(P.HighFraction) + QStringLiteral(" / ") + duty(P.LowFraction);
    case MM_CYCLECOUNT:
        return P.CycleCount == 0 ? kNone : FormatGeneral(P.CycleCount, 15);
    case MM_CYCLEPERIOD: {
        if (P.AveragePeriod == 0)
            return kNone;
        QString s;
        FormatTimeValueFloat(s, true, P.AveragePeriod);
        return s;
    }
    case MM_CYCLEFREQUENCY:
        return P.AveragePeriod == 0 ? kNone : frequency(true, std::fabs(1.0 / P.AveragePeriod));
    default:
        return kNone;
    }
}

QString cycleText(uint8_t Id, const TCycleGroup &C, int64_t &MarkTime)
{
    const bool longest = Id == MM_CYCLEPERIODMAX || Id == MM_CYCLEFREQUENCYMIN;
    const int64_t cycle = longest ? C.LongestCycle : C.ShortestCycle;
    if (cycle == 0)
        return kNone;
    MarkTime = longest ? C.LongestCycleTime : C.ShortestCycleTime;
    if (Id == MM_CYCLEPERIODMIN || Id == MM_CYCLEPERIODMAX)
        return fullTime(true, cycle);
    return frequency(true, 1.0 / double(cycle));
}

} // namespace

void TSignal::FormatBoolMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                uint8_t Id, int64_t Mask, int32_t Record, bool &Done, QString &Text,
                                int64_t &MarkTime)
{
    if (!isBoolMeasure(Id))
        return;
    Done = true;
    if (!ComputeTransitionCount(Record, Start, End) ||
        Measures[size_t(Record)].Transitions.Count == 0) {
        Text = kNone;
        return;
    }
    const TSignalMeasureData &rec = Measures[size_t(Record)];
    switch (Id) {
    case MM_TRANSITIONCOUNT:
        Text = QString::number(rec.Transitions.Count);
        return;
    case MM_TRANSITIONFREQUENCY:
        Text = rec.Transitions.Count < 2 ? kNone : frequency(false, rec.Transitions.Frequency);
        return;
    case MM_CYCLEPERIODMIN:
    case MM_CYCLEPERIODMAX:
    case MM_CYCLEFREQUENCYMIN:
    case MM_CYCLEFREQUENCYMAX:
        Text = ComputeCycleMinMax(Record, Start, End) ? cycleText(Id, rec.Cycles, MarkTime) : kNone;
        return;
    default:
        break;
    }
    if (ComputeDurationStats(Record, Start, End))
        Text = durationText(Id, rec.Pulses, MarkTime);
    else if (Id == MM_CYCLECOUNT || Id == MM_CYCLEPERIOD || Id == MM_CYCLEFREQUENCY)
        Text = QStringLiteral("- ");
    else
        Text = kNone;
}

void TSignal::FormatBusMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                               uint8_t Id, int64_t Mask, int32_t Record, bool &Done, QString &Text,
                               int64_t &MarkTime)
{
    if (!isBusMeasure(Id))
        return;
    Done = true;
    if (!ComputeTransitionCount(Record, Start, End) ||
        Measures[size_t(Record)].Transitions.Count == 0) {
        Text = kNone;
        return;
    }
    const TSignalMeasureData &rec = Measures[size_t(Record)];
    if (Id == MM_TRANSITIONCOUNT) {
        Text = QString::number(rec.Transitions.Count);
        return;
    }
    if (Id == MM_TRANSITIONFREQUENCY) {
        Text = frequency(false, rec.Transitions.Frequency);
        return;
    }
    if (Id <= MM_DURATIONMAX) {
        Text = ComputeDurationStats(Record, Start, End) ? durationText(Id, rec.Pulses, MarkTime)
                                                        : kNone;
        return;
    }
    if (!ComputeValueStats(Record, Start, End)) {
        Text = kNone;
        return;
    }
    const TValueGroup &v = rec.Values;
    const auto value = [&](int64_t x) {
        QString s;
        Int64ToRadixText(Tcformattype(CurrentRadix), true, s, x);
        return s;
    };
    switch (Id) {
    case MM_VALUEAVERAGE:
        Text = v.Average == NoValue ? kNone : value(v.Average);
        break;
    case MM_VALUELOWEST:
        Text = v.Smallest == NoValue ? kNone : value(v.Smallest);
        if (v.Smallest != NoValue)
            MarkTime = v.SmallestTime;
        break;
    case MM_VALUEHIGHEST:
        Text = v.Largest == NoValue ? kNone : value(v.Largest);
        if (v.Largest != NoValue)
            MarkTime = v.LargestTime;
        break;
    default: // MM_VALUEMAXMIN
        Text = v.Largest == NoValue || v.Smallest == NoValue
                   ? QStringLiteral("- / -")
                   : value(v.Largest) + QStringLiteral(" / ") + value(v.Smallest);
        break;
    }
}

void TSignal::FormatParsedMeasure(int32_t A, int32_t B, int64_t Start, int64_t End, int64_t Span,
                                  uint8_t Id, int64_t Mask, int32_t Record, bool &Done,
                                  QString &Text, int64_t &MarkTime)
{
    Done = false;
}

int32_t TSignal::QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2, int64_t Range,
                                int64_t Time)
{
    if (!CapturePresent())
        return 0;
    const int32_t kind = Buffer()->MeasureCycleAt(Time, Range, BitMask, T1, T2, T3);
    if (kind == 0)
        return 0;
    if (kind == 3 && T2 - Range < Time && Time < T2 + Range) {
        const int64_t period = T3 - T1;
        Text = FormatNumber(double(T2 - T1) / double(period) * 100, 3, 2) + QStringLiteral(" %") +
               QStringLiteral(" ( ") + fullTime(true, period) + QStringLiteral(" / ") +
               frequency(true, 1.0 / double(period)) + QStringLiteral(" )");
        T2 = T3;
    } else {
        Text = fullTime(true, T2 - T1);
    }
    return 2;
}

int32_t TSignal::GetQuickMeasureCount()
{
    return 0;
}

void TSignal::GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                  int64_t To)
{
    Text = QStringLiteral("None Available");
}

int32_t TSignal::GetQuickMeasureId(int32_t Index)
{
    return -1;
}

void TSignal::ClearMeasurements(int32_t Record, bool All)
{
    if (All) {
        for (TSignalMeasureData &rec : Measures)
            rec.Clear();
    } else if (TSignalMeasureData *rec = measureRecord(Measures, Record)) {
        rec->Clear();
    }
}

} // namespace kel
