/*
 * Turns mouse positions over the waveform grid into areas, times, marker grabs and plot handles,
 * and carries out repeated edge steps and the marker quick menus. HitTestArea finds the cell and
 * area under a point, which MarkerHitTest and AreaHintText then take as input. The Mouse record
 * carries state between calls, so PlotHandleHit must have stored a handle before PlotHandleDrag
 * moves it. Grid row 0 is the header, which puts signal row n in grid row n + 1. Repeat codes go
 * from startRepeat through Code2Step to RepeatStep or DoCommand.
 */
#include "waveview/kmwavegridwin.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/capturescale.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "coreui/screencursors.h"
#include "platform/exception.h"
#include "signals/marker.h"
#include "signals/sigevents.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "waveview/waveareas.h"
#include "waveview/wavesearchhooks.h"
#include "windows/parrot.h"

#include <QCursor>
#include <QMenu>
#include <cmath>
#include <cstdlib>

namespace kel {

namespace {

// The cursors of markers 1 to 6 follow each other from Base, so marker 3 uses Base + 2. Numbers
// outside that range take the nearest end.
int32_t markerCursor(int32_t Base, int32_t Marker)
{
    return Base + std::clamp(Marker, 1, 6) - 1;
}

// The program's cursors 1..37 and the standard ones.
QCursor cursorOf(int32_t Cursor)
{
    if (Cursor >= 1 && Cursor <= ScreenCursorCount)
        return ScreenCursor(Cursor);
    switch (Cursor) {
    case wcSizeAll:
        return Qt::SizeAllCursor;
    case wcHandPoint:
        return Qt::PointingHandCursor;
    case wcHelp:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// A share of the visible span, replaced by half a sample period when that share is shorter than
// one period. With a period of 7 and a share of 5 the result is 3, or 4 with Round. Divisor must
// not be zero.
int64_t Twavegridwin::EdgeTolerance(int64_t Divisor, bool Round) const
{
    const int64_t tolerance = FModel.Axis.Span / Divisor;
    if (tolerance >= SamplePeriod)
        return tolerance;
    return Round ? static_cast<int64_t>(std::nearbyint(SamplePeriod / 2.0L)) : SamplePeriod / 2;
}

// Takes a grid row, so row 1 is the first signal. The header and rows past the list give null.
TSignal *Twavegridwin::RowSignal(int32_t GridRow) const
{
    TSignals *list = SignalList();
    if (!list || GridRow < 1 || GridRow - 1 >= list->Count())
        return nullptr;
    return list->GetSignal(GridRow - 1);
}

bool Twavegridwin::RowMeasurable(int32_t GridRow) const
{
    const TSignal *s = RowSignal(GridRow);
    return s && s->Enabled && !s->Ignored;
}

// A row without a signal returns Time unchanged, so the caller gets a usable time in either case.
int64_t Twavegridwin::FindEdgeOnRow(int32_t GridRow, int32_t Direction, int64_t Time)
{
    TSignal *s = RowSignal(GridRow);
    return s ? s->FindEdge(Direction, Time) : Time;
}

int32_t Twavegridwin::MouseXOfTime(int64_t Time) const
{
    int32_t x = 0;
    // A time the axis can't convert gives a coordinate far off the screen, with the sign taken
    // from the time.
    if (!FModel.Axis.TryPixelOfTime(x, Time))
        return Time < 0 ? -1'000'000 : 1'000'000;
    return FModel.Axis.AreaLeft + FModel.Axis.WaveLeft + x;
}

int64_t Twavegridwin::TimeAtGridX(int32_t X) const
{
    // The time of the nearest division tick.
    const TWaveTimeAxis &a = FModel.Axis;
    const int64_t t = a.TimeAtMouseX(X);
    // At least 1, so that a very short span can't cause a division by zero below.
    const int64_t div = std::max<int64_t>(a.Span / DivisionsPerScreen, 1);
    // Ticks are counted from the centre time. With a centre of 1000, a division of 100 and a mouse
    // time of 1260, 2.6 steps round to 3 and the result is 1300.
    const long double steps = std::nearbyint(static_cast<long double>(t - a.CenterTime) / div);
    return ClampTime(a.CenterTime + static_cast<int64_t>(steps) * div, TimeLimit);
}

// Collects what WaveAreaAt needs to know about a cell, in coordinates relative to GridRect. A cell
// outside the grid keeps its column and header flag but gets no rectangles.
TWaveAreaCell Twavegridwin::AreaCell(int32_t Col, int32_t GridRow)
{
    TWaveAreaCell c;
    c.Col = Col;
    c.Header = GridRow == 0;
    if (Col < 0 || Col >= ColCount() || GridRow < 0 || GridRow >= static_cast<int32_t>(Rows.size()))
        return c;
    const int32_t l = Columns[Col].left;
    c.Cell = RectLTRB(l, Rows[GridRow].top, l + Columns[Col].width - 1,
                      Rows[GridRow].top + Rows[GridRow].height);
    if (TGridSig *g = c.Header ? nullptr : FModel.RowData(GridRow - 1)) {
        c.GlyphRect = g->GlyphRect;
        c.MenuRect = g->MenuRect;
        c.MeasureRect = g->MeasureRect;
        // Without the search hook the rectangle is not filled in, so the search area isn't
        // offered.
        if (WaveSearchHooks.OpenSimpleSearchOptions)
            c.SearchRect = g->SearchRect;
        const TSignal *s = RowSignal(GridRow);
        c.Expandable = s && s->Expandable;
        c.TopLevel = FModel.TopRowOf(GridRow - 1) == GridRow - 1;
        c.Measurable = RowMeasurable(GridRow);
    }
    return c;
}

// GridRow and Col are outputs. Keep makes this a pure query that leaves the hover state alone.
int32_t Twavegridwin::HitTestArea(int32_t X, int32_t Y, bool Keep, int32_t &GridRow, int32_t &Col)
{
    GetCellAt(X, Y, Col, GridRow);
    // Column positions don't include the horizontal scroll, so the offset is added back before the
    // comparison.
    const int32_t gx = X - GridRect.left() + (HorzScrolling ? HorzOffset : 0);
    const int32_t gy = Y - GridRect.top();
    const int32_t area = WaveAreaAt(AreaCell(Col, GridRow), gx, gy);
    if (!Keep) {
        Mouse.HotArea = area;
        FModel.HotItem = area;
        FModel.HotItemRow = GridRow;
    }
    return area;
}

QString Twavegridwin::AreaHintText(int32_t Area, int32_t GridRow, int32_t X)
{
    TWaveHintState s;
    TSignal *sig = RowSignal(GridRow);
    s.SignalRow = sig != nullptr;
    if (sig) {
        sig->GetFullName(s.RowName);
        // The order decides: a signal shown as a plot counts as a plot even if it is also decoded,
        // and the plain type is considered last.
        s.Kind = sig->ShowAsPlot          ? TSnapKind::Plot
                 : sig->IsDecoded() != 0  ? TSnapKind::Decoded
                 : sig->GetSigType() == 0 ? TSnapKind::Bool
                 : sig->GetSigType() == 1 ? TSnapKind::Bus
                                          : TSnapKind::Other;
    }
    s.SnapToFrames = SnapToFrames;
    s.SnapToCycle = SnapToBooleanCycle;
    s.ValueSource = FModel.ColumnValueSource;
    s.TriggerMode = SigMan() ? int32_t(SigMan()->TriggerMode) : int32_t(TRIGMODE_ALWAYS);
    if (markerlist) {
        s.ActiveMarker = markerlist->Active;
        if (const TMarker *m = markerlist->GetMarker(markerlist->Active)) {
            s.ComplementActive = m->shadow && m->shadowactive;
            s.MarkerOnRow = sig && m->wf == sig;
            s.MarkerAttached = m->wf != nullptr;
        }
    }
    if (Area == waMarkerFlags && Col0Left() >= 0)
        s.Flag = (X - GridRect.left() - Columns[WaveColumn].left) / MarkerFlagWidth;
    return WaveAreaHint(Area, s);
}

int32_t Twavegridwin::Col0Left() const
{
    return ColCount() > WaveColumn ? Columns[WaveColumn].left : -1;
}

// The shape is remembered even while a column grip or row border is under the mouse, though it
// isn't shown then.
void Twavegridwin::ApplyCursor(int32_t Cursor)
{
    Mouse.Cursor = Cursor;
    if (CRTbox && !OverColGrip && !OverRowBorder)
        CRTbox->setCursor(cursorOf(Cursor));
}

// Updates the grabbed marker, its half and the cursor for the area under the mouse, and activates
// a marker on a click or with Ctrl where the area allows it. A flag already being held blocks the
// whole update.
void Twavegridwin::MarkerHitTest(int32_t Area, int32_t X, int32_t Y, int32_t GridRow,
                                 Qt::KeyboardModifiers Shift, bool FromMove)
{
    if (Mouse.FlagGrab || !markerlist)
        return;
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    // CtrlActivated works once: it makes one call with Ctrl held do nothing and is cleared by it.
    if (ctrl && Mouse.CtrlActivated) {
        Mouse.CtrlActivated = false;
        return;
    }
    Mouse.GrabbedMarker = -1;
    const bool button = Mouse.Buttons != Qt::NoButton;
    const int32_t group = LinkGroup();
    if (Area == waAllMarkers) {
        Mouse.Cursor = wcPointUp;
        if (ctrl)
            markerlist->ActivateMarker(-1, group, false);
        Mouse.AllMarkersArmed = true;
        return;
    }
    const int32_t waveLeft = GridRect.left() + Col0Left();
    if (Area == waMarkerFlags) {
        // Moving with the left or right button down must not pass the grab on to a neighbouring
        // flag.
        if (FromMove && (Mouse.Buttons & (Qt::LeftButton | Qt::RightButton)))
            return;
        Mouse.AllMarkersArmed = false;
        const int32_t n = (X - waveLeft) / MarkerFlagWidth;
        if (n < 0 || n > 6) {
            Mouse.Cursor = wcDefault;
            return;
        }
        Mouse.GrabbedMarker = n;
        // Ctrl together with a button takes the complement half. The trigger, flag 0, has none.
        Mouse.GrabbedHalf = n > 0 && ctrl && button;
        if (n > 0) {
            Mouse.FlagGrab = button;
            Mouse.Cursor = markerCursor(Mouse.GrabbedHalf ? wcMarkerCDown : wcMarkerUp, n);
        } else {
            Mouse.Cursor = wcPointUp;
        }
        const TMarker *m = markerlist->GetMarker(n);
        // Activates only if the marker or its half would change, so repeated moves over the same
        // flag don't activate it again.
        if ((ctrl || button) && m &&
            (markerlist->Active != n || m->shadowactive != Mouse.GrabbedHalf))
            markerlist->ActivateMarker(n, group, Mouse.GrabbedHalf);
        return;
    }
    if (Area != waRuler && Area != waWaveform) {
        Mouse.Cursor = wcDefault;
        return;
    }
    // The nearest enabled marker line within 6 pixels.
    const bool header = GridRow == 0;
    int32_t best = -1;
    bool bestHalf = false;
    int64_t bestDist = 0;
    for (int32_t i = 1; i <= 6; ++i) {
        const TMarker *m = markerlist->GetMarker(i);
        if (!m || !m->enabled)
            continue;
        for (int32_t half = 0; half < (m->shadow ? 2 : 1); ++half) {
            // In the header a label may sit beside its line. Taking the offset off the mouse
            // position compares the label as if it stood on the line.
            const int32_t offset = header ? (half ? m->negLabelOffset : m->labelOffset) : 0;
            const int64_t t = FModel.Axis.TimeAtMouseX(X - offset);
            const int64_t d = std::llabs(t - (half ? m->otime : m->time));
            if (best < 0 || d < bestDist) {
                best = i;
                bestHalf = half == 1;
                bestDist = d;
            }
        }
    }
    if (best < 0)
        return;
    const TMarker *m = markerlist->GetMarker(best);
    const int32_t right = waveLeft + Columns[WaveColumn].width;
    const int32_t p = FModel.Axis.AreaLeft +
                      FModel.Axis.ClampedPixelOfTime(FModel.Axis.WaveLeft,
                                                     FModel.Axis.WaveLeft + FModel.Axis.WaveWidth,
                                                     10, bestHalf ? m->otime : m->time);
    // The nearest marker may lie outside the visible waveform column, where it can't be grabbed.
    if (p < waveLeft || p >= right)
        return;
    const int32_t offset = header ? (bestHalf ? m->negLabelOffset : m->labelOffset) : 0;
    // The distance is checked in pixels once the nearest has been found. With a line at 200, 206
    // still hits and 207 doesn't.
    if (std::abs(X - (p + offset)) > 6)
        return;
    if (header && Y - GridRect.top() - Rows[0].top < 4)
        return;
    Mouse.GrabbedMarker = best;
    Mouse.GrabbedHalf = bestHalf;
    if (!header)
        Mouse.Cursor = markerCursor(wcMarkerUp, best);
    else
        Mouse.Cursor = markerCursor(bestHalf ? wcMarkerCDown : wcMarkerDown, best);
    // Only the header activates a marker; over the waveform the line is grabbed and the view
    // repainted.
    if (header && (ctrl || button) && (markerlist->Active != best || m->shadowactive != bestHalf))
        markerlist->ActivateMarker(best, LinkGroup(), bestHalf);
    else
        repaint();
}

// Looks for an enabled plot series whose handle box contains the point. The first match wins, so
// lower series numbers take precedence where handles overlap.
bool Twavegridwin::PlotHandleHit(int32_t GridRow, int32_t X, int32_t Y)
{
    Mouse.PlotHovered = false;
    TSignal *s = RowSignal(GridRow);
    if (!s || !s->ShowAsPlot)
        return false;
    const QRect cell = AreaCell(WaveColumn, GridRow).Cell;
    const QPoint at(X - GridRect.left(), Y - GridRect.top());
    for (int32_t i = 0; i < 4; ++i) {
        TPlotSeriesRec rec;
        s->GetPlotSeries(i, rec);
        if (!rec.enabled)
            continue;
        const int32_t y = PlotHandleY(cell, rec.verticalOffset, rec.signFormat != 0);
        if (PlotHandleBox(cell, i, y).contains(at)) {
            Mouse.PlotRow = GridRow;
            Mouse.PlotSeries = i;
            // Keeps the distance between the mouse and the handle's centre line, so that the
            // handle doesn't jump when a drag starts.
            Mouse.PlotGrab = at.y() - y;
            Mouse.PlotHovered = true;
            return true;
        }
    }
    return false;
}

void Twavegridwin::PlotHandleDrag(int32_t X, int32_t Y)
{
    TSignal *s = RowSignal(Mouse.PlotRow);
    if (!s)
        return;
    TPlotSeriesRec rec;
    s->GetPlotSeries(Mouse.PlotSeries, rec);
    // Horizontal movement changes the gain by the distance since the last call, while the vertical
    // offset is computed from the absolute position. A diagonal drag changes both.
    if (X != Mouse.PlotLast.x())
        rec.gain = PlotGainAfterDrag(rec.gain, X - Mouse.PlotLast.x());
    if (Y != Mouse.PlotLast.y())
        rec.verticalOffset = PlotOffsetAt(AreaCell(WaveColumn, Mouse.PlotRow).Cell, Mouse.PlotGrab,
                                          Y - GridRect.top(), rec.signFormat != 0);
    Mouse.PlotLast = QPoint(X, Y);
    s->SetPlotSeries(Mouse.PlotSeries, rec);
    if (TGridSig *g = FModel.RowData(Mouse.PlotRow - 1))
        g->redraw = true;
    RedrawWaveCell(Mouse.PlotRow - 1);
    if (SigMan())
        SigMan()->SignalChanged(SigMan()->IndexOfSignal(s), SIGEV_SIGNALEDITED);
}

// Codes 15 and 16 move the view to an edge of the pressed row; 29 and 30 move the active marker.
// Subtracting 15 or 29 leaves the direction, 0 or 1.
void Twavegridwin::RepeatStep(int32_t Code)
{
    if (Code == 15 || Code == 16) {
        // Decoded signals step by their own fields or frames, other kinds edge by edge.
        TSignal *s = RowSignal(PressedRow + 1);
        if (!s)
            return;
        const int64_t c = FModel.Axis.CenterTime;
        int64_t t = c;
        // If a decoded signal's own jump throws, the step falls back to a plain edge search from
        // the same centre.
        try {
            t = s->IsDecoded() ? s->JumpEdge(Code - 15, c) : s->FindEdge(Code - 15, c);
        } catch (const Exception &) {
            t = s->FindEdge(Code - 15, c);
        }
        Setcentertime(t);
        return;
    }
    if ((Code != 29 && Code != 30) || !markerlist)
        return;
    const int32_t a = markerlist->Active;
    TMarker *m = markerlist->GetMarker(a);
    if (!m || a < 1 || a > 6)
        return;
    if (!m->shadow)
        markerlist->ResetComplement(a);
    const int32_t direction = Code - 29;
    int32_t plotRow = -1;
    if (m->wf && m->wf->ShowAsPlot && SignalList())
        plotRow = SignalList()->IndexOfSignal(m->wf);
    // A marker on a plotted signal steps from point to point using the index kept in its row.
    // Others snap to edges.
    if (plotRow >= 0) {
        if (TGridSig *g = FModel.RowData(plotRow))
            markerlist->SnapToPlotPoint(a, direction, g->Plotndx);
    } else {
        markerlist->SnapToEdge(a, direction);
    }
    // A sticky marker takes the view along, so it stays in the centre while stepping.
    if (m->sticky) {
        Setcentertime(m->ActiveTime());
        markerlist->NotifyMarkersChanged();
    }
}

// Marker 1 to 6 opens that marker's menu, a negative number opens the one for all markers, and 0
// opens none. The grab is dropped first in each case.
void Twavegridwin::ShowMarkerQuickMenu(int32_t Marker, bool Complement, const QPoint &Point)
{
    Mouse.GrabbedMarker = -1;
    if (Marker == 0 || !CRTbox)
        return;
    const QPoint at = CRTbox->mapToGlobal(Point) + QPoint(0, 10);
    if (Marker > 0 && Marker <= 6) {
        // Adding 6 forms the complement tag: marker 3 becomes 9, which markerOfFlag turns back
        // into 3.
        PrepareMarkerFlagMenu(Complement ? Marker + 6 : Marker);
        if (PopupMarkerflag)
            PopupMarkerflag->popup(at);
    } else if (Marker < 0) {
        PrepareClearFlagMenu();
        if (PopupClearflag)
            PopupClearflag->popup(at);
    }
}

// The repeater calls Code2Step with the code it was given. Without a repeater nothing happens, not
// even a single step.
void Twavegridwin::startRepeat(int32_t Code, bool Immediate)
{
    if (Parrot)
        Parrot->StartRepeat(
            Code, Immediate, [this](int32_t C) { Code2Step(C); }, this);
}

void Twavegridwin::Code2Step(int32_t Code)
{
    if (Code == 15 || Code == 16 || Code == 29 || Code == 30)
        RepeatStep(Code);
    else
        DoCommand(Code);
}

bool Twavegridwin::repeaterFired() const
{
    return Parrot && Parrot->Fired();
}

} // namespace kel
