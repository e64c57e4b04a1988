// Cells of the waveform view beside the waveforms: the row handles with the row-drag marks,
// the help buttons, the trigger buttons, and the quick measurement drawn over the rows.
#include "waveview/wavepaint.h"

#include "core/canvas.h"
#include "core/shading.h"
#include "core/tcolor.h"
#include "core/themebuttons.h"
#include "core/themes.h"
#include "core/timetexts.h"
#include "signals/marker.h"
#include "signals/sigman.h"
#include "signals/signallist.h"
#include "signals/signaltypes.h"
#include "waveview/wavedraw.h"
#include "waveview/waveviewmodel.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace kel {

namespace {

inline constexpr TColor DragRowFill = RGBColor(192, 192, 192);
inline constexpr TColor DragRowOutline = RGBColor(128, 128, 128);
inline constexpr TColor DropRowFill = RGBColor(192, 207, 233);

// These must equal the matching TWaveArea codes because they are compared with HotItem; if one
// differed, its button would not light up under the mouse.
enum : int32_t
{
    HotTriggerMode = 3,
    HotSimpleTrigger = 4,
    HotMouseHelp = 21,
    HotKeyboardHelp = 22,
    HotQuickSearch = 24,
};

// A small keyboard: a key board with two rows of keys and a space bar.
void drawKeyboardGlyph(QPainter &P, const QRect &R, const QColor &Ink)
{
    const QRect body(R.center().x() - 7, R.center().y() - 4, 14, 9);
    P.setPen(Ink);
    P.setBrush(Qt::NoBrush);
    P.drawRect(body);
    // The keys of a row lie at x offsets 2, 4, 7, 9 and 12, as k / 2 adds a pixel after every
    // second key. The rows are 2 and 4 pixels below the top, clear of the space bar at 6.
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k)
            P.fillRect(body.left() + 2 + k * 2 + (k > 0 ? k / 2 : 0), body.top() + 2 + row * 2, 1,
                       1, Ink);
    P.drawLine(body.left() + 4, body.bottom() - 2, body.right() - 4, body.bottom() - 2);
}

// A small mouse: a rounded body with its button split and cable.
void drawMouseGlyph(QPainter &P, const QRect &R, const QColor &Ink)
{
    const QRect body(R.center().x() - 4, R.center().y() - 5, 9, 12);
    P.setPen(Ink);
    P.setBrush(Qt::NoBrush);
    P.drawRoundedRect(body, 4, 4);
    P.drawLine(body.left(), body.top() + 4, body.right(), body.top() + 4);
    P.drawLine(body.center().x(), body.top(), body.center().x(), body.top() + 4);
    P.drawLine(body.center().x(), body.top(), body.center().x(), R.top() + 1);
}

// A small magnifying glass: a round lens with a short handle towards the lower right.
void drawMagnifierGlyph(QPainter &P, const QRect &R, const QColor &Ink)
{
    // Saved and restored so that antialiasing and the thick pens do not carry over to later
    // painting.
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Ink, 1.6));
    const QRectF lens(R.left() + 2.5, R.top() + 2.5, 7, 7);
    P.drawEllipse(lens);
    P.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(lens.right() - 0.5, lens.bottom() - 0.5),
               QPointF(R.right() - 1.5, R.bottom() - 1.5));
    P.restore();
}

// A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1 that
// keeps it inside R. With Filled false, Fill is ignored and the background shows through.
void roundedBox(TCanvas &Canvas, const QRect &R, TColor Fill, TColor Outline, bool Filled)
{
    QPainter &p = *Canvas.Painter();
    p.setPen(ToQColor(Outline));
    p.setBrush(Filled ? QBrush(ToQColor(Fill)) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(R.adjusted(0, 0, -1, -1), 4, 4);
}

} // namespace

