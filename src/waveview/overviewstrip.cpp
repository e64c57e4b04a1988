/*
 * Maps a stretch of time covering both the capture and the view onto a strip of pixels, paints it,
 * and turns presses, drags and clicks back into centre times. SetRange comes first, since it sets
 * the Start and TicksPerPixel that the conversions in both directions share. Paint then records
 * where the view window and the marker ticks landed, and the mouse methods test against those
 * records, so they answer for the last painted picture.
 */
#include "waveview/overviewstrip.h"

#include "core/tcolor.h"
#include "core/themes.h"
#include "signals/marker.h"
#include "waveview/wavetimeaxis.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <cstdlib>

namespace kel {

void TOverviewStrip::SetRange(const TOverviewRange &R, int32_t W, int32_t H)
{
    Range = R;
    Width = W;
    Height = H;
    Start = std::min(ViewStart(), R.DataStart);
    const int64_t end = std::max(ViewEnd(), R.DataEnd);
    // The sum of magnitudes equals the distance from Start to end while Start <= 0 <= end: -100
    // and 900 give 1000.
    Length = std::llabs(Start) + std::llabs(end);
    // Dividing by W - 1 puts the end on the last pixel: a length of 1000 on 101 pixels gives 10
    // ticks per pixel. The fallback to 1 keeps PixelOf from dividing by zero.
    TicksPerPixel = W > 1 ? static_cast<long double>(Length) / (W - 1) : 1.0L;
    if (TicksPerPixel <= 0)
        TicksPerPixel = 1;
}

int64_t TOverviewStrip::ViewStart() const
{
    return ClampTime(Range.CenterTime - Range.Span / 2, ViewTimeLimit);
}

int64_t TOverviewStrip::ViewEnd() const
{
    return ClampTime(Range.CenterTime + Range.Span / 2, ViewTimeLimit);
}

int32_t TOverviewStrip::PixelOf(int64_t Time) const
{
    // Times off the strip are pinned to pixel 1 or Width - 1 rather than rejected, so a marker
    // outside the range still shows at the edge.
    const int64_t d = ClampTime(Time, TimeLimit) - Start;
    if (d < 0)
        return 1;
    if (d > Length)
        return Width - 1;
    return static_cast<int32_t>(RoundTime(d / TicksPerPixel));
}

int64_t TOverviewStrip::TimeAt(int32_t X) const
{
    return RoundTime(X * TicksPerPixel + Start);
}

void TOverviewStrip::Paint(QPainter &Canvas, const TMarkers *Markers, int32_t Active)
{
    if (Width <= 0 || Height <= 0)
        return;
    const QColor window = ToQColor(GetThemeColor(0)), text = ToQColor(GetThemeColor(1));
    if (GradientMode != 0 || GradientTall.isNull())
        Canvas.fillRect(QRect(0, 0, Width, Height), window);
    else
        Canvas.drawImage(QRect(0, 0, Width, Height), GradientTall);
    // Both corners are inclusive, so the band is non-empty only from 3 by 9 pixels up. The hit
    // areas are cleared before the early returns below, otherwise Press and TickAt would still
    // react to the previous picture.
    DataBand = QRect(QPoint(1, 4), QPoint(Width - 2, Height - 5));
    ViewWindow = QRect();
    for (TOverviewTick &t : Ticks)
        t.Present = false;
    if (DataBand.isEmpty())
        return;
    if (!Range.HasData) {
        const QString s = QStringLiteral("No Data to Display");
        const QFontMetrics fm = Canvas.fontMetrics();
        const int32_t top = static_cast<int32_t>(std::nearbyint(Height / 2.0 - fm.height() / 2.0));
        Canvas.setPen(text);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRoundedRect(
            QRect(QPoint(4, top - 1), QPoint(fm.horizontalAdvance(s) + 11, top + fm.height() - 1)),
            4, 4);
        Canvas.drawText(8, top + fm.ascent(), s);
        return;
    }
    if (Length == 0)
        return;
    DataBand.setLeft(PixelOf(Range.DataStart));
    // The right edge is inclusive, hence the - 1. Data that starts and ends on the same pixel
    // leaves the band empty, and its first frame is skipped.
    DataBand.setRight(PixelOf(Range.DataEnd) - 1);
    if (!DataBand.isEmpty()) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(ToQColor(GetThemeColor(2)));
        Canvas.drawRect(DataBand.adjusted(0, 0, -1, -1));
    }
    paintViewWindow(Canvas, PixelOf(ViewStart()), DataBand.top() + 1, PixelOf(ViewEnd()),
                    DataBand.bottom());
    // Drawn again after the view window, which may have covered the frame. A one pixel pen reaches
    // one pixel past the rectangle, so it is shrunk to stay inside the band.
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(ToQColor(GetThemeColor(10)), 1));
    Canvas.drawRect(DataBand.adjusted(0, 0, -1, -1));
    // The active marker is painted a second time to lie above the others. With Active at -1 the
    // extra call returns at the index check.
    for (int32_t i = 0; i < TMarkers::MarkerCount; ++i)
        paintMarker(Canvas, Markers, i, false, Active);
    paintMarker(Canvas, Markers, Active, true, Active);
}

