/*
 * Draws two strips in which channel 0 of the strip is the rightmost column and bit i of a mask
 * belongs to column i. The first is a display of numbers, probe colours and level arrows; the
 * second lets mouse and keyboard move a focus cell. Both measure the font in Layout, which sets
 * their size, and draw from those results in Paint. After a change of the channel count Relayout
 * has to run, because Paint lays out by itself only while no layout is marked as done.
 */
#include "windows/GraphicBox.h"

#include "acquisition/hwif.h"
#include "core/canvas.h"
#include "windows/gridutil.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace kel {

// The number of entries is repeated as the modulus in paintNumberBand. Both must change together,
// or the index can run past the end.
const std::array<TColor, 9> ProbeColors = {
    RGBColor(128, 64, 64), RGBColor(255, 0, 0),     RGBColor(255, 128, 0),
    RGBColor(255, 255, 0), RGBColor(0, 255, 0),     RGBColor(0, 255, 255),
    RGBColor(128, 0, 128), RGBColor(128, 128, 128), RGBColor(255, 255, 255),
};

namespace {

QFont stripFont()
{
    return MakeFont(QStringLiteral("Arial"), 9);
}

void line(QPainter &P, int X1, int Y1, int X2, int Y2)
{
    P.drawLine(X1, Y1, X2, Y2);
}

// The platform frame: the outline drawn inside the rectangle.
void frame(QPainter &P, const QRect &R, TColor Color)
{
    P.setPen(ToQColor(Color));
    P.setBrush(Qt::NoBrush);
    // Qt draws an outline one pixel wider and higher than the rectangle it is given, hence the
    // shrinking by one.
    P.drawRect(R.adjusted(0, 0, -1, -1));
}

// A button-text line along the right and bottom inside edges.
void innerEdge(QPainter &P, const QRect &R)
{
    P.setPen(ToQColor(ClBtnText));
    line(P, RectRight(R) - 2, R.top() + 1, RectRight(R) - 2, RectBottom(R) - 1);
    line(P, RectRight(R) - 2, RectBottom(R) - 1, R.left() + 1, RectBottom(R) - 1);
}

} // namespace

// Rounding the distance from the right edge, not each width, keeps errors from adding up, and the
// last column ends at 0. With Right 129 and Count 8 a column is 16.125 wide: column 3 starts at
// 129 - 64 = 65 and column 4 at 129 - 81 = 48, so column 4 is 17 pixels wide and the others 16.
// Count must not be zero.
int32_t ChannelColumnLeft(int32_t Right, int32_t Count, int32_t I)
{
    return Right - static_cast<int32_t>(std::nearbyint(double(Right) / Count * (I + 1)));
}

// ---------------------------------------------------------------------------------------
// TChanInfoGrid

TChanInfoGrid::TChanInfoGrid(QWidget *Parent) : TOurPaintBox(Parent)
{
    setFont(stripFont());
}

void TChanInfoGrid::SetLevelMask(int64_t Mask)
{
    // After the shift bit 0 is the first displayed channel: with FirstChannel 8, mask 0x300
    // becomes 0x3 and lights columns 0 and 1. The unsigned shift brings in zeros when bit 63 is
    // set, and the clamp keeps the distance valid. FirstChannel must be set before the mask, since
    // a later change does not shift it again.
    LevelMask = int64_t(uint64_t(Mask) >> std::clamp(FirstChannel, 0, 63));
    update();
}

void TChanInfoGrid::SetMarkMask(int64_t Mask)
{
    MarkMask = int64_t(uint64_t(Mask) >> std::clamp(FirstChannel, 0, 63));
    update();
}

void TChanInfoGrid::SetShadeMask(int64_t Mask)
{
    // Not shifted by FirstChannel, unlike the other two masks: bit i shades displayed column i.
    ShadeMask = Mask;
    update();
}

void TChanInfoGrid::Relayout()
{
    // Dropped first, because Layout returns early without channels and Paint must then draw
    // nothing instead of using old bands.
    FLaidOut = false;
    Layout();
    update();
}