// The boxes match those WaveAreaAt tests in the header of column 0, so both must change together.
// A hot button loses its fill and takes the marker text colour for outline and glyph.
void TWaveViewPainter::paintHelpButtons(TCanvas &Canvas, const QRect &Cell)
{
    const QRect upper(Cell.left() + 1, Cell.top() + 1, 20, 20);
    const QRect lower =
        RectLTRB(Cell.left() + 1, RectBottom(Cell) - 21, Cell.left() + 21, RectBottom(Cell) - 1);
    for (const auto &[rect, hotCode, keyboard] :
         {std::tuple{upper, int32_t(HotKeyboardHelp), true},
          std::tuple{lower, int32_t(HotMouseHelp), false}}) {
        const bool hot = m_model.HotItem == hotCode && m_model.HotItemRow == 0;
        const TColor ink = hot ? GetThemeColor(tciMarkerText) : GetThemeColor(tciTitleText);
        roundedBox(Canvas, rect, GetThemeColor(tciTitle),
                   hot ? GetThemeColor(tciMarkerText) : GetThemeColor(tciTitle), !hot);
        if (keyboard)
            drawKeyboardGlyph(*Canvas.Painter(), rect, ToQColor(ink));
        else
            drawMouseGlyph(*Canvas.Painter(), rect, ToQColor(ink));
    }
}

// Row counts signals from 0, while HotItemRow counts grid rows with the header as 0, hence Row +
// 1. The unfilled hot frame reaches one pixel beyond the spot on each side.
void TWaveViewPainter::paintQuickSearchSpot(int32_t Row, TCanvas &Canvas, const QRect &Spot)
{
    const bool hot = m_model.HotItem == HotQuickSearch && m_model.HotItemRow == Row + 1;
    if (hot)
        roundedBox(Canvas, Spot.adjusted(-1, -1, 1, 1), GetThemeColor(tciFrame),
                   GetThemeColor(tciMarkerText), false);
    drawMagnifierGlyph(*Canvas.Painter(), Spot,
                       ToQColor(GetThemeColor(hot ? tciMarkerText : tciFrameText)));
}

// The glyph comes after the shading and so stays unshaded. Without a TSigMan the glyph for
// TRIGMODE_ALWAYS is drawn.
void TWaveViewPainter::paintTriggerModeButton(TCanvas &Canvas, const QRect &Cell)
{
    const TSigMan *man = m_model.SigMan();
    const QRect button(Cell.left(), RectBottom(Cell) - 22, 20, 20);
    const bool hot = m_model.HotItem == HotTriggerMode && m_model.HotItemRow == 0;
    DrawSmallButtonFace(&Canvas, button, true, hot, false);
    ShadeSmallButton(&Canvas, button, true, hot, false);
    DrawTrigModeGlyph(&Canvas, button, man ? int32_t(man->TriggerMode) : int32_t(TRIGMODE_ALWAYS));
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    WaveLine(Canvas, Cell.left(), RectBottom(Cell) - 1, RectRight(Cell), RectBottom(Cell) - 1);
}

void TWaveViewPainter::paintTriggerCell(int32_t Row, TCanvas &Canvas, const QRect &Cell)
{
    TSignal *s = m_model.Signals()->GetSignal(Row);
    if (!s)
        return;
    Canvas.Brush.Color = s->BgColor;
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    Canvas.Rectangle(Cell);
    const TSigMan *man = m_model.SigMan();
    // Outside simple trigger mode the cell keeps just its background and frame.
    if (!man || man->TriggerMode != TRIGMODE_SIMPLE)
        return;
    const QRect button(Cell.left() + 2, Cell.top() + 1, 18, 18);
    const bool hot = m_model.HotItem == HotSimpleTrigger && m_model.HotItemRow == Row + 1;
    uint8_t condition = 0;
    if (s->GetSigType() == 0)
        condition = man->GetSimpleTriggerState(s->BitMask);
    else
        man->GetSimpleTriggerMaskState(condition, s->MaskLowBit, s->MaskHighBit, s->BitMask);
    const int32_t status = s->StatusCode();
    // In these two states the symbol goes on top of the shading and the face is drawn as enabled.
    // In the others the shading comes last and covers the symbol too, with Enabled deciding the
    // look.
    if (status == SIGSTAT_READY || status == SIGSTAT_NOCAPTURE) {
        DrawSmallButtonFace(&Canvas, button, true, hot, false);
        ShadeSmallButton(&Canvas, button, true, hot, false);
        DrawTrigConditionSymbol(&Canvas, button, condition);
    } else {
        DrawSmallButtonFace(&Canvas, button, s->Enabled, hot, false);
        DrawTrigConditionSymbol(&Canvas, button, condition);
        ShadeSmallButton(&Canvas, button, s->Enabled, hot, false);
    }
}

