/*
 * Looks up signal edges around the mouse time, keeps up to three of them in a TInstantMeasureData
 * record and draws the first two as a dimension line with its text. A mouse move runs
 * UpdateInstantMeasure, which fills or clears the record and then asks the view to repaint one row
 * or everything. Painting goes through DrawInstantOverlay, which takes its geometry from
 * LayoutInstantOverlay and writes the edge pixels back into the record. A pin is noted both in the
 * record and in the signal, so the two have to change together.
 */
#include "waveview/instantmeasure.h"

#include "core/canvas.h"
#include "core/shading.h"
#include "core/themes.h"
#include "signals/signaltypes.h"
#include "waveview/wavetimeaxis.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

constexpr int32_t kGutter = 16;

void releasePin(TSignal *S, int64_t MouseTime)
{
    if (!S)
        return;
    S->InstantPinned = false;
    S->InstantPinTime = MouseTime;
}

// Shift repaints the whole view, and the first call after Shift is let go does so once more.
// Otherwise only the cell of D.Row is redrawn, so D.Row must still name the affected row here.
void repaintDecision(TInstantMeasureData &D, bool Forced, bool Shift, TInstantMeasureView &View)
{
    if (D.LastShift && !Shift) {
        D.LastShift = false;
        View.RepaintWholeView();
        return;
    }
    if (!Forced && D.NothingShown && !D.Pinned)
        return;
    D.LastShift = Shift;
    if (Shift)
        View.RepaintWholeView();
    else
        View.RedrawWaveCell(D.Row);
}

void clearEdge(TInstantMeasureData &D, int i)
{
    D.EdgeTime[i] = 0;
    D.EdgeX[i] = 0;
    D.EdgeValid[i] = false;
    D.Text = QStringLiteral("?");
}

} // namespace

int64_t InstantMeasureTolerance(int64_t Span, int64_t SamplePeriod)
{
    // With a span of 20000 and a period of 10 the result is 100. A span of 1600 gives 8, which is
    // less than one period, so half the period, 5, is used instead.
    int64_t tolerance = static_cast<int64_t>(std::nearbyint(Span / 200.0L));
    if (tolerance < SamplePeriod)
        tolerance = static_cast<int64_t>(std::nearbyint(SamplePeriod / 2.0L));
    return tolerance;
}

void ClearInstantMeasure(TInstantMeasureData &D, bool Shift, TInstantMeasureView &View)
{
    if (D.Pinned)
        releasePin(D.Signal, D.MouseTime);
    D.NothingShown = true;
    D.Changed = true;
    D.Pinned = false;
    D.Signal = nullptr;
    for (int i = 0; i < 3; ++i) {
        D.EdgeValid[i] = false;
        D.EdgeTime[i] = 0;
    }
    D.Text = QStringLiteral("?");
    D.SignalName.clear();
    repaintDecision(D, true, Shift, View);
    // Reset only after the repaint, which needs the old row to erase the overlay there.
    D.Row = -1;
}

void UpdateInstantMeasure(TInstantMeasureData &D, const TInstantMeasureInput &In,
                          TInstantMeasureView &View)
{
    if (In.Busy)
        return;
    if (In.Focused)
        D.MouseTime = In.Time;
    TSignal *s = In.Signal;
    if (!s || !In.CaptureValid) {
        if (!D.NothingShown)
            ClearInstantMeasure(D, In.Shift, View);
        return;
    }
    if (s->StatusCode() != SIGSTAT_READY) {
        if (!D.NothingShown)
            ClearInstantMeasure(D, In.Shift, View);
        return;
    }
    const int64_t tolerance = InstantMeasureTolerance(In.Span, In.SamplePeriod);
    int64_t t1 = 0, t2 = 0, t3 = 0;
    QString text;
    // The third time is passed before the second; the times array below puts them back in order. k
    // tells how many of them are used.
    const int32_t k = s->QuickMeasureAt(t1, text, t3, t2, tolerance, In.Time);
    if (k != 0 || s->ShowAsPlot) {
        if (!D.NothingShown && D.Signal != s && !In.Shift) {
            // The overlay moves to another signal: D.Row still names the old row, so this forced
            // repaint covers it before the new row is stored below.
            D.NothingShown = true;
            repaintDecision(D, true, In.Shift, View);
        }
    } else if (!D.NothingShown) {
        ClearInstantMeasure(D, In.Shift, View);
    }
    if (k >= 1 && k <= 3) {
        const int64_t times[3] = {t1, t2, t3};
        for (int i = 0; i < 3; ++i) {
            if (i < k) {
                D.EdgeTime[i] = times[i];
                D.EdgeValid[i] = true;
            } else {
                clearEdge(D, i);
            }
        }
        // Set after the loop, because clearEdge overwrites the text with a question mark.
        D.Text = text;
        D.Changed = true;
    }
    if (D.Pinned && D.Signal && D.Signal != s)
        releasePin(D.Signal, D.MouseTime);
    if (D.Changed || s->ShowAsPlot) {
        D.NothingShown = false;
        D.Signal = s;
        D.Row = In.Row;
        D.Pinned = s->InstantPinned;
        D.SignalName = s->Name;
    }
    repaintDecision(D, false, In.Shift, View);
}