void TChanInfoGrid::Layout()
{
    if (ChannelCount < 1)
        return;
    setFont(stripFont());
    const QFontMetrics fm(font());
    ColWidth = useFixedColwidth ? FixedColwidth : fm.horizontalAdvance(QStringLiteral("XX")) + 4;
    const int32_t textHeight = fm.height();
    resize(ColWidth * ChannelCount + 1, textHeight * 3);
    // With a text height of 15 the strip is 45 high and full is 44. The colour band gets 44 / 5 =
    // 8, the number band 22 - 4 = 18, and the level band the 18 rows from 26 on. UpperAnchor is
    // then 26 + 6 = 32.
    const int32_t full = height() - 1;
    const int32_t colorHeight = full / 5;
    const int32_t n = full / 2 - (full / 5) / 2;
    StripRect = QRect(0, 0, width(), full);
    NumberBand = QRect(0, 0, width(), n);
    ColorBand = QRect(0, n, width(), colorHeight);
    LevelBand = RectLTRB(0, n + colorHeight, width(), full);
    NumberTop = n / 2 - textHeight / 2 - 1;
    UpperAnchor = LevelBand.top() + n / 3;
    LowerAnchor = RectBottom(LevelBand) - n / 3;
    FLaidOut = true;
}

void TChanInfoGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Paint(p);
}

void TChanInfoGrid::Paint(QPainter &Canvas)
{
    Canvas.setFont(font());
    if (!FLaidOut)
        Layout();
    if (!FLaidOut)
        return;
    paintNumberBand(Canvas);
    paintLevelBand(Canvas);
    Canvas.setPen(ToQColor(ClBtnText));
    line(Canvas, width() - 2, 1, width() - 2, height() - 1);
    line(Canvas, width() - 2, height() - 1, 1, height() - 1);
    // Runs last, so what the hook draws lies on top of the bands.
    if (OnPaint)
        OnPaint(Canvas);
}

void TChanInfoGrid::paintNumberBand(QPainter &Canvas)
{
    if (!FLaidOut)
        Layout();
    if (!FLaidOut)
        return;
    const QFontMetrics fm(Canvas.font());
    // Carries the left edge of one column over as the right edge of the next, so rounded widths
    // leave neither gaps nor overlaps.
    int32_t right = RectRight(NumberBand);
    for (int32_t i = 0; i < ChannelCount; ++i) {
        const int32_t left = ChannelColumnLeft(RectRight(NumberBand), ChannelCount, i);
        const QRect cell = RectLTRB(left, NumberBand.top(), right, RectBottom(NumberBand));
        // Shifting a 64-bit value by 64 or more is undefined, so columns from 64 on count as
        // unshaded.
        const bool shaded = i < 64 && ((uint64_t(ShadeMask) >> i) & 1);
        Canvas.fillRect(cell, ToQColor(shaded ? ClBtnFace : RGBColor(223, 221, 179)));
        // With FirstChannel 8 column 0 is labelled 9, or 8 when numbering starts from zero.
        const QString label = QString::number(i + FirstChannel + (ChannelNumbersFromZero ? 0 : 1));
        Canvas.setPen(ToQColor(ClBtnText));
        const int32_t x = right - ColWidth / 2 - fm.horizontalAdvance(label) / 2;
        Canvas.drawText(x, NumberBand.top() + 1 + NumberTop + fm.ascent(), label);
        Canvas.setPen(ToQColor(ClBtnShadow));
        line(Canvas, left, NumberBand.top(), left, RectBottom(NumberBand) - 1);
        right = left;
    }
    // Drawn after the cells, whose fills would otherwise cover the outline.
    frame(Canvas, NumberBand, ClBtnShadow);
    innerEdge(Canvas, NumberBand);
    right = RectRight(ColorBand);
    for (int32_t i = 0; i < ChannelCount; ++i) {
        const int32_t left = ChannelColumnLeft(RectRight(ColorBand), ChannelCount, i);
        Canvas.fillRect(RectLTRB(left, ColorBand.top(), right, RectBottom(ColorBand)),
                        ToQColor(ProbeColors[size_t(i % 9)]));
        Canvas.setPen(ToQColor(ClBtnText));
        line(Canvas, left, ColorBand.top(), left, RectBottom(ColorBand) - 1);
        right = left;
    }
    frame(Canvas, ColorBand, ClBtnText);
}