void TOverviewStrip::paintViewWindow(QPainter &Canvas, int32_t X1, int32_t Top, int32_t X2,
                                     int32_t Bottom)
{
    Canvas.setBrush(ToQColor(GetThemeColor(3)));
    Canvas.setPen(ToQColor(GetThemeColor(1)));
    if (X2 - X1 > 24) {
        ViewWindow = QRect(QPoint(X1, Top), QPoint(X2 - 1, Bottom - 1));
        Canvas.drawRoundedRect(ViewWindow, 3, 3);
        for (int32_t i = 1; i <= 9; ++i) {
            // Nine lines cut the window into ten divisions: a window 100 pixels wide gets them at
            // X1 + 10, X1 + 20 and so on.
            const int32_t x = X1 + static_cast<int32_t>(RoundTime((X2 - X1) / 10.0L * i));
            Canvas.drawLine(x, Top, x, Bottom - 1);
        }
        return;
    }
    // Too narrow for a window: a pointer 24 pixels wide at its middle.
    const int32_t c = X1 + (X2 - X1) / 2, h = (Bottom - Top) / 2;
    // ViewWindow takes the pointer's extent, not the view's true width, so a tiny view can still
    // be grabbed. X1 = 100 and X2 = 110 give c = 105 and a grab area from 93 to 116.
    ViewWindow = QRect(QPoint(c - 12, Top), QPoint(c + 11, Bottom - 1));
    const QPolygon shape({QPoint(c - 12, Top), QPoint(c + 12, Top), QPoint(c + 12, Top + h),
                          QPoint(c, Bottom), QPoint(c - 12, Top + h)});
    Canvas.drawPolygon(shape);
}

void TOverviewStrip::paintMarker(QPainter &Canvas, const TMarkers *Markers, int32_t Index,
                                 bool Highlight, int32_t Active)
{
    if (Index < 0 || Index >= TMarkers::MarkerCount || !Markers)
        return;
    const TMarker *m = Markers->GetMarker(Index);
    if (!m)
        return;
    if (!m->enabled) {
        // A marker owns the two slots Index and Index + 7, which fit the 14 ticks only while
        // MarkerCount is at most 7.
        Ticks[size_t(Index)].Present = Ticks[size_t(Index + 7)].Present = false;
        return;
    }
    if (Highlight && Index == Active && m->shadow) {
        const int32_t a = PixelOf(m->time), b = PixelOf(m->otime);
        Canvas.fillRect(QRect(QPoint(std::min(a, b), DataBand.top() + 2),
                              QPoint(std::max(a, b), DataBand.bottom() - 2)),
                        QBrush(ToQColor(m->color), Qt::BDiagPattern));
        // The half that shadowactive selects is painted second, so it stays on top where the two
        // ticks overlap.
        const bool last = m->shadowactive;
        paintTick(Canvas, Index, last ? m->time : m->otime, !last, m->color, m->complementColor);
        paintTick(Canvas, Index, last ? m->otime : m->time, last, m->color, m->complementColor);
        return;
    }
    if (m->shadow)
        paintTick(Canvas, Index, m->otime, true, m->color, m->complementColor);
    else
        Ticks[size_t(Index + 7)].Present = false;
    paintTick(Canvas, Index, m->time, false, m->color, m->complementColor);
}

