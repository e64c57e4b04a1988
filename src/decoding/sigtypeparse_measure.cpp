#include "decoding/sigtypeparse.h"

#include "core/LAData.h"
#include "core/quantitytexts.h"
#include "core/radixformat.h"
#include "core/shellglobals.h"
#include "core/timetexts.h"
#include "signals/measureitems.h"
#include "signals/sigtypebool.h"

#include <algorithm>
#include <iterator>

namespace kel {

// Measurements of a decoded signal over its fields and frames, and the quick measurement.

namespace {

const QString kNone = QStringLiteral(" - ");
const QString kNonePair = QStringLiteral("- / -");

constexpr TQuickMeasureItem kDecodedItems[] = {
    {20, "State/Field Count"},  {4, "Duration Average"},    {6, "Duration Max"},
    {5, "Duration Min"},        {21, "Frame Count"},        {26, "Frame Duration Average"},
    {25, "Frame Duration Max"}, {24, "Frame Duration Min"},
};

constexpr TQuickMeasureItem kPlotItems[] = {
    {29, "Cycle Count"},   {30, "Cycle Period"}, {33, "Cycle Frequency"},
    {16, "Value Average"}, {18, "Value Lowest"}, {19, "Value Highest"},
};

// One item's duration; the shortest ignores an item that ends exactly at the data end.
void AddDuration(TParsedMeasure::TDurations &D, int64_t Start, int64_t End, int64_t DataEnd)
{
    const int64_t d = End - Start;
    ++D.count;
    D.sum += d;
    if (d <= 0)
        return;
    ++D.nonZero;
    if (D.longest == NoValue || d > D.longest) {
        D.longest = d;
        D.longestAt = Start;
    }
    if (End != DataEnd && (D.shortest == NoValue || d < D.shortest)) {
        D.shortest = d;
        D.shortestAt = Start;
    }
}

QString TimeText(int64_t Ticks)
{
    QString s;
    FormatTimeValue(false, s, Ticks);
    return s;
}

QString TimeOrNone(int64_t Ticks)
{
    return Ticks == NoValue ? kNone : TimeText(Ticks);
}

QString FrequencyOf(int64_t Average)
{
    if (Average == NoValue || Average == 0)
        return kNone;
    QString s;
    FormatFrequency(s, true, 1.0 / double(Average));
    return s;
}

} // namespace

const TParsedMeasure *TParsedSignal::MeasureSpan(int32_t Record, int64_t From, int64_t To)
{
    const TLADataBuff *buffer = Buffer();
    if (Record < 0 || Record >= int32_t(ParsedMeasures.size()) || !buffer || Store.RecordCount < 3)
        return nullptr;
    From = std::clamp(From, buffer->FirstTime, buffer->LastTime);
    To = std::clamp(To, buffer->FirstTime, buffer->LastTime);
    TParsedMeasure &m = ParsedMeasures[size_t(Record)];
    if (m.from == From && m.to == To)
        return &m;
    m = TParsedMeasure();
    m.from = From;
    m.to = To;
    const int64_t dataEnd = buffer->LastTime;
    const auto timeOf = [&](int32_t i) { return Store.Record(i).time; };

    // Fields: from the first data record at or after From while the next record is not after To.
    int32_t i = std::max(0, GetIndexAtTime(1, false, From));
    if (i < Store.RecordCount && timeOf(i) < From)
        ++i;
    const int32_t firstField = i;
    for (StepForward(i, 0, 1); i + 1 < Store.RecordCount && timeOf(i + 1) <= To;
         StepForward(i, 1, 1))
        AddDuration(m.fields, timeOf(i), timeOf(i + 1), dataEnd);

    // Frames: from the first one starting at or after From (a first one-record frame skipped).
    int32_t f = std::max(0, GetIndexAtTime(0, false, From));
    int32_t first = 0, last = 0;
    if (f < Store.FrameCount && GetIndexTime(f, 0, false) < From)
        ++f;
    GetFrameRecords(f, first, false, last);
    if (first >= 0 && first == last)
        ++f;
    for (; f < Store.FrameCount; ++f) {
        GetFrameRecords(f, first, true, last);
        if (timeOf(last) > To)
            break;
        AddDuration(m.frames, timeOf(first), timeOf(last), dataEnd);
    }

    // Values: the data records from the first field up to the one before the record at To.
    const int32_t stop = std::clamp(GetIndexAtTime(1, false, To), 0, Store.RecordCount);
    __int128 sum = 0;
    for (int32_t r = firstField; r < stop; ++r) {
        int64_t v = 0;
        if (!GetFieldNumericValue(Store.Record(r), v))
            continue;
        sum += v;
        ++m.valueCount;
        if (m.highest == NoValue || v > m.highest)
            m.highest = v, m.highestAt = timeOf(r);
        if (m.lowest == NoValue || v < m.lowest)
            m.lowest = v, m.lowestAt = timeOf(r);
    }
    if (m.valueCount > 0) {
        m.average = int64_t(sum / m.valueCount);
        if (Inverted) {
            const auto invert = [&](int64_t v) {
                return (v ^ std::numeric_limits<int64_t>::max()) & BitMask;
            };
            m.average = invert(m.average);
            const int64_t high = invert(m.lowest), low = invert(m.highest);
            std::swap(m.highestAt, m.lowestAt);
            m.highest = high;
            m.lowest = low;
        }
    }
    return &m;
}

bool TParsedSignal::ComputeTransitionCount(int32_t Record, int64_t From, int64_t To)
{
    const TParsedMeasure *m = MeasureSpan(Record, From, To);
    if (!m)
        return false;
    Measures[size_t(Record)].Transitions.Count = m->fields.count;
    return true;
}

void TParsedSignal::FormatParsedMeasure(int32_t A, int32_t B, int64_t Start, int64_t End,
                                        int64_t Span, uint8_t Id, int64_t Mask, int32_t Record,
                                        bool &Done, QString &Text, int64_t &MarkTime)
{
    static constexpr uint8_t handled[] = {4, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    if (std::find(std::begin(handled), std::end(handled), Id) == std::end(handled)) {
        TSignal::FormatParsedMeasure(A, B, Start, End, Span, Id, Mask, Record, Done, Text,
                                     MarkTime);
        return;
    }
    Done = true;
    const TParsedMeasure *m =
        ComputeTransitionCount(Record, Start, End) ? &ParsedMeasures[size_t(Record)] : nullptr;
    if (!m) {
        Text = kNone;
        return;
    }
    const auto value = [&](int64_t v) {
        if (v == NoValue)
            return QStringLiteral("-");
        QString s;
        Int64ToRadixText(Tcformattype(CurrentRadix), true, s, v);
        return s;
    };
    const auto marked = [&](int64_t Ticks, int64_t At) {
        if (Ticks != NoValue)
            MarkTime = At;
        return TimeOrNone(Ticks);
    };
    switch (Id) {
    case MM_DURATIONAVERAGE:
        Text = TimeOrNone(m->fields.Average());
        break;
    case MM_DURATIONMIN:
        Text = marked(m->fields.shortest, m->fields.shortestAt);
        break;
    case MM_DURATIONMAX:
        Text = marked(m->fields.longest, m->fields.longestAt);
        break;
    case MM_VALUEAVERAGE:
        Text = m->average == NoValue ? kNone : value(m->average);
        break;
    case MM_VALUEMAXMIN:
        Text = m->valueCount == 0 ? kNonePair
                                  : value(m->highest) + QStringLiteral(" / ") + value(m->lowest);
        break;
    case MM_VALUELOWEST:
        Text = m->valueCount == 0 ? kNonePair : value(m->lowest);
        if (m->valueCount)
            MarkTime = m->lowestAt;
        break;
    case MM_VALUEHIGHEST:
        Text = m->valueCount == 0 ? kNonePair : value(m->highest);
        if (m->valueCount)
            MarkTime = m->highestAt;
        break;
    case MM_FIELDCOUNT:
        Text = QString::number(m->fields.count);
        break;
    case MM_FRAMECOUNT:
        Text = QString::number(m->frames.count);
        break;
    case MM_FIELDFREQUENCY:
        Text = FrequencyOf(m->fields.Average());
        break;
    case MM_FRAMEFREQUENCY:
        Text = FrequencyOf(m->frames.Average());
        break;
    case MM_FRAMEDURATIONMIN:
        Text = marked(m->frames.shortest, m->frames.shortestAt);
        break;
    case MM_FRAMEDURATIONMAX:
        Text = marked(m->frames.longest, m->frames.longestAt);
        break;
    default: // MM_FRAMEDURATIONAVERAGE
        Text = TimeOrNone(m->frames.Average());
        break;
    }
}

int32_t TParsedSignal::QuickMeasureAt(int64_t &T1, QString &Text, int64_t &T3, int64_t &T2,
                                      int64_t Range, int64_t Time)
{
    if (!CaptureDataValid)
        return 0;
    if (ShowAsPlot) {
        QuickAnchorTime = Time;
        QuickAnchorSet = true;
        return 0;
    }
    QuickAnchorSet = false;
    const int32_t r = GetIndexAtTime(1, false, Time);
    if (r < 0 || r >= Store.RecordCount)
        return 0;
    const int64_t at = Store.Record(r).time;
    if (Store.FrameCount > 0 && Time - at <= Range && at - Time <= Range) {
        const int32_t f = GetIndexAtTime(0, false, at);
        if (f >= 0 && f < Store.FrameCount && GetIndexTime(f, 0, false) == at) {
            int32_t first = 0, last = 0;
            GetFrameRecords(f, first, false, last);
            int32_t from = first;
            const int32_t fields = CountFieldsInRange(from, last);
            GetFrameRecords(f, first, true, last);
            T1 = at;
            T2 = T3 = Store.Record(last).time;
            FormatTimeValueFull(Text, true, T2 - T1);
            Text += QStringLiteral(" / ") + QString::number(fields) + QStringLiteral(" fields");
            return 2;
        }
    }
    if (r + 1 >= Store.RecordCount)
        return 0;
    T1 = at;
    T2 = T3 = Store.Record(r + 1).time;
    FormatTimeValueFull(Text, true, T2 - T1);
    return 2;
}

int32_t TParsedSignal::GetQuickMeasureCount()
{
    return ShowAsPlot ? int32_t(std::size(kPlotItems)) : int32_t(std::size(kDecodedItems));
}

void TParsedSignal::GetQuickMeasureText(int32_t Record, int32_t ItemId, QString &Text, int64_t From,
                                        int64_t To)
{
    if (ShowAsPlot)
        QuickMeasureItemText(*this, kPlotItems,
                             uint8_t(MSRC_PLOT1 + std::clamp(QuickAnchorSeries, 0, 3)), Record,
                             ItemId, Text, From, To);
    else
        QuickMeasureItemText(*this, kDecodedItems, MSRC_DECODED, Record, ItemId, Text, From, To);
}

int32_t TParsedSignal::GetQuickMeasureId(int32_t Index)
{
    if (Index < 0 || Index >= GetQuickMeasureCount())
        return -1;
    return ShowAsPlot ? kPlotItems[Index].Id : kDecodedItems[Index].Id;
}

} // namespace kel
