/*
 * Turns capture entries into plot points on demand and answers questions about them by time. The
 * text and time queries of the signal first bring the map up to date with BuildPlotMap, then look
 * up the entry at a time, ask the map for a point there and read it through GetPlotValue, which
 * also applies the sign format. PlotSeriesValueAt relies on its caller for that rebuild and for a
 * series number from 0 to 3. Index and slice travel together through these calls, as a point is
 * identified by both.
 */
#include "signals/signaltypes.h"

#include "core/LAData.h"
#include "core/radixformat.h"
#include "core/utils_bits.h"
#include "signals/plotpoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

// Plot series of the base signal: values of plot points, the plot map of a plain signal and
// the point queries. The map has one record per capture entry, record r standing for
// entry r.

int PlotMapSeries(TSignal &Signal, int Series)
{
    // A plain signal compiles one sequence, so its four plot series share the points of map series
    // 0 and differ in sign format and scaling.
    return Signal.IsDecoded() ? Series : 0;
}

bool SeekPlotPoint(TplotMap &Map, int MapSeries, int &Index, uint8_t &Slice)
{
    if (!Map.FindPoint(MapSeries, Index, Slice))
        return false;
    // FindPoint leaves the index where it was when only later points exist.
    return Map.IsPoint(MapSeries, Index) || Map.NextPoint(Index, Slice);
}

namespace {

// Fails when there is no map or when the points all lie after the entry at Time, which the closing
// IsPoint test detects.
bool pointAtOrBefore(TSignal &S, int Series, int64_t Time, int &Index, uint8_t &Slice)
{
    TplotMap *map = S.PlotMap();
    if (!map)
        return false;
    const int ms = PlotMapSeries(S, Series);
    Index = S.GetIndexAtTime(1, true, Time);
    return map->FindPoint(ms, Index, Slice) && map->IsPoint(ms, Index);
}

} // namespace

// A step series returns the value held since the last point; an interpolating one goes on to the
// next point. With points 10 at time 100 and 30 at time 200, time 150 gives 10 + 0.5 * 20 = 20.
// Past the last point of an interpolating series TagRules makes the call fail, otherwise the last
// value is held.
bool PlotSeriesValueAt(TSignal &S, int Series, int64_t Time, bool TagRules, int64_t &Value)
{
    int i = 0;
    uint8_t slice = 0;
    if (!pointAtOrBefore(S, Series, Time, i, slice))
        return false;
    int64_t ta = 0, va = 0;
    S.GetPlotValue(i, slice, false, va, ta, Series);
    if (ta > Time)
        return false;
    Value = va;
    if (ta == Time || !S.PlotSeries[size_t(Series)].interpolate)
        return true;
    // NextPoint moves slice along with j, so the second read uses the slice of the later point.
    int j = i;
    if (!S.PlotMap()->NextPoint(j, slice))
        return !TagRules;
    int64_t tb = 0, vb = 0;
    S.GetPlotValue(j, slice, false, vb, tb, Series);
    if (tb == Time)
        Value = vb;
    else if (tb > ta)
        Value = va + int64_t(std::nearbyint(double(Time - ta) / double(tb - ta) * double(vb - va)));
    return true;
}

void TSignal::GetPlotValue(int32_t Index, int32_t Slice, bool Raw, int64_t &Value, int64_t &Time,
                           int32_t Series)
{
    Value = 0;
    Time = 0;
    TLADataBuff *b = Buffer();
    if (!b || b->Count <= 0)
        return;
    // Count is known to be positive here, which clamp needs; an index outside the capture reads
    // its first or last entry.
    Index = std::clamp(Index, 0, b->Count - 1);
    b->Cursor = Index;
    Time = b->GetTime(Index);
    Value = SampleToValue(b->GetState(Index));
    if (!Raw && Series >= 0 && Series <= 3 && PlotSeries[size_t(Series)].signFormat != 0)
        ApplyPlotSignFormat(Value, CountBits(BitMask), Series);
}

// Format 1 reads the value as two's complement, 2 as sign and magnitude, 3 subtracts an offset.
// With 8 bits, 0xFF becomes -1 in format 1 and 0x83 becomes -3 in format 2; a clear sign bit
// leaves the value as it is.
void TSignal::ApplyPlotSignFormat(int64_t &Value, int32_t Width, int32_t Series) const
{
    if (Series < 0 || Series > 3)
        return;
    const TPlotSeriesRec &rec = PlotSeries[size_t(Series)];
    if (rec.signFormat == 3) {
        // A stored offset may be any 64-bit value: the difference saturates.
        if (__builtin_sub_overflow(Value, rec.zeroOffset, &Value))
            Value = rec.zeroOffset < 0 ? std::numeric_limits<int64_t>::max()
                                       : std::numeric_limits<int64_t>::min();
        return;
    }
    if (rec.signFormat != 1 && rec.signFormat != 2)
        return;
    const int32_t b = std::min(rec.bits, Width);
    if (b < 1 || b > 64)
        return;
    const uint64_t s = uint64_t(1) << (b - 1);
    const uint64_t v = uint64_t(Value);
    if (!(v & s))
        return;
    if (rec.signFormat == 1)
        Value = int64_t(v | ~(s - 1));
    else
        Value = -int64_t(v & (s - 1));
}