// GridRow counts the header, so the row's signal has index GridRow - 1. The drag marks are painted
// before the signal is looked up; a child row can show them but gets no grip lines.
void TWaveViewPainter::paintHandleCell(int32_t GridRow, TCanvas &Canvas, const QRect &Cell)
{
    Canvas.Brush.Color = GetThemeColor(tciWindow);
    Canvas.FillRect(Cell);
    const int32_t from = m_model.RowDragFrom, to = m_model.RowDragTo;
    if (m_model.RowDragActive) {
        if (GridRow == from) {
            Canvas.Brush.Color = DragRowFill;
            Canvas.Pen.Color = DragRowOutline;
            Canvas.Rectangle(Cell);
        }
        // Tested after the source row, so a row that is both ends up with the drop look. The
        // triangle sits at the top for an upward move and at the bottom for a downward one, on the
        // side where paintDropLines puts its line.
        if (GridRow == to) {
            Canvas.Brush.Color = DropRowFill;
            Canvas.Pen.Color = clBlue;
            const int32_t l = Cell.left(), t = Cell.top(), b = RectBottom(Cell);
            if (to == from)
                Canvas.Rectangle(Cell);
            else if (to < from)
                Canvas.Polygon({QPoint(l, t), QPoint(l + 6, t), QPoint(l, t + 6)});
            else
                Canvas.Polygon({QPoint(l, b - 8), QPoint(l, b - 2), QPoint(l + 6, b - 2)});
        }
    }
    TSignal *s = m_model.Signals()->GetSignal(GridRow - 1);
    if (!s || s->IsChildRow)
        return;
    // The drag handle: three short grip lines centred in the cell.
    Canvas.Pen.Color = GetThemeColor(tciGrid);
    const int32_t cx = Cell.left() + Cell.width() / 2;
    const int32_t cy = Cell.top() + Cell.height() / 2;
    for (int32_t d = -3; d <= 3; d += 3)
        WaveLine(Canvas, cx - 5, cy + d, cx + 6, cy + d);
}

// A drag from row 5 to row 2 draws the line along the top of row 2, one from 2 to 5 along the
// bottom of row 5. When target and source are the same row, both conditions hold and it gets both
// lines.
void TWaveViewPainter::paintDropLines(int32_t GridRow, TCanvas &Canvas, const QRect &Cell)
{
    if (!m_model.RowDragActive || GridRow != m_model.RowDragTo)
        return;
    Canvas.Pen.Color = clBlue;
    const int32_t from = m_model.RowDragFrom, to = m_model.RowDragTo;
    if (to <= from)
        WaveLine(Canvas, Cell.left(), Cell.top() + 1, RectRight(Cell), Cell.top() + 1);
    if (to >= from)
        WaveLine(Canvas, Cell.left(), RectBottom(Cell) - 2, RectRight(Cell), RectBottom(Cell) - 2);
}

