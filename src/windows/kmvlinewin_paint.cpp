// Line-grid window: rendering into the back buffer, the paint box, hit testing, the mouse
// and hints.
#include "windows/kmvlinewin.h"

#include "core/canvas.h"
#include "core/requestqueue.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "core/utils_drawing.h"
#include "coreui/themebutton.h"
#include "windows/parrot.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace kel {

namespace {

// Restores the painter (clip included) however the painting code is left.
class TPainterState
{
public:
    explicit TPainterState(QPainter &P) : m_p(P) { m_p.save(); }
    ~TPainterState() { m_p.restore(); }
    TPainterState(const TPainterState &) = delete;
    TPainterState &operator=(const TPainterState &) = delete;

private:
    QPainter &m_p;
};

// Stretches the gradient image over R when GradientMode is 0 and the image exists; otherwise fills
// R with the flat window colour.
void fillBackground(QPainter &P, const QRect &R)
{
    if (GradientMode == 0 && !GradientTall.isNull())
        P.drawImage(R, GradientTall);
    else
        P.fillRect(R, ToQColor(GetThemeColor(tciWindow)));
}

} // namespace

void Tkmvlineform::PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t,
                             int32_t)
{
    // The oversized text rectangle keeps Qt from wrapping or aligning against the cell; the clip
    // that paintRow sets is what bounds the text.
    Canvas.drawText(QRect(Rect.left(), Rect.top() + TextOffset, 10000, 1000),
                    Qt::AlignLeft | Qt::AlignTop,
                    QString::number(Line) + QLatin1Char(',') + QString::number(Col));
}

void Tkmvlineform::PaintLine(int32_t, int32_t Row, QPainter &Canvas, QRect &Rect)
{
    Canvas.drawText(QRect(Rect.left(), Rect.top() + TextOffset, 10000, 1000),
                    Qt::AlignLeft | Qt::AlignTop, QStringLiteral("L:") + QString::number(Row));
}

void Tkmvlineform::BeforePaintRows(int32_t, int32_t, QPainter &, const QRect &) {}

void Tkmvlineform::AfterPaintRows(int32_t, int32_t, QPainter &, const QRect &) {}

void Tkmvlineform::GridMouseMove(QWidget *, Qt::KeyboardModifiers, int, int) {}

