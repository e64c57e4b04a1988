/*
 * Paints the enabled plot series of a signal into a row, and a value tag at a given time. Both
 * entry points rebuild the plot map, then derive their scales in the same way, so a tag lines up
 * with its trace. For a trace, a walk starts at the point that covers the left edge, is reduced to
 * a few vertices per pixel column and becomes one polyline, followed by the base line and the
 * marker. Drawing also stores the position of the zero line in the series record.
 */
#include "signals/signaltypes.h"

#include "core/canvas.h"
#include "core/radixformat.h"
#include "core/shading.h"
#include "core/themes.h"
#include "signals/plotpoints.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kel {

// Drawing of plot series and their value tags. Rectangles follow the platform convention
// (right and bottom exclusive).

TColor PlotTagColor = 0x0F1E1E;
TColor PlotTagFontColor = 0xF7F7FA;

namespace {

// Halves round to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int64_t roundToInt(double v)
{
    return int64_t(std::nearbyint(v));
}

// The vertical scale of a series in a row: values above the zero line y0, the band three
// pixels inside the row.
struct VerticalScale
{
    int bandTop = 0, bandBottom = 0;
    int y0 = 0;
    double perUnit = 0;

    // The full range of 2^bits values fills the band at gain 1. In a row from 0 to 106 the height
    // h is 100, so 8 bits give 100 / 256 = 0.39 pixels per unit, and y0 is 103. The vertical
    // offset is a percentage of h. A sign format raises y0 by half of h, to 53 here, to leave room
    // for negative values.
    VerticalScale(const QRect &Row, const TPlotSeriesRec &Rec)
    {
        const int bottom = RectBottom(Row);
        bandTop = Row.top() + 3;
        bandBottom = bottom - 3;
        const double h = bottom - Row.top() - 6;
        perUnit = h / std::ldexp(1.0, std::clamp(Rec.bits, 0, 62)) * Rec.gain;
        y0 = int(bandBottom - roundToInt(h * Rec.verticalOffset / 100.0));
        if (Rec.signFormat != 0)
            y0 -= int(roundToInt(h / 2));
    }
    int y(int64_t v) const
    {
        // A stored gain that is no finite number can make the offset no number.
        const double d = std::nearbyint(double(v) * perUnit);
        // The limits keep the result inside int, since converting a larger double would be
        // undefined. The tag relies on getting rows outside the band from here.
        return std::isnan(d) ? y0 : int(std::clamp<double>(y0 - d, -1e9, 1e9));
    }
    int clamped(int64_t v) const { return std::clamp(y(v), bandTop, bandBottom); }
};

// The horizontal scale of the visible range: column c of the row lies at x = left + offset + c.
struct HorizontalScale
{
    int left = 0, offset = 0, width = 1;
    int64_t start = 0;
    double perPixel = 1;

    HorizontalScale(const QRect &Row, int XOffset, int64_t Span, int64_t Start)
        : left(Row.left()), offset(XOffset), width(std::max(1, Row.width())), start(Start),
          perPixel(double(Span) / std::max(1, Row.width()))
    {}
    int column(int64_t t) const
    {
        // Rounding up makes a column own the times after the previous column's end up to its own.
        // With start 1000 and 10 ticks per pixel, 1001 to 1010 fall in column 1, whose columnTime
        // is 1010. Times before the start give zero or negative columns.
        return int(std::clamp(std::ceil((double(t) - double(start)) / perPixel), -1e9, 1e9));
    }
    int64_t columnTime(int c) const { return roundToInt(c * perPixel) + start; }
    int x(int c) const { return left + offset + c; }
};

// Cursor over the points of one series.
struct PointWalk
{
    TSignal &signal;
    TplotMap &map;
    int series;
    int index = 0;
    uint8_t slice = 0;
    int64_t time = 0, value = 0;