// What is drawn depends on the row: signal rows get the dotted verticals, the first picked row the
// arrow of its own end, and the last one both arrows, the connecting line and the time. Marker 0
// supplies the colours, so without it nothing appears.
void TWaveViewPainter::paintQuickMeasure(int32_t GridRow, TCanvas &Canvas, const QRect &Cell)
{
    TQuickMeasureData &q = m_model.Quick;
    const TMarker *trigger = m_model.Markers ? m_model.Markers->GetMarker(0) : nullptr;
    if (!q.Shown || !trigger)
        return;
    TWaveTimeAxis &axis = m_model.Axis;
    // The pixel ends are written back to the model at each call, so they follow the current axis.
    // They can lie outside the wave area and are tested or clamped below.
    q.X1 = axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 10, q.Snapped1);
    q.X2 = axis.ClampedPixelOfTime(axis.WaveLeft, axis.WaveRight, 10, q.Snapped2);
    const bool header = GridRow == 0;
    QPainter &p = *Canvas.Painter();
    if (!header) {
        QPen dotted(ToQColor(trigger->color));
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        for (const int32_t x : {q.X1, q.X2})
            if (x >= axis.WaveLeft && x < axis.WaveRight)
                p.drawLine(x, Cell.top(), x, RectBottom(Cell) - 1);
    }
    const int32_t firstRow = std::min(q.Row1, q.Row2), lastRow = std::max(q.Row1, q.Row2);
    if (GridRow != firstRow && GridRow != lastRow)
        return;
    const bool last = GridRow == lastRow;
    // The ends in order, each with the row it was picked in.
    auto ends = std::array{std::pair{q.X1, q.Row1}, std::pair{q.X2, q.Row2}};
    // The ends may have been picked right to left; swapping whole pairs keeps each with its row
    // for the arrow test below.
    if (ends[1].first < ends[0].first)
        std::swap(ends[0], ends[1]);
    const int32_t y = header ? Cell.top() + Cell.height() * 2 / 3 : Cell.top() + 8;
    int32_t x1 = std::clamp(ends[0].first, axis.WaveLeft, axis.WaveRight - 1);
    int32_t x2 = std::clamp(ends[1].first, axis.WaveLeft, axis.WaveRight - 1);
    if (last && !header)
        DimRect(&Canvas, RectLTRB(x1, Cell.top(), x2, RectBottom(Cell)), 70);
    Canvas.Brush.Color = trigger->color;
    Canvas.Pen.Color = trigger->complementColor;
    for (int e = 0; e < 2; ++e) {
        const int32_t x = e == 0 ? x1 : x2;
        const bool inside =
            ends[size_t(e)].first >= axis.WaveLeft && ends[size_t(e)].first < axis.WaveRight;
        // An end outside the view gets no arrow, because its clamped x would point at the wrong
        // time.
        if (!inside || !(last || ends[size_t(e)].second == GridRow))
            continue;
        // The arrows point outwards: the left tip is at x - 5, the right one at x + 5.
        const int32_t dir = e == 0 ? -1 : 1;
        Canvas.Polygon({QPoint(x + 5 * dir, y), QPoint(x, y - 5), QPoint(x, y + 5)});
    }
    if (!last)
        return;
    QString text;
    // Larger minus smaller, so the time is not negative whichever end was picked first.
    const int64_t d = q.Snapped2 > q.Snapped1 ? q.Snapped2 - q.Snapped1 : q.Snapped1 - q.Snapped2;
    FormatTimeValue(false, text, d);
    Canvas.Font = MakeFont(QStringLiteral("Arial"), 8);
    const int32_t w = Canvas.TextWidth(text);
    const int32_t top = header ? y - 8 : Cell.top() + 1;
    QRect box;
    // The label goes between the ends if it fits with more than 20 pixels to spare, else to the
    // right, else to the left. With x1 = 100, x2 = 200 and w = 40 the test is 40 < 80, and the box
    // runs from 126 to 174, 4 pixels wider than the text on each side.
    if (w < (x2 - x1) - 20)
        box = RectLTRB((x1 + x2 - w) / 2 - 4, top, (x1 + x2 + w) / 2 + 4, top + 15);
    else if (x2 < RectRight(Cell) - w - 20)
        box = RectLTRB(x2 + 16, top, x2 + 24 + w, top + 15);
    else
        box = RectLTRB(x1 - 24 - w, top, x1 - 16, top + 15);
    QPen dotted(ToQColor(trigger->color));
    dotted.setStyle(Qt::DotLine);
    p.setPen(dotted);
    // Drawn before the box, whose fill then hides the part of the line behind the text.
    p.drawLine(x1, y, x2, y);
    roundedBox(Canvas, box, trigger->color, trigger->color, true);
    // Set just for the text and put back to false below, since later drawing shares this canvas
    // and its brush.
    Canvas.Brush.Clear = true;
    Canvas.FontColor = trigger->complementColor;
    Canvas.TextRect(box, text, tfCenter | tfVCenter | tfSingleLine);
    Canvas.Brush.Clear = false;
}

} // namespace kel
