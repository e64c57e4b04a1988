#include "signals/sigtypebus.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "core/themes.h"
#include "signals/displaywalk.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace kel {

namespace {

// The two outlines of a bus row, with the crossings where its value changes.
struct TBusLines
{
    int Upper, Lower, Middle;
    QPolygon Top, Bottom;

    void LineTo(int X)
    {
        Top << QPoint(X, Upper);
        Bottom << QPoint(X, Lower);
    }
    void Cross(int X)
    {
        Top << QPoint(X - 2, Upper) << QPoint(X, Middle) << QPoint(X + 2, Upper);
        Bottom << QPoint(X - 2, Lower) << QPoint(X, Middle) << QPoint(X + 2, Lower);
    }
};

} // namespace

// The row of a bus: boxes between an upper and a lower line, each with its value written
// inside; values closer than two pixels become one cross-hatched block.
void TBusSig::DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params)
{
    const TLADataBuff *buffer = Buffer();
    if (!buffer || !buffer->Valid || DisplayIndex.empty() || DisplayIndex.back() >= buffer->Count) {
        DrawNoDataMessage(Row, Canvas);
        return;
    }
    if (ShowAsPlot) {
        DrawPlots(Row, Canvas, Params);
        return;
    }
    if (Params.TimeSpan <= 0)
        return;
    Canvas.save();
    TCanvas canvas(&Canvas);
    canvas.Font = Canvas.font();
    canvas.FontColor = GetThemeColor(1);
    const QPen pen = [&] {
        QPen p(ToQColor(Color));
        p.setWidth(1);
        p.setCapStyle(Qt::FlatCap);
        return p;
    }();

    const TRowScale scale(Row, Params);
    TBusLines lines;
    lines.Upper = Row.top() + 3;
    lines.Lower = RectBottom(Row) - 3;
    lines.Middle = lines.Upper + int(std::nearbyint((lines.Lower - lines.Upper) / 2.0));
    lines.Top.reserve(2 * scale.Width + 2);
    lines.Bottom.reserve(2 * scale.Width + 2);

    const auto valueText = [&](int X1, int X2, int64_t Sample) {
        const QRect r = RectLTRB(X1 + 2, lines.Upper, X2 - 2, lines.Lower);
        if (r.width() <= 0)
            return;
        QString text;
        SampleToText(Params.Radix, text, Sample);
        canvas.TextRect(r, text, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis);
    };
    const auto hatch = [&](int X1, int X2) {
        Canvas.setPen(pen);
        Canvas.setBrush(QBrush(ToQColor(Color), Qt::DiagCrossPattern));
        Canvas.drawRect(RectLTRB(X1, lines.Upper, X2 + 2, lines.Lower + 1).adjusted(0, 0, -1, -1));
        Canvas.setBrush(Qt::NoBrush);
    };
    const auto differs = [&](int64_t A, int64_t B) { return ((A ^ B) & BitMask) != 0; };

    TDisplayWalk walk(*this, *buffer, scale, scale.Start);
    int boxX = scale.X(walk.Time); // where the current box starts
    int64_t boxSample = walk.State;
    lines.LineTo(boxX);
    bool dense = false;
    int denseStart = 0, denseEnd = 0;
    int64_t denseEndTime = 0;
    // A dense stretch ends with a crossing where it ends, and a new box from there.
    const auto closeDense = [&](bool CrossAtEnd) {
        hatch(denseStart, denseEnd);
        dense = false;
        if (CrossAtEnd) {
            lines.Cross(denseEnd);
            boxX = denseEnd;
        }
    };
    for (;;) {
        const TDisplayWalk::TStep step = walk.Next();
        const int64_t t = walk.Time;
        if (step == TDisplayWalk::wsEnd || t > scale.End) {
            const int tx = t > scale.End ? scale.Right : scale.X(t);
            if (dense) {
                const bool inside = denseEndTime < scale.End && denseEndTime < buffer->LastTime;
                closeDense(inside);
                if (!inside) {
                    lines.LineTo(tx);
                    break;
                }
            }
            if (t <= scale.End && differs(walk.State, boxSample)) {
                lines.Cross(tx);
            } else {
                lines.LineTo(tx);
            }
            valueText(boxX, tx, boxSample);
            break;
        }
        if (t <= scale.Start) {
            // Before the visible range nothing is drawn; the box starts at the row's edge.
            boxX = scale.X(t);
            boxSample = walk.State;
            dense = false;
            continue;
        }
        const int tx = scale.X(t);
        if (step == TDisplayWalk::wsDense) {
            if (!dense) {
                dense = true;
                denseStart = boxX;
            }
            denseEnd = tx;
            denseEndTime = t;
            boxSample = walk.State;
            continue;
        }
        if (dense)
            closeDense(true);
        if (!differs(walk.State, boxSample))
            continue;
        lines.Cross(tx);
        valueText(boxX, tx, boxSample);
        boxX = tx;
        boxSample = walk.State;
    }
    Canvas.setPen(pen);
    Canvas.drawPolyline(lines.Top);
    Canvas.drawPolyline(lines.Bottom);
    Canvas.restore();
}

} // namespace kel