void TSignal::BuildPlotMap()
{
    TplotMap *map = PlotMap();
    if (!map || !map->NeedsRebuild())
        return;
    if (map->SequenceCount() < 1)
        map->SetSequenceCount(2);
    TPlotSeriesRec &first = PlotSeries[0];
    // A failed compile is remembered as state 2 and not tried again while the state stays nonzero.
    if (first.compileState == 0) {
        const bool ok = map->Compile(0, first.sequence, false, 0, 0);
        first.compileState = ok ? 1 : 2;
        first.compileError = ok ? QString() : map->ErrorText();
        first.expectedTokens = map->GetExpectedTokens();
    }
    const TLADataBuff *b = Buffer();
    // Without a valid buffer the map is emptied and still marked as built.
    const int32_t n = b && b->Valid ? b->Count : 0;
    map->ResetPoints(n);
    for (int32_t r = 0; r < n; ++r)
        map->Step(0, false, true);
    map->SetNeedsRebuild(false);
}

void TSignal::GetPlotFields(QStringList &Names, std::vector<std::vector<int32_t>> &Slices)
{
    Names = QStringList{QStringLiteral("Data    (%1)")};
    Slices = {{-1}};
}

void TSignal::GetPlotValueTextAt(int32_t Radix, int32_t Series, QString &Text, bool Raw,
                                 int64_t Time)
{
    Text = QStringLiteral("?");
    if (Series < 0 || Series > 3)
        Series = 0;
    if (!ShowAsPlot || !PlotSeries[size_t(Series)].enabled)
        return;
    BuildPlotMap();
    int i = 0;
    uint8_t slice = 0;
    if (!pointAtOrBefore(*this, Series, Time, i, slice))
        return;
    int64_t value = 0, time = 0;
    GetPlotValue(i, slice, Raw, value, time, Series);
    Int64ToRadixText(Tcformattype(Radix), false, Text, value);
}

int64_t TSignal::FindPlotPointTime(int32_t Mode, int32_t Series, int64_t Time)
{
    if (!ShowAsPlot || !PlotMap())
        return Time;
    if (Series < 0 || Series > 3)
        Series = 0;
    if (!PlotSeries[size_t(Series)].enabled) {
        const auto on = std::find_if(PlotSeries.begin(), PlotSeries.end(),
                                     [](const TPlotSeriesRec &r) { return r.enabled; });
        if (on == PlotSeries.end())
            return Time;
        Series = int32_t(on - PlotSeries.begin());
    }
    BuildPlotMap();
    TplotMap &map = *PlotMap();
    int i = GetIndexAtTime(1, true, Time);
    uint8_t slice = 0;
    if (!SeekPlotPoint(map, PlotMapSeries(*this, Series), i, slice))
        return Time;
    // Captures slice by reference, so after a PrevPoint or NextPoint it reads the slice that the
    // step arrived at.
    const auto timeOf = [&](int index) {
        int64_t value = 0, time = 0;
        GetPlotValue(index, slice, true, value, time, Series);
        return time;
    };
    const int64_t t = timeOf(i);
    int j = i;
    switch (Mode) {
    case 0:
        // With points at 100 and 200, time 150 gives 100, while time 100 is on a point and steps
        // to the one before.
        if (t < Time)
            return t;
        return map.PrevPoint(j, slice) ? timeOf(j) : Time;
    case 1:
        return map.NextPoint(j, slice) ? timeOf(j) : Time;
    case 2:
        return t;
    default:
        return Time;
    }
}

bool TSignal::PlotValueTextAtTime(int32_t Series, int32_t Radix, QString &Text, int64_t Time)
{
    if (Series < 0 || Series > 3)
        return false;
    BuildPlotMap();
    if (!PlotMap() || !PlotSeries[size_t(Series)].enabled)
        return false;
    int64_t value = 0;
    if (!PlotSeriesValueAt(*this, Series, Time, false, value))
        return false;
    Int64ToRadixText(Tcformattype(Radix), true, Text, value);
    return true;
}

} // namespace kel
