/*
 * Paints grid cells holding a glyph, a text or a channel state onto the caller's painter, and
 * turns navigation keys into window commands. CenterRect places the glyph, and focusFrame adds the
 * dotted outline that glyph and channel cells draw last, so it lies on top of their content.
 * Nothing is kept between calls.
 */
#include "windows/gridutil.h"

#include "core/canvas.h"
#include "core/themes.h"
#include "windows/GraphicBox.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace kel {

namespace {

void focusFrame(QPainter &Canvas, const QRect &R)
{
    Canvas.save();
    QPen pen(ToQColor(clSilver));
    pen.setStyle(Qt::DotLine);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    // An outline drawn with a thin pen reaches one pixel past the rectangle's width and height, so
    // both shrink by one to keep the frame inside R.
    Canvas.drawRect(R.adjusted(0, 0, -1, -1));
    Canvas.restore();
}

} // namespace

QRect CenterRect(const QRect &Source, int32_t Width, int32_t Height)
{
    // The halves truncate toward zero: 22 in a width of 25 gives offset 1 and leaves two pixels on
    // the right. A size larger than Source gives a negative offset and overhangs it.
    return QRect(Source.left() + (Source.width() - Width) / 2,
                 Source.top() + (Source.height() - Height) / 2, Width, Height);
}

void DrawCellGlyph(QPainter &Canvas, const QRect &Rect, const QImage &Graphic, bool Focused)
{
    const QRect r = CenterRect(Rect, 22, 22);
    Canvas.drawImage(r.topLeft(), Graphic);
    if (Focused)
        focusFrame(Canvas, r);
}

void DrawTextCell(QPainter &Canvas, const QRect &Rect, const QString &Text, bool KeepStyle)
{
    TCanvas c(&Canvas);
    if (!KeepStyle) {
        c.Pen.Color = clBlack;
        c.Pen.Width = 1;
        c.FontColor = GetThemeColor(tciFont);
        c.Brush.Color = GetThemeColor(tciSignalBG);
    } else {
        c.Font = Canvas.font();
        c.FontColor = FromQColor(Canvas.pen().color());
    }
    c.Rectangle(Rect);
    const QRect inner = Rect.adjusted(1, 1, -1, -1);
    Canvas.save();
    // The clip starts after the frame is drawn, so long text cannot paint over it.
    Canvas.setClipRect(inner);
    c.TextRect(Rect.adjusted(-1, -1, 1, 1).adjusted(2, 0, 0, 0), Text,
               tfLeft | tfVCenter | tfSingleLine);
    Canvas.restore();
}

void DrawChanSelCell(QPainter &Canvas, int32_t State, int32_t Index, int32_t FocusIndex,
                     const QRect &Rect, TColor BackColor, bool Focused, bool Separator)
{
    TCanvas c(&Canvas);
    c.Pen.Width = 1;
    c.Pen.Color = BackColor;
    c.Brush.Color = BackColor;
    c.Rectangle(Rect);
    QRect inner = Rect.adjusted(3, 3, -3, -3);
    const int32_t middle = Rect.top() + Rect.height() / 2;
    switch (State) {
    case 0:
    case 2:
        c.Pen.Color = State == 0 ? clGray : clSilver;
        c.MoveTo(inner.left() + 4, middle);
        c.LineTo(RectRight(inner) - 4, middle);
        break;
    case 1:
        inner.adjust(4, 4, -4, -4);
        c.Pen.Color = clSilver;
        c.Brush.Color = clSilver;
        c.Rectangle(inner.translated(1, 1));
        c.Pen.Color = ClNavy;
        c.Brush.Color = RGBColor(96, 144, 238);
        c.Rectangle(inner);
        break;
    case 3:
        inner.adjust(4, 4, -4, -4);
        c.Pen.Color = clGray;
        c.Brush.Color = clSilver;
        c.Rectangle(inner);
        break;
    default:
        break;
    }
    if (Separator) {
        c.Pen.Color = clSilver;
        c.MoveTo(Rect.left(), Rect.top() + 1);
        c.LineTo(Rect.left(), RectBottom(Rect) - 1);
    }
    if (Focused && Index == FocusIndex)
        focusFrame(Canvas, Rect.adjusted(1, 1, -1, -1));
}

int32_t KeyCommandOf(std::span<const TKeyCommand> Map, int Key, Qt::KeyboardModifiers Held)
{
    for (const TKeyCommand &k : Map) {
        if (k.Key != Key)
            continue;
        // A held modifier without its own command falls through: Ctrl+Shift on an entry that has
        // just a Shift command runs that one. The first entry with the key decides, so later
        // duplicates are not reached.
        if (Held.testFlag(Qt::ControlModifier) && k.Ctrl >= 0)
            return k.Ctrl;
        if (Held.testFlag(Qt::ShiftModifier) && k.Shift >= 0)
            return k.Shift;
        return k.Plain;
    }
    return -1;
}

} // namespace kel