    // Has to run once after index and slice are placed from outside; next calls it itself.
    void read() { signal.GetPlotValue(index, slice, false, value, time, series); }
    bool next()
    {
        if (!map.NextPoint(index, slice))
            return false;
        read();
        return true;
    }
};

void addPoint(std::vector<QPoint> &Points, QPoint P)
{
    if (!Points.empty() && Points.back() == P)
        return;
    if (Points.size() == Points.capacity())
        Points.reserve(Points.capacity() + 1024);
    Points.push_back(P);
}

// The polyline of one series, column by column: each column holds its highest and lowest
// value, joined to the previous column by a step or, when interpolating, a slope.
std::vector<QPoint> seriesPolyline(PointWalk &W, const TPlotSeriesRec &Rec, const VerticalScale &V,
                                   const HorizontalScale &H, int Right)
{
    std::vector<QPoint> pts;
    pts.reserve(1024);
    const auto add = [&](int c, int64_t v) { addPoint(pts, QPoint(H.x(c), V.clamped(v))); };
    // While more is true, W stands on a point not yet drawn; E is the column drawn last.
    bool more = true, havePrev = false;
    int E = 0;
    int64_t prevLast = 0, prevLo = 0, prevHi = 0;
    while (more) {
        const int A = H.column(W.time);
        if (A >= H.width)
            break;
        const int64_t columnEnd = H.columnTime(A);
        int64_t lo = W.value, hi = W.value, firstValue = W.value, lastValue = W.value;
        // The step comes before the time test, so on exit W is on the first point of a later
        // column or more is false. Each outer pass consumes at least one point.
        while ((more = W.next()) && W.time <= columnEnd) {
            lo = std::min(lo, W.value);
            hi = std::max(hi, W.value);
            lastValue = W.value;
        }
        // The stroke of the previous column ended at its lowest value, so the line first returns
        // to the value that was last there. For values 5, 9, 7 the column is drawn 9 to 5, then
        // back to 7 before it runs right. Neighbouring columns are joined directly.
        if (havePrev && A - E > 1) {
            if (prevLo != prevHi)
                add(E, prevLast);
            if (!Rec.interpolate)
                add(A, prevLast);
            else if (firstValue != hi)
                add(A, firstValue);
        }
        add(A, hi);
        if (lo != hi)
            add(A, lo);
        havePrev = true;
        E = A;
        prevLast = lastValue;
        prevLo = lo;
        prevHi = hi;
    }
    // When the points run out inside the row, the line ends at the last of them instead.
    if (more && havePrev) {
        // Points are left after the right edge: run the line out to the edge.
        if (Rec.interpolate && !pts.empty()) {
            const QPoint a = pts.back();
            const QPoint b(H.x(H.column(W.time)), V.clamped(W.value));
            const int x = Right - 1;
            const int y = b.x() == a.x() ? b.y()
                                         : int(a.y() + roundToInt(double(b.y() - a.y()) *
                                                                  (x - a.x()) / (b.x() - a.x())));
            addPoint(pts, QPoint(x, y));
        } else {
            addPoint(pts, QPoint(Right - 1, V.clamped(prevLast)));
        }
    }
    // The walk begins at or before the start time, so the first vertex can lie left of the row. An
    // interpolated one slides along its slope: from (-10, 50) to (10, 70) with left 0, y becomes
    // 60. It is computed before setX, because the formula needs the old x.
    if (pts.size() > 1 && pts[0].x() < H.left) {
        QPoint &p = pts[0];
        const QPoint q = pts[1];
        if (Rec.interpolate && q.x() != p.x())
            p.setY(int(p.y() +
                       roundToInt(double(q.y() - p.y()) * (H.left - p.x()) / (q.x() - p.x()))));
        p.setX(H.left);
    }
    return pts;
}

void drawSeriesMarker(QPainter &Canvas, const QRect &Row, const VerticalScale &V, int Series,
                      QColor Color, bool Selected)
{
    // Shifted by 6 pixels per series so that markers on the same zero line stay apart; the clamp
    // keeps a marker in view when its zero line is outside the row.
    const int x = Row.left() + 8 + 6 * Series;
    const int y = std::clamp(V.y0, Row.top() + 6, RectBottom(Row) - 6);
    if (Selected) {
        Canvas.setPen(QPen(Color, 1));
        Canvas.setBrush(Color);
        Canvas.drawRoundedRect(QRect(x, y - 9, 8, 19), 2, 2);
    }
    const QPoint tri[] = {{x, y - 6}, {x + 6, y}, {x, y + 6}};
    Canvas.setPen(QPen(Color, 1));
    Canvas.setBrush(Selected ? ToQColor(GetThemeColor(0)) : Color);
    Canvas.drawPolygon(tri, 3);
}

} // namespace