TInstantOverlay LayoutInstantOverlay(const TInstantMeasureData &D, TWaveTimeAxis &Axis,
                                     const QRect &Cell, int32_t TextWidth, int32_t TextHeight)
{
    TInstantOverlay o;
    if (!D.EdgeValid[0])
        return o;
    o.Visible = true;
    o.X1 = Axis.ClampedPixelOfTime(Axis.WaveLeft, Axis.WaveRight, 10, D.EdgeTime[0]);
    o.X2 = D.EdgeValid[1]
               ? Axis.ClampedPixelOfTime(Axis.WaveLeft, Axis.WaveRight, 10, D.EdgeTime[1])
               : o.X1;
    // The second edge may be the earlier one; everything below counts on X1 being the left end.
    if (o.X2 < o.X1)
        std::swap(o.X1, o.X2);
    const int32_t w = TextWidth;
    // With ends at 200 and 300 and a text 40 wide, 40 is less than 88, so the text fits inside.
    // With ends at 200 and 230 only 18 pixels remain, so it goes outside and the backdrop grows by
    // 40.
    const bool outside = !D.EdgeValid[1] || w >= (o.X2 - o.X1) - 12;
    const int32_t outsideWidth = outside ? w : 0;
    const int32_t top = Cell.top();
    o.TextRight = o.X1 - Axis.WaveLeft < w + 12;
    if (o.TextRight)
        o.Backdrop = RectLTRB(o.X1 - 12, top, o.X2 + 12 + outsideWidth, top + kGutter);
    else
        o.Backdrop = RectLTRB(o.X1 - 12 - outsideWidth, top, o.X2 + 12, top + kGutter);
    o.ArrowsInward = o.X2 - o.X1 <= 12;
    const int32_t textTop = top + 8 - TextHeight / 2;
    if (w < o.X2 - o.X1 - 12) {
        o.TextInside = true;
        o.DrawLine = true;
        const int32_t left = (o.X1 + o.X2 - w) / 2;
        o.TextRect = QRect(left, textTop, w, TextHeight);
    } else {
        o.DrawLine = !o.ArrowsInward;
        if (o.TextRight)
            o.TextRect = QRect(o.X2, textTop, w + 12, TextHeight);
        else
            o.TextRect = QRect(o.X1 - w - 12, textTop, w + 12, TextHeight);
    }
    return o;
}

void DrawInstantOverlay(TCanvas &Canvas, TInstantMeasureData &D, TWaveTimeAxis &Axis,
                        const QRect &Cell)
{
    const QString &text = D.Text;
    const TInstantOverlay o =
        LayoutInstantOverlay(D, Axis, Cell, Canvas.TextWidth(text), Canvas.TextHeight(text));
    if (!o.Visible)
        return;
    // These are the left and right ends after the layout's swap, so EdgeX[0] need not belong to
    // EdgeTime[0].
    D.EdgeX[0] = o.X1;
    if (D.EdgeValid[1])
        D.EdgeX[1] = o.X2;
    ShadeRectEdges(&Canvas, o.Backdrop.intersected(Cell), 40, 9);
    const TColor colour = GetThemeColor(tciSignalBG);
    Canvas.Pen.Color = colour;
    Canvas.Pen.Style = Qt::SolidLine;
    Canvas.Pen.Width = 1;
    Canvas.Brush.Color = colour;
    Canvas.Brush.Clear = false;
    Canvas.FontColor = colour;
    const int32_t y = Cell.top() + 8;
    if (o.DrawLine) {
        if (o.TextInside) {
            Canvas.MoveTo(o.X1, y);
            Canvas.LineTo(o.TextRect.left() - 2, y);
            Canvas.MoveTo(RectRight(o.TextRect) + 2, y);
            Canvas.LineTo(o.X2, y);
        } else {
            Canvas.MoveTo(o.X1, y);
            Canvas.LineTo(o.X2, y);
        }
    }
    for (const int32_t x : {o.X1, o.X2}) {
        Canvas.MoveTo(x, Cell.top() + 4);
        Canvas.LineTo(x, Cell.top() + 13);
    }
    // Arrow heads 3 pixels long and 6 high: outwards, or inwards when the ends are close.
    const int32_t d = o.ArrowsInward ? 3 : -3;
    // Outward, d is -3: the base lies at X1 + 3 and the tip on X1 points left. Inward, the base
    // lies at X1 - 3.
    Canvas.Polygon({QPoint(o.X1, y), QPoint(o.X1 - d, y - 3), QPoint(o.X1 - d, y + 3)});
    Canvas.Polygon({QPoint(o.X2, y), QPoint(o.X2 + d, y - 3), QPoint(o.X2 + d, y + 3)});
    Canvas.TextRect(o.TextRect, text, tfCenter | tfVCenter | tfSingleLine);
}

} // namespace kel
