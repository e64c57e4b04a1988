#include "signals/sigtypebool.h"

#include "core/LAData.h"
#include "core/canvas.h"
#include "signals/displaywalk.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace kel {

// The row of a Boolean signal: a line between the high level (3 pixels below the top) and
// the low level (3 pixels above the bottom); transitions closer than two pixels become one
// block filled in the signal's colour.
void TBoolSig::DrawWave(const QRect &Row, QPainter &Canvas, const TWaveDrawParams &Params)
{
    const TLADataBuff *buffer = Buffer();
    if (!buffer || !buffer->Valid || DisplayIndex.empty() || DisplayIndex.back() >= buffer->Count) {
        DrawNoDataMessage(Row, Canvas);
        return;
    }
    if (Params.TimeSpan <= 0)
        return;
    Canvas.save();
    TCanvas canvas(&Canvas);
    canvas.Pen.Color = Color;
    canvas.Brush.Color = Color;

    const TRowScale scale(Row, Params);
    const int high = Row.top() + 3;
    const int low = RectBottom(Row) - 3;
    const int64_t invert = Inverted ? BitMask : 0;
    const auto levelOf = [&](int64_t State) { return ((State ^ invert) & BitMask) ? high : low; };

    TDisplayWalk walk(*this, *buffer, scale, std::max(scale.Start, buffer->FirstTime));
    QPolygon points;
    points.reserve(2 * scale.Width + 2);
    int level = levelOf(walk.State);
    int x = scale.X(walk.Time);
    points << QPoint(x, level);

    bool dense = false;
    int denseStart = 0;
    const auto closeDense = [&] {
        canvas.Rectangle(RectLTRB(denseStart, high, x + 1, low + 1));
        points << QPoint(x, level);
        dense = false;
    };
    for (;;) {
        const TDisplayWalk::TStep step = walk.Next();
        if (step == TDisplayWalk::wsEnd || walk.Time > scale.End) {
            if (dense)
                closeDense();
            points << QPoint(walk.Time > scale.End ? scale.Right : scale.X(walk.Time), level);
            break;
        }
        const int newLevel = levelOf(walk.State);
        const int tx = scale.X(walk.Time);
        if (walk.Time <= scale.Start) {
            // Before the visible range: the line starts afresh at the level in force.
            points.clear();
            points << QPoint(tx, newLevel);
            dense = false;
        } else if (step == TDisplayWalk::wsDense) {
            // The stretch starts where the last transition before it was drawn: a skip
            // through the index may land well beyond.
            if (!dense) {
                dense = true;
                denseStart = x;
            }
        } else {
            if (dense)
                closeDense();
            points << QPoint(tx, level) << QPoint(tx, newLevel);
        }
        x = tx;
        level = newLevel;
    }
    QPen pen(ToQColor(Color));
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    Canvas.setPen(pen);
    // A single point is a signal that ends before or starts after the view.
    if (std::any_of(points.begin(), points.end(), [&](const QPoint &p) { return p != points[0]; }))
        Canvas.drawPolyline(points);
    Canvas.restore();
}

} // namespace kel