void TSignal::DrawPlots(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params)
{
    BuildPlotMap();
    TplotMap *map = PlotMap();
    if (!map || Params.TimeSpan <= 0)
        return;
    const HorizontalScale h(Row, Params.XOffset, Params.TimeSpan, Params.StartTime);
    const int right = RectRight(Row);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    for (int s = 0; s < 4; ++s) {
        TPlotSeriesRec &rec = PlotSeries[size_t(s)];
        if (!rec.enabled)
            continue;
        const VerticalScale v(Row, rec);
        rec.basePosition = v.y0;
        const QColor color = ToQColor(rec.color);
        PointWalk walk{*this, *map, s};
        walk.index = GetIndexAtTime(1, true, Params.StartTime);
        // A series without points draws nothing, not even its base line and marker.
        if (!SeekPlotPoint(*map, PlotMapSeries(*this, s), walk.index, walk.slice))
            continue;
        walk.read();
        const std::vector<QPoint> pts = seriesPolyline(walk, rec, v, h, right);
        Canvas.setPen(QPen(color, 1, Qt::SolidLine));
        Canvas.setBrush(Qt::NoBrush);
        if (pts.size() > 1)
            Canvas.drawPolyline(pts.data(), int(pts.size()));
        else if (pts.size() == 1)
            Canvas.drawPoint(pts[0]);
        if (rec.showBaseLine && v.y0 >= v.bandTop && v.y0 <= v.bandBottom) {
            Canvas.setPen(QPen(color, 1, Qt::DotLine));
            Canvas.drawLine(Row.left(), v.y0, right - 1, v.y0);
        }
        drawSeriesMarker(Canvas, Row, v, s, color, s == Params.SelectedSeries);
    }
    Canvas.restore();
}

void TSignal::DrawPlotValueTag(const QRect &Row, QPainter &Canvas, bool Draw, int32_t Series,
                               int32_t Radix, int32_t XOffset, int64_t Time, int64_t TimeSpan,
                               int64_t StartTime)
{
    if (Series < 0 || Series > 3)
        return;
    BuildPlotMap();
    TPlotSeriesRec &rec = PlotSeries[size_t(Series)];
    int64_t value = 0;
    // The tag rules are on, so an interpolating series gets no tag after its last point.
    if (!PlotMap() || !rec.enabled || TimeSpan <= 0 ||
        !PlotSeriesValueAt(*this, Series, Time, true, value))
        return;
    QString text;
    Int64ToRadixText(Tcformattype(Radix), true, text, value);
    if (!Draw)
        return;
    const VerticalScale v(Row, rec);
    rec.basePosition = v.y0;
    const HorizontalScale h(Row, XOffset, TimeSpan, StartTime);
    const int x = h.x(h.column(Time));
    // Not clamped, to tell whether the value is above or below the band: an arrow at the edge
    // marks those, a small square a value whose label fits.
    const int y = v.y(value);
    const QColor color = ToQColor(rec.color);

    Canvas.save();
    TCanvas canvas(&Canvas);
    const int tw = canvas.TextWidth(text);
    const int labelH = canvas.TextHeight(text) + 4;
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(QPen(color, 1));
    Canvas.setBrush(color);
    if (y < v.bandTop) {
        const QPoint up[] = {{x, v.bandTop}, {x - 6, v.bandTop + 6}, {x + 6, v.bandTop + 6}};
        Canvas.drawPolygon(up, 3);
    } else if (y > v.bandBottom) {
        const QPoint down[] = {
            {x, v.bandBottom}, {x - 6, v.bandBottom - 6}, {x + 6, v.bandBottom - 6}};
        Canvas.drawPolygon(down, 3);
    } else if (y - labelH / 2 >= v.bandTop && y + labelH / 2 <= v.bandBottom) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(x - 3, y - 3, 6, 6);
    }

    int top = y - labelH / 2;
    top = std::max(top, v.bandTop);
    top = std::min(top, v.bandBottom - labelH);
    // The label stands left of the line, 20 pixels wider than its text, and switches sides at the
    // left edge. With x 50, a text width of 40 and the limit at 0, the left box would begin at
    // -20, so it spans 60 to 120 instead.
    int lx = x - tw - 30, rx = x - 10;
    if (lx < Row.left() + XOffset) {
        lx = x + 10;
        rx = x + tw + 30;
    }
    const QRect box = RectLTRB(lx, top, rx, top + labelH);
    canvas.Brush.Color = PlotTagColor;
    canvas.Brush.Clear = false;
    canvas.Pen.Color = PlotTagColor;
    canvas.Pen.Style = Qt::SolidLine;
    canvas.Rectangle(box);
    ShadeRectEdges(&canvas, box, 40, 10);

    Canvas.setPen(QPen(color, 1, Qt::DotLine));
    Canvas.drawLine(x, v.bandTop, x, v.bandBottom);

    canvas.FontColor = PlotTagFontColor;
    canvas.TextRect(box, text, tfCenter | tfVCenter | tfSingleLine);
    Canvas.restore();
}

} // namespace kel