void Tkmvlineform::GridMouseDown(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void Tkmvlineform::GridMouseUp(QWidget *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void Tkmvlineform::GridDblClick(QWidget *) {}

// Walks the visible rows from top to bottom and hands each to paintRow. Partial modes walk the
// same rows and leave it to paintRow to skip what is not the target, so row positions come out the
// same as in a full paint.
void Tkmvlineform::PaintGrid(QImage &Bitmap)
{
    // Cleared before the null check, so CRTboxPaint draws no focus frame at a stale position.
    CurRowPainted = false;
    if (Bitmap.isNull())
        return;
    QPainter p(&Bitmap);
    p.setFont(CRTbox->font());
    p.setPen(ToQColor(GetThemeColor(tciFont)));
    p.setBrush(ToQColor(GetThemeColor(tciWindow)));
    const qreal dpr = Bitmap.devicePixelRatio();
    const int32_t bw = static_cast<int32_t>(Bitmap.width() / dpr);
    const int32_t bh = static_cast<int32_t>(Bitmap.height() / dpr);
    // Partial modes keep the pixels already in the buffer. The rectangle starts GridRect.top()
    // above the buffer so that the gradient begins level with the one CRTboxPaint draws behind the
    // whole box.
    if (RepaintMode == 0)
        fillBackground(p, QRect(0, -GridRect.top(), bw, bh + GridRect.top()));
    // Columns are laid out from 0; the buffer shows the part from the horizontal offset.
    const int32_t shift = HorzScrolling ? HorzOffset : 0;
    // With an offset of 30, a column at x = 50 lands on buffer pixel 20. Rectangles passed to the
    // painting methods stay in column coordinates.
    p.translate(-shift, 0);
    const QRect bitmapRect(shift, 0, bw, bh);

    int32_t first, y, rowNumber;
    bool repaintFixed = false;
    if (UniformRows) {
        first = TopRow;
        rowNumber = TopRow + RowsPerPage - FixedRows;
        BeforePaintRows(first, rowNumber, p, bitmapRect);
        y = 0;
    } else {
        // The first body row is the one just below the fixed rows; the lower bound keeps a fixed
        // row from being taken as a body row here.
        first = std::max(RowAtPixel(VertOffset + FixedHeight), FixedRows);
        if (RepaintMode == 0 && first > 1) {
            const int32_t top = GetRowEdge(first, true) - VertOffset;
            if (top > 0 && top < FixedHeight)
                --first;
        }
        y = GetRowEdge(first, true) - VertOffset;
        // In a partial redraw, the fixed rows are repainted only if the target is the first body
        // row and that row lies wholly below them.
        repaintFixed = RepaintMode != 0 && TargetRow == first && y >= FixedHeight;
        rowNumber =
            RowAtPixel(std::abs(bh - y) + 2 * (GetRowEdge(first, true) - FixedHeight) - VertOffset);
        BeforePaintRows(first, rowNumber, p, QRect(shift, y, bw, bh - y));
    }
    const int32_t firstY = y;
    int32_t lastRight = shift + bw;
    int32_t line = 0, row = first;
    // The loop ends at the buffer's bottom, not at RowCount, so rows past the data reach the
    // painters too.
    while (y < bh) {
        int32_t h = RowHeight;
        if (!UniformRows)
            h = row >= 0 && row < static_cast<int32_t>(Rows.size()) ? Rows[row].height
                                                                    : DefaultRowHeight;
        // At least one pixel per row: a height of 0 would otherwise never advance y and the loop
        // would not end.
        const int32_t bottom = y + std::max(h, 1);
        paintRow(p, Bitmap, line, row, y, bottom, lastRight, y);
        // Recorded even when paintRow skipped this row, because CurRowPainted was cleared above
        // and a partial redraw must not lose the focus frame.
        if (row == CurrentRow) {
            CurRowTop = y;
            CurRowBottom = bottom;
            CurRowPainted = true;
        }
        ++line;
        row = first + line;
        y = bottom;
    }
    if (UniformRows || FixedRows == 0) {
        AfterPaintRows(TopRow, TopRow + rowNumber - 1, p, bitmapRect);
        return;
    }
    // Fixed rows over the body rows that scrolled beneath them.
    int32_t fy = 0;
    // These rows come last so that they cover any body row reaching into their area; painted
    // first, they would be overdrawn.
    for (int32_t f = 0; f < FixedRows && f < static_cast<int32_t>(Rows.size()) && fy < bh; ++f) {
        const int32_t bottom = fy + std::max(Rows[f].height, 1);
        if (RepaintMode == 0) {
            paintRow(p, Bitmap, f, f, fy, bottom, lastRight, fy);
        } else if (repaintFixed) {
            // In mode 2 paintRow rejects each row but TargetRow, so the fixed row stands in as
            // target for this call and the real one is put back afterwards.
            const int32_t saveTarget = TargetRow;
            TargetRow = f;
            paintRow(p, Bitmap, f, f, fy, bottom, lastRight, std::max(fy, firstY));
            TargetRow = saveTarget;
        }
        fy = bottom;
    }
    AfterPaintRows(TopRow, TopRow + rowNumber - 1, p, QRect(shift, firstY, bw, bh - firstY));
}

// Paints one row, either as a whole through PaintLine or cell by cell through PaintCell. On the
// way it stores the row's top and the columns' left edges, which GetCellRect reads later.
void Tkmvlineform::paintRow(QPainter &Canvas, const QImage &Bitmap, int32_t Line, int32_t Row,
                            int32_t Y, int32_t Bottom, int32_t &LastRight, int32_t ClipTop)
{
    if (RepaintMode == 2 && Row != TargetRow)
        return;
    // The top is stored in buffer coordinates, so it is valid for the scroll position of this
    // paint only.
    if (!UniformRows && Row >= 0 && Row < static_cast<int32_t>(Rows.size()))
        Rows[Row].top = Y;
    const qreal dpr = Bitmap.devicePixelRatio();
    const int32_t shift = HorzScrolling ? HorzOffset : 0;
    const int32_t contentRight = shift + static_cast<int32_t>(Bitmap.width() / dpr);
    // A line has no separate cells to paint, so a column redraw (mode 3) only refreshes the left
    // edges here, and a cell redraw (mode 2) repaints the whole line.
    if (LineMode) {
        int32_t x = 0;
        for (TcolDat &c : Columns)
            if (c.visible) {
                c.left = x;
                x += c.width;
            }
        if (RepaintMode == 3)
            return;
        // The line ends with the last visible column or at the buffer's edge, whichever is nearer:
        // columns totalling 180 in an unscrolled buffer 300 wide give 179.
        const int32_t right = std::min(contentRight, x) - 1;
        QRect rect = RectLTRB(0, Y, right, Bottom);
        TPainterState state(Canvas);
        // The clip takes the right edge of the line painted before. LastRight starts at the
        // buffer's full width, so the first line may paint that far, while later ones stop where
        // the columns end.
        Canvas.setClipRect(RectLTRB(0, ClipTop, LastRight + 1, Bottom));
        LastRight = right;
        PaintLine(Line, Row, Canvas, rect);
        return;
    }
    int32_t x = 0;
    for (int32_t col = 0; col < ColCount(); ++col) {
        TcolDat &c = Columns[col];
        if (!c.visible)
            continue;
        // Bit 1 marks the hot cell and bit 2 the current cell; a cell that is both gets 3.
        uint32_t flags = 0;
        if (col == HotCol && Row == HotRow)
            flags |= 1;
        if (col == CurCol && Row == CurRow)
            flags |= 2;
        c.left = x;
        // A negative width takes up 2 pixels. Other columns are cut at the buffer's edge: with
        // offset 30 and a buffer 200 wide the edge is 230, so a column at 180 with width 80 ends
        // at 230 instead of 260.
        const int32_t right = c.width < 0 ? x + 2 : std::min(x + c.width, contentRight);
        const bool target = RepaintMode == 0 || col == TargetCol;
        // Columns wholly outside the displayed part are not painted.
        if (target && right > shift && x < contentRight) {
            QRect rect = RectLTRB(x, Y, right - 1, Bottom);
            // Scoped to one cell, so its clip and any pen or font change made by PaintCell are
            // undone before the next cell.
            TPainterState state(Canvas);
            Canvas.setClipRect(RectLTRB(x, ClipTop, right, Bottom));
            PaintCell(Line, col, Canvas, rect, flags, Row);
        }
        // Nothing right of the target needs painting, and the later columns keep the left edges of
        // an earlier paint.
        if (RepaintMode != 0 && col == TargetCol)
            return;
        x = right;
    }
}

// Brings the back buffer up to date if needed, draws the frame, copies the buffer inside it and
// puts the focus frame on top. Cell contents are painted only through RenderView, not here.
void Tkmvlineform::CRTboxPaint(QPainter &Canvas)
{
    // A null buffer ends the paint before the resize below, so ResizeBackBuffer must have run
    // elsewhere before the grid can appear.
    if (AppClosing || BackBuffer.isNull())
        return;
    const qreal dpr = BackBuffer.devicePixelRatio();
    if (BackBuffer.width() / dpr <= 3 || BackBuffer.height() / dpr < 4)
        return;
    const QRect box = CRTbox->rect();
    fillBackground(Canvas, box);
    const QRect inner2 = RectLTRB(2, 2, box.width() - 3, box.height() - 3);
    // Sizes are compared in logical pixels, so the image width is divided by the pixel ratio
    // first.
    if (NeedRepaint || BackBuffer.width() / dpr < inner2.width() ||
        BackBuffer.height() / dpr < inner2.height()) {
        ResizeBackBuffer();
        RenderView();
    }
    const bool active = focussed() || (IsDocked() && isAncestorOf(QApplication::focusWidget()));
    const TColor frame = GetThemeColor(tciFrame);
    const TColor window = GetThemeColor(tciWindow);
    QRect inner;
    if (active) {
        // Two whole pixels on every side (a wide pen would be centred on the edge).
        const QColor c = ToQColor(frame);
        Canvas.fillRect(QRect(0, 0, box.width(), 2), c);
        Canvas.fillRect(QRect(0, box.height() - 2, box.width(), 2), c);
        Canvas.fillRect(QRect(0, 0, 2, box.height()), c);
        Canvas.fillRect(QRect(box.width() - 2, 0, 2, box.height()), c);
        DrawBevelFrame(2, box, frame, inner, false, Canvas, frame);
    } else {
        DrawBevelFrame(1, box, window, inner, true, Canvas, GradientMode == 0 ? frame : window);
    }
    // HitTest subtracts this origin from mouse positions, so it has to follow the frame just
    // drawn, whose inner area may differ between the active and inactive state.
    GridRect = inner;
    // Limiting the size to both the grid and the buffer keeps the copy unstretched. At a pixel
    // ratio of 2, a shown area of 300 x 100 reads 600 x 200 image pixels.
    const QSizeF src(std::min<qreal>(GridRect.width(), BackBuffer.width() / dpr),
                     std::min<qreal>(GridRect.height(), BackBuffer.height() / dpr));
    Canvas.drawImage(QRectF(GridRect.topLeft(), src), BackBuffer, QRectF(QPointF(0, 0), src * dpr));
    if (CurRowPainted && FocusFrame && CurrentRow >= 0) {
        TPainterState state(Canvas);
        QPen pen(ToQColor(GetThemeColor(tciGrid)));
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        // Drawn on the box and not into the buffer, so it leaves no trace there. drawRect covers
        // one pixel more than the given size, hence the -1: a row from 40 to 60 is outlined on 40
        // to 59.
        Canvas.drawRect(QRect(GridRect.left(), GridRect.top() + CurRowTop, GridRect.width() - 1,
                              CurRowBottom - CurRowTop - 1));
    }
}

// Renders one cell (mode 2) or one column (mode 3) straight into the existing buffer, then
// schedules a paint that copies it to the box. The call is dropped while PollStepActive is set.
void Tkmvlineform::RedrawPart(int32_t Mode, int32_t Row, int32_t Col)
{
    if (PollStepActive)
        return;
    RepaintMode = Mode;
    TargetRow = Row;
    TargetCol = Col;
    struct Reset
    {
        // Bound by reference, so RepaintMode returns to 0 even if a painter throws; left set, it
        // would make the next full render partial.
        int32_t &m;
        ~Reset() { m = 0; }
    } reset{RepaintMode};
    PaintGrid(BackBuffer);
    CRTbox->update();
}

void Tkmvlineform::RedrawColumn(int32_t Col)
{
    // From the first row shown below the fixed rows.
    RedrawPart(3, std::max(RowAtPixel(VertOffset + FixedHeight), FixedRows), Col);
}

// Relies on the column edges and row tops stored by the last paint. Col and Row are clamped to the
// grid; without columns, or for a row that has no record in per-row mode, Rect stays empty.
void Tkmvlineform::GetCellRect(int32_t Col, int32_t Row, QRect &Rect)
{
    Rect = QRect();
    if (Columns.empty())
        return;
    Col = std::clamp(Col, 0, ColCount() - 1);
    const TcolDat &c = Columns[Col];
    const int32_t lastRow = std::max(RowCount - 1, 0);
    // A negative row asks for the column's whole strip below the fixed rows, down to the grid's
    // bottom.
    if (Row < 0) {
        int32_t top = 0;
        if (!UniformRows && FixedRows > 0 && FixedRows - 1 < static_cast<int32_t>(Rows.size()))
            top = Rows[FixedRows - 1].top + Rows[FixedRows - 1].height;
        Rect = QRect(c.left, top, c.width, std::max(GridRect.height() - top, 0));
        return;
    }
    Row = std::min(Row, lastRow);
    if (UniformRows) {
        // With TopRow 5 and RowHeight 20, row 7 starts at 40; rows above TopRow get a negative
        // top.
        Rect = QRect(c.left, (Row - TopRow) * RowHeight, c.width, RowHeight);
    } else if (Row < static_cast<int32_t>(Rows.size())) {
        Rect = QRect(c.left, Rows[Row].top, c.width, Rows[Row].height);
    }
}

// Goes through HitTest, so it also changes the hot cell and possibly the cursor. During a resize
// it returns the hot cell as it was.
void Tkmvlineform::GetCellAt(int32_t X, int32_t Y, int32_t &Col, int32_t &Row)
{
    HitTest(X, Y, false);
    Col = HotCol;
    Row = HotRow;
}

// Turns a mouse position into the hot cell, detects column grips and row borders, and sets the
// cursor to match. With Select it also moves the current cell. While a resize runs nothing
// changes, so the grabbed column or row stays fixed even if the pointer leaves it.
void Tkmvlineform::HitTest(int32_t X, int32_t Y, bool Select)
{
    if (ResizingCol || ResizingRow)
        return;
    HotCol = GrabbedCol = -1;
    OverColGrip = false;
    // With X 54, an offset of 30 and the grid starting at 4, the position in column coordinates is
    // 80.
    MouseGridX = X + HorzOffset - GridRect.left();
    const TColumnHit hit = HitTestColumns(Columns, MouseGridX);
    HotCol = hit.Column;
    if (hit.OnGrip) {
        OverColGrip = true;
        GrabbedCol = hit.Column;
    }
    HotRow = GrabbedRow = -1;
    OverRowBorder = false;
    ScrollDelta = 0;
    if (UniformRows) {
        // Y 50 with offset 100, grid top 4 and height 20 gives 146 / 20 = row 7. The result may
        // lie past the last row; the Select branch deals with that.
        HotRow = std::max((Y + VertOffset - GridRect.top()) / std::max(RowHeight, 1), 0);
    } else {
        // Adds up heights until Gy falls within a row. In column 0 the last 3 pixels above a
        // sizable row's bottom edge, and the edge itself, count as its border: for an edge at 40
        // that is 37 to 40.
        auto walk = [&](int32_t Count, int32_t Gy) {
            int32_t b = 0;
            for (int32_t r = 0; r < Count && r < static_cast<int32_t>(Rows.size()); ++r) {
                b += Rows[r].height;
                if (HotCol == 0 && Rows[r].sizable && Gy >= b - 3 && Gy <= b) {
                    HotRow = r;
                    if (CanResizeRow(r)) {
                        OverRowBorder = true;
                        GrabbedRow = r;
                    }
                    return true;
                }
                if (Gy <= b) {
                    HotRow = r;
                    return true;
                }
            }
            return false;
        };
        // Fixed rows do not scroll, so they are tried first without the offset; only a miss there
        // is looked up among the scrolled rows.
        bool found = false;
        if (FixedRows > 0)
            found = walk(FixedRows, Y - GridRect.top());
        if (!found)
            walk(static_cast<int32_t>(Rows.size()), Y + VertOffset - GridRect.top());
    }
    // A row border takes precedence over a column grip, and a bitmap cursor is left alone
    // elsewhere in the grid.
    if (OverRowBorder)
        CRTbox->setCursor(Qt::SplitVCursor);
    else if (OverColGrip)
        CRTbox->setCursor(Qt::SplitHCursor);
    else if (CRTbox->cursor().shape() != Qt::BitmapCursor)
        CRTbox->setCursor(Qt::ArrowCursor);
    // A click below the data selects the last row: with 10 rows and HotRow 14, row 9 becomes
    // current while HotRow stays 14. An empty grid selects -1.
    if (Select) {
        CurCol = HotCol;
        CurRow = HotRow;
        if (RowCount > 0 && HotRow > RowCount - 1) {
            SetCurrentRow(RowCount - 1);
            CurRow = CurrentRow;
        } else {
            SetCurrentRow(RowCount > 0 ? HotRow : -1);
        }
    }
}

// HitTest must run before the resize flags are set, since it returns at once when they are.
// GridMouseDown comes last and is also called when the press starts a resize.
void Tkmvlineform::CRTboxMouseDown(QWidget *Sender, Qt::MouseButton Button,
                                   Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (PollStepActive)
        return;
    DragPoint = QPoint(X, Y);
    DragActive = true;
    DragDelta = QPoint(0, 0);
    HitTest(X, Y, true);
    ResizingCol = OverColGrip;
    // Set after HitTest, which resets it to 0.
    ScrollDelta = OverColGrip ? 0 : HotRow - CenterRowOffset;
    ResizingRow = OverRowBorder;
    GridMouseDown(Sender, Button, Shift, X, Y);
}

void Tkmvlineform::CRTboxMouseMove(QWidget *Sender, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (PollStepActive)
        return;
    const QPoint pos(X, Y);
    if (pos == LastMousePos)
        return;
    LastMousePos = pos;
    if (DragActive && pos != DragPoint) {
        Dragged = true;
        const int dx = X - DragPoint.x(), dy = Y - DragPoint.y();
        DragDelta = QPoint(dx, dy);
        if (ResizingCol && GrabbedCol >= 0 && GrabbedCol < ColCount()) {
            if (dx != 0) {
                const TcolDat &c = Columns[GrabbedCol];
                // Dragging a left-hand grip to the right narrows the column: from width 60, a step
                // of 5 gives 65 with a right grip and 55 with a left one.
                SetColWidth(GrabbedCol, c.rightgrip ? c.width + dx : c.width - dx);
                if (OnColsResized)
                    OnColsResized();
                SetNeedRepaint(true);
            }
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        }
        if (ResizingRow && GrabbedRow >= 0) {
            if (dy != 0) {
                const int32_t h = GrabbedRow < static_cast<int32_t>(Rows.size())
                                      ? Rows[GrabbedRow].height
                                      : DefaultRowHeight;
                SetRowHeight(GrabbedRow, h + dy, true);
                if (OnRowResized)
                    OnRowResized();
            }
            PostRequest(REQ_VIEWCHANGED, nullptr, {}, 1);
        }
    }
    // During a resize this call leaves the grip flags as they are, so GridMouseMove stays silent
    // until the button is released.
    HitTest(X, Y, false);
    if (!OverColGrip && !OverRowBorder)
        GridMouseMove(Sender, Shift, X, Y);
    // Updated after the callback, so GridMouseMove can compare the previous hot cell with the new
    // one.
    LastHotCol = HotCol;
    LastHotRow = HotRow;
    // The drag origin follows the pointer, so each delta is the step since the last move. Widths
    // and heights are changed by steps and would grow too fast with a total distance.
    DragPoint = pos;
    DragDelta = QPoint(0, 0);
}

// GridMouseUp runs while Dragged and the resize flags still hold their values, so a subclass can
// tell a click from a drag; DragActive is already false by then.
void Tkmvlineform::CRTboxMouseUp(QWidget *Sender, Qt::MouseButton Button,
                                 Qt::KeyboardModifiers Shift, int X, int Y)
{
    DragActive = false;
    if (!PollStepActive) {
        ScrollDelta = 0;
        GridMouseUp(Sender, Button, Shift, X, Y);
    }
    // Always, also during the capture poll step: a release must never leave the repeat
    // running or a resize armed (only the subclass callback above is skipped).
    if (Parrot)
        Parrot->StopRepeat();
    // Has to come before the flags are cleared, as it depends on ResizingRow.
    if (ResizingRow)
        UpdateVerticalRange();
    OverColGrip = OverRowBorder = ResizingCol = ResizingRow = Dragged = false;
}

void Tkmvlineform::CRTboxDblClick()
{
    if (!PollStepActive)
        GridDblClick(CRTbox);
}

void Tkmvlineform::CRTboxWantFocus()
{
    if (!focussed())
        Setfocussed(true);
    // The state is read again, so the focus manager and the paint box follow only if the window
    // did become focussed.
    if (focussed()) {
        if (FocusMan() && FocusMan()->FocusedWindow() != this)
            FocusMan()->SetFocused(this);
        if (!CRTbox->hasFocus())
            CRTbox->setFocus(Qt::MouseFocusReason);
    }
}

bool Tkmvlineform::CRTboxMouseWheel(bool Down)
{
    // While a capture run shows its status window the wheel is swallowed; otherwise it is
    // the window's wheel step (what the form's wheel handler would do with it).
    if (!CaptureWindowLive)
        WheelScroll(Down);
    // Reported as handled in both cases.
    return true;
}

int32_t Tkmvlineform::HintDuration(const QString &Text)
{
    // 20 characters would give 1400 ms and are raised to 2500; 50 characters give 3500.
    return std::max(70 * static_cast<int32_t>(Text.size()), 2500);
}

int32_t Tkmvlineform::ShowHintAt(QWidget *Box, const QString &Text, int32_t X, int32_t Y)
{
    if (!Box)
        return 0;
    QToolTip::hideText();
    // Cleared before the checks below, so an empty text or disabled hints also remove the previous
    // hint.
    Box->setToolTip(QString());
    if (Text.isEmpty() || !ShowHints)
        return 0;
    const int32_t ms = HintDuration(Text);
    QString shown = Text;
    // The pair is replaced first; otherwise its carriage return would become a second line break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    Box->setToolTip(shown);
    // The filter moves along with the hint, so only one box is watched at a time. FHintBox turns
    // null by itself if its widget is destroyed, which makes the removal below skip it.
    if (FHintBox != Box) {
        if (FHintBox)
            FHintBox->removeEventFilter(this);
        FHintBox = Box;
        Box->installEventFilter(this);
    }
    QToolTip::showText(Box->mapToGlobal(QPoint(X, Y)), shown, Box, Box->rect(), ms);
    return ms;
}

} // namespace kel