void TChanInfoGrid::paintLevelBand(QPainter &Canvas)
{
    Canvas.setPen(ToQColor(ClBtnShadow));
    Canvas.setBrush(ToQColor(ClCream));
    Canvas.drawRect(LevelBand.adjusted(0, 0, -1, -1));
    // Unsigned copies shifted once per column, so bit 0 is the current channel. Past column 63
    // they hold only zeros, which gives a low arrow and no mark.
    uint64_t level = uint64_t(LevelMask), mark = uint64_t(MarkMask);
    int32_t right = RectRight(LevelBand);
    for (int32_t i = 0; i < ChannelCount; ++i, level >>= 1, mark >>= 1) {
        const int32_t left = ChannelColumnLeft(RectRight(LevelBand), ChannelCount, i);
        const int32_t x = left + (right - left) / 2;
        const int32_t e = (LowerAnchor - UpperAnchor) / 2;
        Canvas.setPen(ToQColor(RGBColor(4, 54, 104)));
        Canvas.setBrush(ToQColor(ClBtnShadow));
        const int32_t up = UpperAnchor, low = LowerAnchor;
        // A set bit gives an arrow pointing up around UpperAnchor, a clear bit one pointing down
        // around LowerAnchor. Each reaches e pixels from its anchor, and the silver line beside it
        // forms a light edge.
        if (level & 1) {
            Canvas.drawPolygon(
                QPolygon({QPoint(x - e, up + e), QPoint(x - e, up), QPoint(x, up - e),
                          QPoint(x + e, up), QPoint(x + e, up + e)}));
            Canvas.setPen(ToQColor(clSilver));
            Canvas.drawPolyline(QPolygon({QPoint(x + e + 1, up), QPoint(x + e + 1, up + e + 1),
                                          QPoint(x - e + 1, up + e + 1)}));
        } else {
            Canvas.drawPolygon(
                QPolygon({QPoint(x - e, low - e), QPoint(x - e, low), QPoint(x, low + e),
                          QPoint(x + e, low), QPoint(x + e, low - e)}));
            Canvas.setPen(ToQColor(clSilver));
            Canvas.drawPolyline(QPolygon(
                {QPoint(x + 1, low + e), QPoint(x + e + 1, low), QPoint(x + e + 1, low - e)}));
        }
        if (mark & 1) {
            Canvas.setPen(ToQColor(ClNavy));
            Canvas.drawText(x + 3, LevelBand.top() - 1 + QFontMetrics(Canvas.font()).ascent(),
                            QStringLiteral("v"));
        }
        Canvas.setPen(ToQColor(ClBtnShadow));
        line(Canvas, left, LevelBand.top(), left, RectBottom(LevelBand) - 1);
        right = left;
    }
    frame(Canvas, StripRect, ClBtnShadow);
    innerEdge(Canvas, StripRect);
}

// ---------------------------------------------------------------------------------------
// TChanSelGrid

TChanSelGrid::TChanSelGrid(QWidget *Parent) : TOurPaintBox(Parent)
{
    setFont(stripFont());
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt reports moves only while a button is down, and the focus cell could not
    // follow a hovering pointer.
    setMouseTracking(true);
    OnNavigateKeyDown = [this](QWidget *, int &Key, Qt::KeyboardModifiers) {
        NavigateKeyDown(Key);
    };
}

void TChanSelGrid::SetChannels(bool ReadOnlyFlag, int64_t Available, int64_t Selected)
{
    ReadOnly = ReadOnlyFlag;
    AvailableMask = Available;
    SelectedMask = Selected;
    // A disabled widget gets no mouse or keyboard input from Qt, which is what keeps a read-only
    // strip from changing its focus cell.
    setEnabled(!ReadOnly);
    update();
}

void TChanSelGrid::Relayout()
{
    FLaidOut = false;
    Layout();
    update();
}