void TOverviewStrip::paintTick(QPainter &Canvas, int32_t Index, int64_t Time, bool Complement,
                               uint32_t Color, uint32_t Outline)
{
    const int32_t x = PixelOf(Time);
    // TickAt hits this nine pixel span, the same width as the triangle drawn below.
    Ticks[size_t(Complement ? Index + 7 : Index)] = {x - 4, x, x + 4, true};
    Canvas.setPen(ToQColor(Color));
    Canvas.drawLine(x, DataBand.top(), x, DataBand.bottom());
    const QPolygon tri({QPoint(x - 4, 0), QPoint(x, 4), QPoint(x + 4, 0)});
    Canvas.setBrush(ToQColor(Complement ? Outline : Color));
    Canvas.setPen(ToQColor(Complement ? Color : Outline));
    Canvas.drawPolygon(tri);
}

void TOverviewStrip::Press(int32_t X, int32_t Y)
{
    Dragging = false;
    PressPoint = QPoint(-1, -1);
    if (!ViewWindow.isEmpty() && ViewWindow.contains(X, Y)) {
        PressPoint = QPoint(X, Y);
        // Keeps the window from jumping to the pointer when a drag begins: grabbed at 190 with its
        // middle at 200, the offset is 10, and a move to 195 centres the view on pixel 205.
        GrabOffset = ViewWindow.center().x() - X;
    }
}

bool TOverviewStrip::Move(int32_t X, int64_t &Center)
{
    if (Start <= -ViewTimeLimit)
        return false;
    // Only a horizontal move starts a drag. Once started it lasts until the next Press, even if
    // the pointer returns to where it was pressed.
    if (PressPoint.x() >= 0 && X != PressPoint.x())
        Dragging = true;
    if (!Dragging)
        return false;
    Center = RoundTime((GrabOffset + X) * TicksPerPixel + Start);
    return true;
}

int32_t TOverviewStrip::TickAt(int32_t X) const
{
    int32_t best = -1, bestDist = 0;
    for (int32_t i = 0; i < TickCount; ++i) {
        const TOverviewTick &t = Ticks[size_t(i)];
        if (!t.Present || X < t.Left || X > t.Right)
            continue;
        const int32_t d = std::abs(X - t.Centre);
        if (d == 0)
            return i;
        // On equal distance the lower slot wins, so main halves go before complements. With
        // centres 100 and 106, X = 103 picks the lower slot and X = 104 the tick at 106.
        if (best < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

bool TOverviewStrip::Click(int32_t X, bool Ctrl, const TMarkers *Markers, int64_t &Center,
                           int32_t &Slot) const
{
    Slot = -1;
    if (!Range.HasData)
        return false;
    if (Ctrl)
        Slot = TickAt(X);
    // Slot 9 is the complement of marker 2, so its time is otime. Without a tick or a marker the
    // click falls back to the time under X and reports slot -1.
    const TMarker *m = Slot >= 0 && Markers ? Markers->GetMarker(Slot % 7) : nullptr;
    if (!m) {
        Slot = -1;
        Center = TimeAt(X);
        return true;
    }
    Center = Slot >= 7 ? m->otime : m->time;
    return true;
}

QString TOverviewStrip::Hint(int32_t X, int32_t Y) const
{
    QString s;
    if (!Range.HasData)
        s = QStringLiteral("(No Data to navigate)\r--------------------------------\r");
    s += QStringLiteral("Click:      Jump to point under Mouse in the Captured Data\r");
    if (!ViewWindow.isEmpty() && ViewWindow.contains(X, Y))
        s += QStringLiteral("Click-n-Drag:      Scroll through Data from current location\r");
    return s + QStringLiteral("CTRL+Click:      Jump to closest Marker under Mouse");
}

} // namespace kel
