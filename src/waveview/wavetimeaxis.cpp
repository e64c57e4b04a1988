/*
 * Maps between capture time and pixels for the waveform column and keeps the zoom, the centre and
 * the view history. CenterTime sits at CenterPixel, and Span over WaveWidth gives the time per
 * pixel; the other positions are derived from these. Changes to zoom, centre or column widths take
 * effect through RecalcTimeAxis, which lays out the columns, recomputes the view start and grid
 * lines, records the view and notifies the listener. SetZoomIndex sets only the index and span, so
 * its callers must run RecalcTimeAxis afterwards.
 */
#include "waveview/wavetimeaxis.h"

#include "core/capturescale.h"
#include "core/shellglobals.h"
#include "core/zoomtable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

namespace {

// Far enough outside any grid to mean "off the view", small enough for pixel sums.
constexpr long double kPixelLimit = 1'000'000'000.0L;

// The clamp comes before the cast, because converting a floating-point value outside the range of
// int32_t is undefined.
int32_t pixelOf(long double V)
{
    return static_cast<int32_t>(RoundTime(std::clamp(V, -kPixelLimit, kPixelLimit)));
}

// Adds with saturation. Overflow needs two operands of the same sign, so the sign of B alone tells
// which end was passed.
int64_t addTime(int64_t A, int64_t B)
{
    int64_t r = 0;
    if (__builtin_add_overflow(A, B, &r))
        return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

} // namespace

bool TWaveAxisListener::AxisProjectOpening() const
{
    return ProjectLoading;
}

int64_t RoundTime(long double V)
{
    // Just below the int64_t maximum of about 9.22e18, so the cast stays defined for huge values.
    constexpr long double kMax = 9.2e18L;
    return static_cast<int64_t>(std::nearbyint(std::clamp(V, -kMax, kMax)));
}

// For a positive value this rounds to two decimals: 2.346 becomes 234.6, then 235.1, is cut to 235
// and gives 2.35.
long double Round2(long double V)
{
    return std::trunc(V * 100.0L + 0.5L) / 100.0L;
}

// Limit must not be negative, since std::clamp needs its lower bound at or below the upper.
int64_t ClampTime(int64_t Time, int64_t Limit)
{
    return std::clamp(Time, -Limit, Limit);
}

// Each entry gives width, minimum width and whether the column may be resized. The last width is
// 590 for a box of 800 and stops at 150 for a box of 300.
std::vector<TWaveColumn> DefaultWaveColumns(int32_t PaintBoxWidth)
{
    return {
        {22, 22, false}, {120, 60, true}, {20, 20, false},
        {80, 60, true},  {24, 24, false}, {std::max(PaintBoxWidth - 210, 150), 150, false},
    };
}

TWaveTimeAxis::TWaveTimeAxis()
{
    recalcTimePerPixel();
}

void TWaveTimeAxis::recalcTimePerPixel()
{
    // The floor of 1 avoids a division by zero for a column without width. A span of 1000 over 500
    // pixels gives 2 per pixel.
    TimePerPixel = static_cast<long double>(Span) / std::max(WaveWidth, 1);
}

// X is counted from the left of the drawing area, not of the waveform column; TimeAtMouseX first
// takes off AreaLeft.
int64_t TWaveTimeAxis::TimeAtPixel(int32_t X) const
{
    return addTime(CenterTime, RoundTime((X - CenterPixel) * TimePerPixel));
}

int64_t TWaveTimeAxis::TimeAtMouseX(int32_t X) const
{
    return ClampTime(TimeAtPixel(X - AreaLeft), TimeLimit);
}

// The result is relative to WaveLeft. With CenterPixel 700, WaveLeft 200 and 2 time units per
// pixel, a time 100 after the centre is at 500 + 50 = 550.
int32_t TWaveTimeAxis::offsetOf(int64_t Time) const
{
    const long double d = static_cast<long double>(Time) - static_cast<long double>(CenterTime);
    const long double tpp = TimePerPixel > 0 ? TimePerPixel : 1.0L;
    const long double v = std::clamp(d / tpp, -kPixelLimit, kPixelLimit);
    return (CenterPixel - WaveLeft) + pixelOf(Round2(v));
}

int32_t TWaveTimeAxis::PixelOfTime(int64_t Time)
{
    Time = ClampTime(Time, TimeLimit);
    // Span may have been changed by SetZoomIndex without a recalculation, so the scale is
    // refreshed first.
    recalcTimePerPixel();
    if (Time < ViewStart)
        return PixelLeftOfView;
    // The end of the view is inclusive: a time exactly at ViewStart + Span still gets a pixel.
    if (Time > addTime(ViewStart, Span))
        return PixelRightOfView;
    return offsetOf(Time);
}

// Fails only for a time beyond TimeLimit and then leaves X untouched. A time outside the view
// succeeds, so X can be negative or past the right edge.
bool TWaveTimeAxis::TryPixelOfTime(int32_t &X, int64_t Time) const
{
    if (Time > TimeLimit || Time < -TimeLimit)
        return false;
    X = offsetOf(Time);
    return true;
}

int32_t TWaveTimeAxis::ClampedPixelOfTime(int32_t Left, int32_t Right, int32_t Margin, int64_t Time)
{
    Time = ClampTime(Time, TimeLimit);
    if (Time < ViewStart)
        return Left - Margin;
    if (Time > addTime(ViewStart, Span))
        return Right + Margin;
    const int32_t p = PixelOfTime(Time);
    if (p == PixelLeftOfView)
        return Left - 2;
    if (p == PixelRightOfView)
        return Right + 2;
    // The offset is relative to the column, so Left is added; rounding can put it just below 0,
    // hence the floor.
    return std::clamp(Left + std::max(p, 0), Left - Margin, Right + Margin);
}

bool TWaveTimeAxis::SnapToGridLine(int32_t &X) const
{
    // One percent of the width plus one pixel: 11 for a width of 1000. The first line within reach
    // is taken, and X stays unchanged if there is none.
    const int32_t tolerance = static_cast<int32_t>(RoundTime(WaveWidth / 100.0L)) + 1;
    for (const int32_t line : GridLines) {
        if (std::abs(X - line) <= tolerance) {
            X = line;
            return true;
        }
    }
    return false;
}

void TWaveTimeAxis::SetCenterTime(int64_t Time)
{
    Time = ClampTime(Time, ViewTimeLimit);
    // An unchanged centre, also one unchanged after clamping, triggers no recalculation and no
    // events.
    if (Time == CenterTime)
        return;
    CenterTime = Time;
    // Recalculated before the event, so that a listener asking for positions gets those of the new
    // centre.
    RecalcTimeAxis(true);
    events().AxisCenterTimeChanged(CenterTime);
    events().AxisRepaint();
}

// Takes the wanted step, or the next coarser one at which a division covers at least one sample
// period. It stops at the coarsest step even if that is still too fine.
void TWaveTimeAxis::SetZoomIndex(int32_t Index)
{
    int32_t direction = Index < ZoomIndex ? -1 : (Index == ZoomIndex ? 0 : 1);
    Index = std::max(Index, 0);
    int64_t span = 0;
    for (;;) {
        span = DivisionsPerScreen * ZoomIndexToTime(Index, direction);
        if (span >= int64_t(DivisionsPerScreen) * SamplePeriod)
            break;
        const int32_t before = Index;
        NextZoomIndex(Index);
        direction = 1;
        if (Index == before)
            break; // the coarsest step
    }
    ZoomIndex = Index;
    Span = span;
}

// Widens a too narrow waveform column pixel by pixel at the cost of the resizable columns before
// it. Nothing changes when the minimum widths together exceed the area.
void TWaveTimeAxis::fitColumns()
{
    TWaveColumn &wave = Columns[WaveColumn];
    int32_t minSum = 0;
    for (const TWaveColumn &c : Columns)
        minSum += c.MinWidth;
    if (minSum > AreaWidth)
        return;
    int32_t lastGiver = -1;
    while (wave.Width < wave.MinWidth) {
        int32_t giver = -1;
        int32_t candidates = 0;
        for (int32_t i = 0; i < WaveColumn; ++i) {
            const TWaveColumn &c = Columns[size_t(i)];
            if (c.Sizable && c.Width > c.MinWidth)
                ++candidates;
        }
        for (int32_t i = 0; i < WaveColumn; ++i) {
            const TWaveColumn &c = Columns[size_t(i)];
            if (!c.Sizable || c.Width <= c.MinWidth)
                continue;
            // The last giver sits out while another can give, so two columns take turns: 4 missing
            // pixels turn 120 and 80 into 118 and 78.
            if (i == lastGiver && candidates > 1)
                continue;
            if (giver < 0 || c.Width >= Columns[size_t(giver)].Width)
                giver = i;
        }
        if (giver < 0)
            return;
        --Columns[size_t(giver)].Width;
        ++wave.Width;
        lastGiver = giver;
    }
}

// Places the lines at tenths of the span, independent of CenterPixel. Entries 0 to 4 run from the
// middle to the left, 5 to 10 from the middle to the right edge; the middle is held twice and the
// left edge has no line.
void TWaveTimeAxis::calcGridLines()
{
    const long double h = static_cast<long double>(RoundTime(Span / 2.0L));
    const long double tpp = TimePerPixel > 0 ? TimePerPixel : 1.0L;
    for (int32_t k = 0; k <= 5; ++k) {
        const long double d = static_cast<long double>(RoundTime(Span / 10.0L * k));
        if (k <= 4)
            GridLines[size_t(k)] = WaveLeft + pixelOf(Round2((h - d) / tpp));
        GridLines[size_t(5 + k)] = WaveLeft + pixelOf(Round2((h + d) / tpp));
    }
}

void TWaveTimeAxis::RecalcTimeAxis(bool Notify)
{
    // Until the full set of columns is present there is no layout to compute, and no event is
    // sent.
    if (Columns.size() != size_t(WaveColumnCount))
        return;
    int32_t fixed = 0;
    for (int32_t i = 0; i < WaveColumn; ++i)
        fixed += Columns[size_t(i)].Width;
    Columns[WaveColumn].Width = AreaWidth - fixed - 3;
    if (Columns[WaveColumn].Width < Columns[WaveColumn].MinWidth)
        fitColumns();
    // Summed only now, because fitColumns may have narrowed the columns on the left.
    WaveLeft = 0;
    for (int32_t i = 0; i < WaveColumn; ++i)
        WaveLeft += Columns[size_t(i)].Width;
    WaveWidth = std::max(Columns[WaveColumn].Width, 1);
    WaveRight = WaveLeft + WaveWidth;
    recalcTimePerPixel();
    // Needs the new WaveLeft and time per pixel, so it has to follow both.
    ViewStart = TimeAtPixel(WaveLeft);
    calcGridLines();
    events().AxisSpanChanged();
    RecordViewHistory();
    events().AxisRecalculated(Notify);
}

void TWaveTimeAxis::SetView(int32_t Zoom, int64_t Center)
{
    if (Zoom < 0)
        return;
    if (Center != CenterTime)
        SetCenterTime(Center);
    SetZoomIndex(Zoom);
    RecalcTimeAxis(true);
    events().AxisRepaint();
}

void TWaveTimeAxis::ZoomIn()
{
    int32_t index = ZoomIndex;
    PrevZoomIndex(index);
    SetZoomIndex(index);
    RecalcTimeAxis(true);
    events().AxisRepaint();
}

void TWaveTimeAxis::ZoomOut()
{
    int32_t index = ZoomIndex;
    NextZoomIndex(index);
    SetZoomIndex(index);
    RecalcTimeAxis(true);
    events().AxisRepaint();
}

void TWaveTimeAxis::ZoomMaxIn()
{
    SetZoomIndex(0);
    RecalcTimeAxis(true);
    events().AxisRepaint();
}

void TWaveTimeAxis::ZoomToRange(int64_t Time1, int64_t Time2)
{
    // PlaceCenterAt can leave the centre off the middle, which would shift the chosen range
    // sideways.
    CenterPixel = CenterGridX();
    const int64_t low = ClampTime(std::min(Time1, Time2), TimeLimit);
    const int64_t high = ClampTime(std::max(Time1, Time2), TimeLimit);
    const int64_t range = high - low;
    SetCenterTime(RoundTime(static_cast<long double>(low) + range / 2.0L));
    int32_t index = 0;
    if (range > 70) {
        // Picks the first step whose division covers a tenth of the range: a range of 1000 needs
        // at least 100. The last step serves if none is large enough, and ranges up to 70 use step
        // 0.
        const int64_t target = range / 10;
        index = kZoomSteps - 1;
        for (int32_t i = 0; i < kZoomSteps; ++i) {
            int32_t probe = i;
            if (ZoomIndexToTime(probe, 0) >= target) {
                index = i;
                break;
            }
        }
    }
    SetZoomIndex(index);
    RecalcTimeAxis(true);
    events().AxisRowCachesInvalid();
    events().AxisRepaint();
}

void TWaveTimeAxis::ScrollDivisions(int32_t Count)
{
    if (Count > 0 && CenterTime >= ViewTimeLimit)
        return;
    if (Count < 0 && CenterTime <= -ViewTimeLimit)
        return;
    // One division is a tenth of the span: 3 divisions at a span of 1000 move the centre by 300.
    SetCenterTime(addTime(CenterTime, RoundTime(Span / 10.0L * Count)));
}

// Puts the centre pixel where Time is drawn now, or at the nearer edge if it is out of view. The
// pixel is found before the centre moves, so with Move a visible Time stays in its place.
void TWaveTimeAxis::PlaceCenterAt(bool Move, int64_t Time)
{
    const int32_t p = PixelOfTime(Time);
    if (p == PixelLeftOfView)
        CenterPixel = WaveLeft;
    else if (p == PixelRightOfView)
        CenterPixel = WaveRight;
    else
        CenterPixel = std::clamp(WaveLeft + p, WaveLeft, WaveRight);
    if (Move)
        SetCenterTime(Time);
}

void TWaveTimeAxis::ColumnsResized()
{
    // A negative width means that the area keeps its size and only the columns have changed.
    AreaResized(-1);
}

void TWaveTimeAxis::AreaResized(int32_t NewAreaWidth)
{
    const int64_t oldCenter = CenterTime;
    CenterTime = ClampTime(TimeAtPixel(CenterGridX()), ViewTimeLimit);
    CenterPixel = CenterGridX();
    if (NewAreaWidth >= 0) {
        AreaWidth = NewAreaWidth;
        if (AreaWidth <= 0)
            return;
    }
    // The first pass gives the new WaveLeft and scale, which the lines below need to place the old
    // centre; the second derives the view start and grid from the final centre.
    RecalcTimeAxis(true);
    CenterPixel = CenterGridX();
    int32_t x = 0;
    if (TryPixelOfTime(x, oldCenter)) {
        CenterPixel = WaveLeft + x;
        CenterTime = oldCenter;
    }
    RecalcTimeAxis(true);
}

void TWaveTimeAxis::RecordViewHistory()
{
    TViewHistory &h = History;
    if (h.Lock || events().AxisProjectOpening())
        return;
    const TViewHistoryEntry current{ZoomIndex, CenterTime};
    if (h.Entries[size_t(h.View)] == current)
        return;
    // A new view after stepping back drops the views ahead: a Count of 5 with a BackCount of 2
    // falls to 3, then becomes 4. Writing goes on from the shown entry.
    h.Count = std::max(h.Count - h.BackCount, 0);
    h.BackCount = 0;
    if (h.Count < ViewHistorySize - 1)
        ++h.Count;
    if (h.View != h.Write)
        h.Write = h.View;
    h.Write = (h.Write + 1) % ViewHistorySize;
    h.View = h.Write;
    h.Entries[size_t(h.Write)] = current;
}

namespace {

// Sets the history lock for a scope, restoring it also when an exception passes.
struct THistoryLock
{
    explicit THistoryLock(TViewHistory &H) : h(H), saved(H.Lock) { h.Lock = true; }
    ~THistoryLock() { h.Lock = saved; }
    TViewHistory &h;
    bool saved;
};

} // namespace

void TWaveTimeAxis::StepViewHistory(bool Forward)
{
    TViewHistory &h = History;
    if (Forward) {
        if (h.View == h.Write) {
            h.BackCount = 0;
            return;
        }
        h.View = (h.View + 1) % ViewHistorySize;
        --h.BackCount;
    } else {
        if (h.BackCount == h.Count)
            return;
        // Adding the size less one steps back without a negative remainder: in a ring of 10,
        // position 0 leads to 9.
        h.View = (h.View + ViewHistorySize - 1) % ViewHistorySize;
        if (h.View == h.Write) {
            h.BackCount = 0;
            return;
        }
        ++h.BackCount;
    }
    GotoViewHistory(h.View);
}

void TWaveTimeAxis::GotoViewHistory(int32_t Position)
{
    if (Position < 0 || Position >= ViewHistorySize)
        return;
    const TViewHistoryEntry entry = History.Entries[size_t(Position)];
    // SetView recalculates the axis, which would otherwise record the revisited view as a new
    // entry and drop the views ahead.
    THistoryLock lock(History);
    SetView(entry.ZoomIndex, entry.CenterTime);
}

} // namespace kel