void TChanSelGrid::Layout()
{
    if (ChannelCount <= 0)
        return;
    setFont(stripFont());
    const QFontMetrics fm(font());
    CellWidth = fm.horizontalAdvance(QStringLiteral("XX")) + 4;
    resize(CellWidth * ChannelCount, fm.height() + 4);
    FLaidOut = true;
}

// Counts from the right edge. With 8 cells of 20 pixels, X 150 gives 10 / 20 = cell 0 and X 5
// gives 155 / 20 = cell 7; X -30 gives 9, which is clamped to 7. The result is -1 before a layout
// or without channels.
int32_t TChanSelGrid::CellAt(int32_t X) const
{
    if (CellWidth <= 0 || ChannelCount <= 0)
        return -1;
    const int32_t cell = static_cast<int32_t>(std::trunc(double(width() - X) / CellWidth));
    return std::clamp(cell, 0, ChannelCount - 1);
}

void TChanSelGrid::NavigateKeyDown(int &Key)
{
    // No cell has the focus until the mouse has set one, so there is nothing to move from.
    if (FocusCell == -1)
        return;
    const int32_t before = FocusCell;
    switch (Key) {
    case Qt::Key_Home:
        // Cells are numbered from the right, so Home, the left end on screen, is the highest
        // index, and Right counts down.
        FocusCell = ChannelCount - 1;
        break;
    case Qt::Key_End:
        FocusCell = 0;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (FocusCell > 0)
            --FocusCell;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (FocusCell < ChannelCount - 1)
            ++FocusCell;
        break;
    default:
        return;
    }
    // At an end of the strip the key stays unchanged, so the caller can tell that it was not used.
    if (FocusCell == before)
        return;
    ClickedCell = FocusCell;
    update();
    Key = 0;
}

void TChanSelGrid::mousePressEvent(QMouseEvent *Event)
{
    // Set before the base class handles the event, so anything it triggers already sees the new
    // cell.
    ClickedCell = FocusCell = CellAt(Event->position().toPoint().x());
    update();
    TOurPaintBox::mousePressEvent(Event);
}

void TChanSelGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    ClickedCell = FocusCell = CellAt(Event->position().toPoint().x());
    update();
    TOurPaintBox::mouseReleaseEvent(Event);
}

void TChanSelGrid::mouseMoveEvent(QMouseEvent *Event)
{
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus();
    // Moving changes only FocusCell; ClickedCell keeps the cell of the last press, release or key.
    FocusCell = CellAt(Event->position().toPoint().x());
    update();
    TOurPaintBox::mouseMoveEvent(Event);
}

void TChanSelGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Paint(p);
}

void TChanSelGrid::PaintCell(QPainter &Canvas, int32_t State, int32_t Index, int32_t FocusIndex,
                             const QRect &Rect, TColor BackColor, bool Focused, bool Separator)
{
    DrawChanSelCell(Canvas, State, Index, FocusIndex, Rect, BackColor, Focused, Separator);
}

void TChanSelGrid::Paint(QPainter &Canvas)
{
    if (!FLaidOut)
        Layout();
    if (!FLaidOut)
        return;
    int32_t right = width();
    for (int32_t i = 0; i < ChannelCount; ++i, right -= CellWidth) {
        const bool selected = i < 64 && ((uint64_t(SelectedMask) >> i) & 1);
        // States 0 and 1 are plain and selected, 2 and 3 the same for a read-only strip. The last
        // argument below asks for a separator at cells 3, 7, 11 and so on, which groups the
        // channels in fours.
        const int32_t state = ReadOnly ? (selected ? 3 : 2) : (selected ? 1 : 0);
        PaintCell(Canvas, state, i, FocusCell, RectLTRB(right - CellWidth, 0, right, height()),
                  clWhite, hasFocus(), i % 4 == 3);
    }
    Canvas.setPen(ToQColor(RGBColor(154, 169, 190)));
    line(Canvas, width() - 1, 0, width() - 1, height() - 1);
    line(Canvas, width() - 1, height() - 1, 0, height() - 1);
}

} // namespace kel
