// Line-grid window: construction, the column and row model, layout and scrolling.
#include "windows/kmvlinewin.h"

#include "core/canvas.h"
#include "core/shellglobals.h"
#include "core/tcolor.h"
#include "core/themes.h"
#include "coreui/themebutton.h"

#include <QFontMetrics>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace kel {

namespace {

constexpr int kPanel = 17; // scroll-bar panel thickness

} // namespace

Tkmvlineform::Tkmvlineform(QWidget *Parent) : Tbasekmform(Parent)
{
    // The bars and CRTbox take their new places first, because paintpanelResize runs RecalcLayout,
    // which measures CRTbox.
    paintpanel = new TResizePanel(ClientArea(), [this] {
        layoutPaintPanel();
        paintpanelResize();
    });
    paintpanel->setObjectName(QStringLiteral("paintpanel"));
    CRTbox = new TOurPaintBox(paintpanel);
    CRTbox->setObjectName(QStringLiteral("CRTbox"));
    CRTbox->setFont(MakeFont(QStringLiteral("Arial"), 10));
    CRTbox->setMouseTracking(true);
    HSpanel = new QWidget(paintpanel);
    HSpanel->setObjectName(QStringLiteral("HSpanel"));
    HScrollBar = new QScrollBar(Qt::Horizontal, HSpanel);
    HScrollBar->setObjectName(QStringLiteral("HScrollBar"));
    // Fills the corner beside the horizontal bar. layoutPaintPanel finds it by its object name, so
    // the two strings must agree.
    auto *spacer = new QWidget(HSpanel);
    spacer->setObjectName(QStringLiteral("hscrollspacer"));
    spacer->setGeometry(0, 0, kPanel, kPanel);
    VSpanel = new QWidget(paintpanel);
    VSpanel->setObjectName(QStringLiteral("VSpanel"));
    VScrollBar = new QScrollBar(Qt::Vertical, VSpanel);
    VScrollBar->setObjectName(QStringLiteral("VScrollBar"));
    // actionTriggered comes from user actions on the bar and not from setValue, so the many
    // setValue calls in this class do not run the scroll handlers again.
    connect(VScrollBar, &QScrollBar::actionTriggered, this, &Tkmvlineform::onVScrollAction);
    connect(HScrollBar, &QScrollBar::actionTriggered, this, &Tkmvlineform::onHScrollAction);

    CRTbox->OnPaint = [this](QPainter &p) { CRTboxPaint(p); };
    CRTbox->OnMouseDown = [this](QWidget *s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                                 int y) { CRTboxMouseDown(s, b, m, x, y); };
    CRTbox->OnMouseMove = [this](QWidget *s, Qt::KeyboardModifiers m, int x, int y) {
        CRTboxMouseMove(s, m, x, y);
    };
    CRTbox->OnMouseUp = [this](QWidget *s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                               int y) { CRTboxMouseUp(s, b, m, x, y); };
    CRTbox->OnDblClick = [this] { CRTboxDblClick(); };
    CRTbox->OnWantFocus = [this] { CRTboxWantFocus(); };
    CRTbox->OnMouseWheel = [this](bool Down, Qt::KeyboardModifiers) {
        return CRTboxMouseWheel(Down);
    };
    ClientArea()->layout()->addWidget(paintpanel);
}

Tkmvlineform::~Tkmvlineform() = default;

// Measured in the font of CRTbox, not of the form; FontChanged has to copy the new font there
// before it measures.
int32_t Tkmvlineform::textWidth(const QString &Text) const
{
    return QFontMetrics(CRTbox->font()).horizontalAdvance(Text);
}

int32_t Tkmvlineform::textHeight(const QString &Text) const
{
    return QFontMetrics(CRTbox->font()).boundingRect(Text).height();
}

void Tkmvlineform::showEvent(QShowEvent *Event)
{
    Tbasekmform::showEvent(Event);
    // FormShow
    RecalcLayout();
    SetNeedRepaint(true);
}

// Places the bars and gives CRTbox the rest, going by which panels are hidden, so it must run
// after their visibility changes. A 400 by 300 panel leaves CRTbox 383 by 283 with both bars and
// 383 by 300 with the vertical one only. The horizontal bar stops 17 short of the right edge in
// either case, and the corner spacer fills the gap.
void Tkmvlineform::layoutPaintPanel()
{
    const int w = paintpanel->width(), h = paintpanel->height();
    const int vw = VSpanel->isHidden() ? 0 : kPanel;
    const int hh = HSpanel->isHidden() ? 0 : kPanel;
    VSpanel->setGeometry(w - vw, 0, vw, std::max(0, h - hh));
    VScrollBar->setGeometry(0, 0, vw, std::max(0, h - hh));
    HSpanel->setGeometry(0, h - hh, w, hh);
    HScrollBar->setGeometry(0, 0, std::max(0, w - kPanel), hh);
    if (auto *spacer = HSpanel->findChild<QWidget *>(QStringLiteral("hscrollspacer")))
        spacer->setGeometry(std::max(0, w - kPanel), 0, kPanel, hh);
    CRTbox->setGeometry(0, 0, std::max(0, w - vw), std::max(0, h - hh));
}

// Sets the defaults after the base class has done its part. The order counts: UniformRows,
// FixedRows and the default sizes must be in place before SetColCount and SetRowCount, which use
// them for new entries and ranges.
void Tkmvlineform::InitWindow()
{
    Tbasekmform::InitWindow();
    FClassTitle = QStringLiteral("Virtual Line Form");
    Columns.clear();
    Rows.clear();
    onFontChange = [this] { FontChanged(); };
    dofocusedwin = [this](bool Previous) { FocusChanged(Previous); };
    AutoWidth = false;
    VertScrolling = VertAutoHide = HorzScrolling = true;
    GridRect = QRect(4, 4, 20, 20);
    LineMode = false;
    UniformRows = true;
    FixedRows = 0;
    FixedHeight = 0;
    DefaultRowHeight = MinRowHeight = RowHeight = 20;
    ColUnit = textWidth(QStringLiteral("W")) + 2;
    RowsPerPage = 1;
    ColsPerPage = 2;
    DefaultColWidth = textWidth(QStringLiteral("W")) + 10;
    TwoLineRows = false;
    RowCount = -1; // forces SetRowCount (1) to act
    SetColCount(1);
    SetRowCount(1);
    HorzExtent = 2;
    TopRow = CenterRow = VertOffset = HorzOffset = HorzPos = FirstVisibleCol = ScrollDelta = 0;
    HotCol = HotRow = CurCol = CurRow = GrabbedCol = GrabbedRow = -1;
    LastMousePos = QPoint(-1, -1);
    FocusFrame = true;
    SetNeedRepaint(false);
    RecalcLayout();
}

// Sets the number of rows and pulls the current row and the scroll position back into range. The
// unit depends on UniformRows: with uniform rows VertRange and the bar count rows and Rows is not
// used; otherwise they count pixels and Rows holds each height. A negative count is taken as 0.
void Tkmvlineform::SetRowCount(int32_t Count)
{
    Count = std::max(Count, 0);
    const int32_t current = UniformRows ? RowCount : static_cast<int32_t>(Rows.size());
    if (Count == current)
        return;
    if (UniformRows) {
        RowCount = Count;
    } else {
        const int32_t old = static_cast<int32_t>(Rows.size());
        Rows.resize(Count);
        for (int32_t i = old; i < Count; ++i)
            InitRow(i, DefaultRowHeight);
        RowCount = static_cast<int32_t>(Rows.size());
    }
    CurCol = CurRow = -1;
    // The highest scroll position in rows, not counting the fixed ones: 100 rows with 1 fixed give
    // 98, and the current row may be at most 99.
    const int32_t last = std::max(RowCount - FixedRows - 1, 0);
    if (CurrentRow > last + FixedRows)
        SetCurrentRow(last + FixedRows);
    if (UniformRows) {
        // Set before the scroll call below, since ScrollToLine clamps its target to VertRange.
        VertRange = last;
        VScrollBar->setMaximum(last); // the bar clamps its value itself; the view follows
        if (TopRow > last)
            VScrollBar->setValue(ScrollToLine(VScrollBar, last, scPosition, false, false));
    } else {
        const int32_t max = GetRowEdge(last, false);
        VertRange = max;
        VScrollBar->setMaximum(max);
        if (VertOffset > max)
            VScrollBar->setValue(ScrollToPixel(VScrollBar, max, false, false));
    }
    RecalcLayout();
    SetNeedRepaint(true);
}

void Tkmvlineform::SetCurrentRow(int32_t Row)
{
    CurrentRow = Row;
}

// Each step uses the one before: the font must be in CRTbox before text is measured, and row and
// column sizes must be known before the ranges. With a W 10 pixels wide, ColUnit becomes 12 and
// DefaultColWidth 20, the same as InitWindow gives.
void Tkmvlineform::FontChanged()
{
    CRTbox->setFont(font());
    ColUnit = textWidth(QStringLiteral("W")) + 2;
    UpdateRowHeightFromFont();
    DefaultColWidth = ColUnit + 8;
    ResetUnsizedColumns();
    UpdateColumnExtent();
    UpdateVerticalRange();
    ResizeBackBuffer();
    RecalcLayout();
}

void Tkmvlineform::FocusChanged(bool PreviousFocus)
{
    if (!PreviousFocus)
        CRTbox->update();
}

// Resets the whole column, its text and flags included, not just the width. With sizable false the
// column follows DefaultColWidth, as ResetColWidth leaves sizable columns alone. An index out of
// range is ignored.
void Tkmvlineform::InitColumn(int32_t Col, int32_t Width)
{
    if (Col < 0 || Col >= ColCount())
        return;
    TcolDat &c = Columns[Col];
    c.width = Width;
    c.sizable = false;
    c.rightgrip = true;
    c.minwidth = DefaultColWidth;
    c.linked = -1;
    c.autowidth = AutoWidth;
    c.visible = true;
    c.hideable = false;
    c.text.clear();
}

void Tkmvlineform::ResetColWidth(int32_t Col)
{
    if (Col >= 0 && Col < ColCount() && !Columns[Col].sizable)
        Columns[Col].width = DefaultColWidth;
}

// Applies to rows of varying height only. Rows grows when Row lies past its end, but RowCount is
// not changed here. A fixed row gets its flags but keeps its height; other rows get at least
// DefaultRowHeight.
void Tkmvlineform::InitRow(int32_t Row, int32_t Height)
{
    if (UniformRows || Row < 0)
        return;
    if (Row >= static_cast<int32_t>(Rows.size()))
        Rows.resize(Row + 1);
    TRowDat &r = Rows[Row];
    r.sizable = true;
    r.minheight = DefaultRowHeight;
    if (Row >= FixedRows)
        r.height = std::max(Height, DefaultRowHeight);
}

bool Tkmvlineform::CanResizeRow(int32_t)
{
    return true;
}

int32_t Tkmvlineform::GetMinRowHeight(int32_t)
{
    return textHeight(QStringLiteral("WXYZ")) + 6;
}

// Empties the grid and returns all scroll state to the start. It neither recalculates the layout
// nor asks for a repaint; that is left to the caller.
void Tkmvlineform::ResetRows()
{
    RowCount = 0;
    if (!UniformRows)
        Rows.clear();
    VertRange = 0;
    VScrollBar->setMaximum(0);
    CurCol = CurRow = -1;
    SetCurrentRow(0);
    VScrollBar->setValue(0);
    VertOffset = 0;
    ScrollDelta = 0;
    TopRow = CenterRow = FixedRows;
}

// Changes the count alone, without the range, scroll and repaint work of SetRowCount. Added rows
// do not pass through InitRow.
void Tkmvlineform::ResizeRowArray(int32_t Count)
{
    Count = std::max(Count, 0);
    if (UniformRows) {
        RowCount = Count;
        return;
    }
    Rows.resize(Count);
    RowCount = Count;
}

// Gives every row of varying height the new default, replacing heights set one by one. In uniform
// mode RowHeight follows later, when ResizeBackBuffer derives it from DefaultRowHeight. During
// project loading only the range is updated, and layout and repaint are left out.
void Tkmvlineform::SetDefaultRowHeight(int32_t Height)
{
    Height = std::min(std::max(Height, MinRowHeight), MaxGridExtent);
    DefaultRowHeight = Height;
    if (!UniformRows)
        for (int32_t i = 0; i < static_cast<int32_t>(Rows.size()); ++i)
            InitRow(i, DefaultRowHeight);
    if (ProjectLoading) {
        UpdateVerticalRange();
    } else {
        RecalcLayout();
        SetNeedRepaint(true);
    }
}

void Tkmvlineform::SetRowHeight(int32_t Row, int32_t Height, bool Repaint)
{
    Height = std::min(std::max(Height, MinRowHeight), MaxGridExtent);
    if (!UniformRows) {
        if (Row < 0)
            return;
        if (Row >= static_cast<int32_t>(Rows.size())) {
            ResizeRowArray(Row + 1);
            InitRow(Row, Height);
        }
        // InitRow leaves the height of a fixed row alone, so this line is what stores it for a
        // fixed row just created.
        if (Rows[Row].sizable)
            Rows[Row].height = Height;
    }
    RecalcLayout();
    SetNeedRepaint(Repaint);
}

void Tkmvlineform::UpdateRowHeightFromFont()
{
    if (!UniformRows)
        return;
    MinRowHeight = std::max(textHeight(QStringLiteral("WXYZ")) + 6, GetMinRowHeight(1));
    DefaultRowHeight = RowHeight = MinRowHeight;
}

// Gives a row edge in pixels from the top of the first row, fixed rows included. With RowHeight
// 20, row 3 has its top at 60 and its bottom at 80; a negative row gives 0.
int32_t Tkmvlineform::GetRowEdge(int32_t Row, bool Top) const
{
    if (UniformRows)
        return Row < 0 ? 0 : (Top ? Row : Row + 1) * RowHeight;
    return GridRowEdge(Rows, Row, Top);
}

// Only rows of varying height are looked up by pixel. Uniform mode scrolls by row number and gets
// 0 here.
int32_t Tkmvlineform::RowAtPixel(int32_t Pixel) const
{
    return UniformRows ? 0 : GridRowAtPixel(Rows, Pixel);
}

// Columns that remain keep their settings; only added ones are initialised. While a project loads,
// the extent alone is updated.
void Tkmvlineform::SetColCount(int32_t Count)
{
    Count = std::max(Count, 0);
    if (Count == ColCount())
        return;
    const int32_t old = ColCount();
    Columns.resize(Count);
    for (int32_t i = old; i < Count; ++i)
        InitColumn(i, DefaultColWidth);
    if (ProjectLoading) {
        UpdateColumnExtent();
    } else {
        RecalcLayout();
        SetNeedRepaint(true);
    }
}

// A negative width selects ColUnit. Every column goes through InitColumn, so texts and flags are
// reset along with the widths.
void Tkmvlineform::SetDefaultColWidth(int32_t Width)
{
    if (Width < 0)
        Width = ColUnit;
    DefaultColWidth = std::min(Width, MaxGridExtent);
    for (int32_t i = 0; i < ColCount(); ++i)
        InitColumn(i, DefaultColWidth);
    RecalcLayout();
    if (!ProjectLoading)
        SetNeedRepaint(true);
}

void Tkmvlineform::SetColWidth(int32_t Col, int32_t Width)
{
    if (!ApplyColumnWidth(Columns, Col, Width, ColUnit))
        return;
    RecalcLayout();
    if (!ProjectLoading)
        SetNeedRepaint(true);
}

void Tkmvlineform::ResetUnsizedColumns()
{
    for (int32_t i = 0; i < ColCount(); ++i)
        if (!Columns[i].sizable)
            ResetColWidth(i);
}

// Brings ranges, buffer, page sizes and scroll bars into agreement with the size of CRTbox.
// Showing or hiding a bar changes that size and with it the page figures, so a second pass
// measures again; the limit of two keeps the bars from switching each other on and off without
// end. Changes made here can come back through paintpanelResize, which FInLayout stops.
void Tkmvlineform::RecalcLayout()
{
    if (BeingDestroyed() || AppClosing || FInLayout)
        return;
    FInLayout = true;
    for (int pass = 0; pass < 2; ++pass) {
        const QSize before = CRTbox->size();
        GridRect = RectLTRB(1, 1, CRTbox->width() - 2, CRTbox->height() - 2);
        UpdateColumnExtent();
        UpdateVerticalRange();
        // Also computes RowsPerPage and ColsPerPage, so it must run before the scroll bars are
        // decided below.
        ResizeBackBuffer();
        if (AutoWidth)
            ApplyAutoWidth();
        if (OnBeforeScrollBarAdj)
            OnBeforeScrollBarAdj();
        if (VertScrolling) {
            // Above zero when the content does not fit: 50 rows on a page of 20 give 30 and the
            // bar is shown, 20 rows give 0 and it is hidden. Rows of varying height are compared
            // in pixels.
            const int32_t overflow =
                UniformRows ? RowCount - RowsPerPage
                            : VertRange + GridRect.top() + FixedHeight - RectBottom(GridRect);
            if (VertAutoHide) {
                if (overflow > 0) {
                    VSpanel->setVisible(true);
                } else {
                    // Without a bar the user could not scroll back, so the view returns to the
                    // first row below the fixed ones.
                    VertOffset = 0;
                    VSpanel->setVisible(false);
                    TopRow = FixedRows;
                    VScrollBar->setValue(0);
                }
            }
            int32_t page = 1;
            // A row shown only in part does not count as read: a page of 20 with a partial last
            // row steps by 19. When all rows fit, the step stays 1.
            if (RowsPerPage > 1 && RowsPerPage < RowCount)
                page = PartialRow ? RowsPerPage - 1 : RowsPerPage;
            VScrollBar->setPageStep(page);
        }
        if (HorzScrolling) {
            // Counted in column units. An extent of 50 on a page of 30 gives 21 and a bar; an
            // extent equal to the page gives 1 and none.
            const int32_t v = HorzExtent - ColsPerPage + 1;
            if (v > 1) {
                HScrollBar->setMaximum(v);
                HScrollBar->setPageStep(std::min(ColsPerPage, v));
                // The value is reset only when the bar is about to appear, so this test must come
                // before setVisible. A bar already in use keeps its position.
                if (HSpanel->isHidden())
                    HScrollBar->setValue(0);
                HSpanel->setVisible(true);
                if (HScrollBar->value() > v)
                    HScrollBar->setValue(v);
            } else {
                HorzOffset = 0;
                HorzPos = 0;
                HScrollBar->setMaximum(0);
                HScrollBar->setPageStep(1);
                HSpanel->setVisible(false);
                HScrollBar->setValue(0);
            }
        }
        layoutPaintPanel();
        // The bars did not change the drawing area, so the figures of this pass hold.
        if (CRTbox->size() == before)
            break;
    }
    FInLayout = false;
}

void Tkmvlineform::UpdateColumnExtent()
{
    // Kept at 1 or more because it is a divisor here and in ResizeBackBuffer.
    ColUnit = std::max(textWidth(QStringLiteral("W")) + 2, 1);
    const int32_t total = VisibleColumnsWidth(Columns);
    HorzExtent = DivCeil(total == 0 ? ColUnit : total, ColUnit);
}

// Recomputes VertRange in the unit of the current mode. 100 uniform rows with 2 fixed give 97;
// rows of varying height give the pixel height of those that are not fixed. The sum is kept in 64
// bits and cut to the 32-bit limit, so many tall rows cannot overflow it.
void Tkmvlineform::UpdateVerticalRange()
{
    int32_t range;
    if (UniformRows) {
        range = RowCount - FixedRows - 1;
    } else {
        int64_t sum = 0;
        for (const TRowDat &r : Rows)
            sum += r.height;
        // Raised to FixedHeight so that the difference below cannot be negative.
        sum = std::max<int64_t>(sum, FixedHeight);
        range = static_cast<int32_t>(std::min<int64_t>(sum - FixedHeight, INT32_MAX));
    }
    VertRange = std::max(range, 0);
    VScrollBar->setMaximum(VertRange);
}

// Besides the image, this sets the figures that painting and scrolling depend on: GridRect,
// ColUnit, the page sizes, RowHeight and TextOffset. Callers that change the font, the row height
// or the size need it even when the image itself can stay.
void Tkmvlineform::ResizeBackBuffer()
{
    GridRect = RectLTRB(1, 1, CRTbox->width() - 2, CRTbox->height() - 2);
    const int32_t gw = std::max(GridRect.width(), 0);
    const int32_t gh = std::max(GridRect.height(), 0);
    ColUnit = std::max(textWidth(QStringLiteral("W")) + 2, 1);
    ColsPerPage = std::max(gw / ColUnit, 1);
    if (HorzScrolling) {
        const int32_t total = VisibleColumnsWidth(Columns);
        HorzExtent = DivCeil(total == 0 ? ColUnit : total, ColUnit);
    }
    if (UniformRows) {
        // Two text lines of 14 pixels give a row of 36. TextOffset centres one line: in a row of
        // 20 with text 14 high it is 3.
        RowHeight = TwoLineRows ? 2 * textHeight(QStringLiteral("H")) + 8 : DefaultRowHeight;
        RowHeight = std::max(RowHeight, MinRowHeight);
        TextOffset = (RowHeight - textHeight(QStringLiteral("H"))) / 2;
        const TGridPage page = ComputeGridPage(gh, RowHeight);
        RowsPerPage = page.RowsPerPage;
        PartialRow = page.PartialRow;
        CenterRowOffset = page.CenterRowOffset;
    }
    // The buffer holds what is displayed only: the columns are rendered shifted by the
    // horizontal scroll offset, so no stored width can make it larger than the grid.
    const qreal dpr = CRTbox->devicePixelRatioF();
    const QSize size(std::max(gw, 1), std::max(gh, 1));
    // A new image is made only when the device pixel size or ratio changes. Its pixels start out
    // undefined, so it is filled at once in case it is shown before PaintGrid has run.
    if (BackBuffer.isNull() || BackBuffer.size() != size * dpr ||
        BackBuffer.devicePixelRatio() != dpr) {
        BackBuffer = QImage(size * dpr, QImage::Format_RGB32);
        BackBuffer.setDevicePixelRatio(dpr);
        BackBuffer.fill(ToQColor(GetThemeColor(tciWindow)));
    }
}

void Tkmvlineform::ApplyAutoWidth()
{
    if (!AutoWidth || Columns.empty())
        return;
    const int32_t gw = GridRect.width() > 0 ? GridRect.width() : ColUnit;
    // Divided by all columns, hidden ones included, and rounded down: 400 pixels over 3 columns
    // give 133 each.
    const int32_t share = gw / ColCount();
    for (TcolDat &c : Columns)
        if (c.visible)
            c.width = share;
    HorzExtent = DivCeil(share, ColUnit);
}

// Scrolls uniform rows and returns the row reached, which the caller puts into the bar. The target
// is held between FixedRows and VertRange: from TopRow 10 a relative 5 gives 15 and, with
// RowHeight 20, a VertOffset of 300. ScrollDelta keeps the requested step even where the target
// was clamped. When closing or with vertical scrolling off, it returns 0 and changes nothing.
int32_t Tkmvlineform::ScrollToLine(QScrollBar *, int32_t Position, int32_t, bool Relative,
                                   bool Repaint)
{
    if (AppClosing || !VertScrolling)
        return 0;
    int32_t target;
    if (Relative) {
        ScrollDelta = Position;
        target = TopRow + Position;
    } else {
        ScrollDelta = 0;
        target = Position;
    }
    target = std::min(std::max(target, FixedRows), std::max(VertRange, FixedRows));
    VertOffset = target * RowHeight;
    TopRow = target;
    CenterRow = TopRow + RowsPerPage / 2 - 1;
    if (Repaint)
        SetNeedRepaint(true);
    return target;
}

// The counterpart of ScrollToLine for rows of varying height, in pixels. A relative move starts
// from the value of the bar, so the bar must still hold the old position. ScrollDelta is the
// number of rows TopRow really moved, which may be 0 for a small step.
int32_t Tkmvlineform::ScrollToPixel(QScrollBar *, int32_t Position, bool Relative, bool Repaint)
{
    if (AppClosing || !VertScrolling)
        return 0;
    const int32_t oldTop = TopRow;
    int32_t pixel = Relative ? Position + VScrollBar->value() : Position;
    pixel = std::min(std::max(pixel, 0), VertRange);
    const int32_t lastRow = std::max(static_cast<int32_t>(Rows.size()) - 1, 0);
    TopRow = std::min(std::max(RowAtPixel(pixel + FixedHeight), FixedRows), lastRow);
    ScrollDelta = Relative ? TopRow - oldTop : 0;
    // The last row is never scrolled partly out at the top. If it starts at 180, there are no
    // fixed rows and 190 is asked for, the offset goes back to 180.
    if (TopRow == lastRow) {
        const int32_t lastTop = GetRowEdge(lastRow, true);
        if (lastTop < pixel + FixedHeight)
            pixel = std::max(lastTop - FixedHeight, 0);
    }
    VertOffset = pixel;
    CenterRow = (RowsPerPage - FixedRows) / 2 + TopRow - 1;
    if (Repaint)
        SetNeedRepaint(true);
    return pixel;
}

void Tkmvlineform::ScrollRowIntoView(int32_t Row)
{
    if (Row < 0)
        return;
    if (UniformRows) {
        // Stays -1 when the row is already in view. Scrolling down leaves one row below the
        // target, clear of a partial last row: with 20 rows per page, row 25 gives top row 7, so
        // rows 7 to 26 are on the page.
        int32_t top = -1;
        if (Row < TopRow)
            top = Row;
        else if (Row >= TopRow + RowsPerPage - 1)
            top = Row - RowsPerPage + 2;
        if (top >= 0 || Row < TopRow) {
            VScrollBar->setValue(
                ScrollToLine(VScrollBar, std::max(top, 0), scPosition, false, true));
        } else {
            SetNeedRepaint(true);
        }
        return;
    }
    const int32_t t = GetRowEdge(Row, true);
    if (t < FixedHeight + VertOffset && Row < TopRow) {
        VScrollBar->setValue(ScrollToPixel(VScrollBar, t - FixedHeight, false, true));
        return;
    }
    if (Row >= FixedRows && Row < static_cast<int32_t>(Rows.size())) {
        // The lower edge of the row is lined up with the lower edge of the grid: an edge at 500 in
        // a grid 300 high scrolls to 200.
        const int32_t b = t + Rows[Row].height;
        if (b > VertOffset + GridRect.height())
            VScrollBar->setValue(ScrollToPixel(VScrollBar, b - GridRect.height(), false, true));
    }
}

// One wheel step moves one uniform row, or 10 pixels when heights vary. It does nothing while the
// capture window is live or the bar is hidden.
void Tkmvlineform::WheelScroll(bool Down)
{
    if (CaptureWindowLive || !VertScrolling || VSpanel->isHidden())
        return;
    const int32_t pos = UniformRows
                            ? ScrollToLine(VScrollBar, Down ? 1 : -1, scPosition, true, true)
                            : ScrollToPixel(VScrollBar, Down ? 10 : -10, true, true);
    VScrollBar->setValue(pos);
}

// Position comes in as the place the bar proposes and goes out as the place the view accepted,
// which onVScrollAction writes back to the bar. Rows of varying height scroll to it directly;
// uniform rows turn the action into a step from TopRow.
void Tkmvlineform::VScrollBarScroll(TScrollCode Code, int32_t &Position)
{
    if (AppClosing)
        return;
    if (Code == scEndScroll) {
        Position = VScrollBar->value();
        return;
    }
    Position = std::min(std::max(Position, 0), VScrollBar->maximum());
    if (!UniformRows) {
        Position = ScrollToPixel(VScrollBar, Position, false, true);
        return;
    }
    int32_t delta;
    switch (Code) {
    case scLineUp:
        delta = -1;
        break;
    case scLineDown:
        delta = 1;
        break;
    case scPageUp:
        // A page step keeps one row of overlap: 20 rows per page move by 19.
        delta = 1 - RowsPerPage;
        break;
    case scPageDown:
        delta = RowsPerPage - 1;
        break;
    case scPosition:
    case scTrack:
        // The bar still has its old value here, so the difference is the distance dragged.
        delta = Position - VScrollBar->value();
        break;
    default:
        // A code without a step of its own leaves the view alone and puts the bar back.
        Position = VScrollBar->value();
        return;
    }
    Position = ScrollToLine(VScrollBar, delta, Code, true, true);
}

void Tkmvlineform::HScrollBarScroll(TScrollCode Code, int32_t &Position)
{
    if (AppClosing || Code == scEndScroll)
        return;
    Position = std::min(std::max(Position, 0), HScrollBar->maximum());
    Position = ScrollToColumnUnit(Position);
}

// Position counts column units: 5 with a ColUnit of 12 sets HorzOffset to 60 pixels. HorzPos is
// advanced by the distance from the bar's old value, so this must run before the bar takes the new
// one, as onHScrollAction does.
int32_t Tkmvlineform::ScrollToColumnUnit(int32_t Position)
{
    if (AppClosing || !HorzScrolling)
        return 0;
    HorzOffset = Position * ColUnit;
    HorzPos += Position - HScrollBar->value();
    UpdateFirstVisibleColumn();
    // The buffer holds the visible part only, so a horizontal scroll renders again.
    SetNeedRepaint(true);
    CRTbox->update();
    return Position;
}

void Tkmvlineform::UpdateFirstVisibleColumn()
{
    int32_t x = 0;
    FirstVisibleCol = 0;
    for (int32_t i = 0; i < ColCount(); ++i) {
        if (!Columns[i].visible)
            continue;
        x += Columns[i].width;
        // The first column whose right edge lies past the offset is at least partly visible. With
        // widths 50 and 60 and an offset of 60 that is column 1; if no column reaches that far,
        // the result stays 0.
        if (x > HorzOffset) {
            FirstVisibleCol = i;
            return;
        }
    }
}

namespace {

Tkmvlineform::TScrollCode scrollCode(int Action)
{
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return Tkmvlineform::scLineDown;
    case QAbstractSlider::SliderSingleStepSub:
        return Tkmvlineform::scLineUp;
    case QAbstractSlider::SliderPageStepAdd:
        return Tkmvlineform::scPageDown;
    case QAbstractSlider::SliderPageStepSub:
        return Tkmvlineform::scPageUp;
    case QAbstractSlider::SliderToMinimum:
        return Tkmvlineform::scTop;
    case QAbstractSlider::SliderToMaximum:
        return Tkmvlineform::scBottom;
    case QAbstractSlider::SliderMove:
        return Tkmvlineform::scTrack;
    default:
        // Any other action becomes scEndScroll, for which neither scroll handler moves the view.
        return Tkmvlineform::scEndScroll;
    }
}

} // namespace

void Tkmvlineform::onVScrollAction(int Action)
{
    // During this signal sliderPosition already has the proposed place while value still has the
    // old one. Writing the corrected place back before returning makes the bar adopt it as its
    // value.
    int32_t pos = VScrollBar->sliderPosition();
    VScrollBarScroll(scrollCode(Action), pos);
    VScrollBar->setSliderPosition(pos);
}

void Tkmvlineform::onHScrollAction(int Action)
{
    int32_t pos = HScrollBar->sliderPosition();
    HScrollBarScroll(scrollCode(Action), pos);
    HScrollBar->setSliderPosition(pos);
}

void Tkmvlineform::InvalidateView()
{
    // Scheduled rather than painted inside the caller: requests made while a paint runs
    // (a painter asking for another pass) and bursts of requests merge into one paint.
    if (!AppClosing)
        CRTbox->update();
}

void Tkmvlineform::RenderView()
{
    PaintGrid(BackBuffer);
    SetNeedRepaint(false);
}

void Tkmvlineform::ApplyColorScheme()
{
    ResizeBackBuffer();
    Tbasekmform::ApplyColorScheme();
}

void Tkmvlineform::RefreshContents()
{
    if (!AppClosing)
        RefreshLayout();
}

void Tkmvlineform::RefreshLayout()
{
    if (AppClosing)
        return;
    RecalcLayout();
    CRTbox->update();
    SetNeedRepaint(true);
}

// Paints through the same PaintGrid as RenderView, in the size and pixel ratio of the screen
// buffer, but leaves that buffer and the repaint flag alone. Whatever Bitmap held before is
// replaced.
void Tkmvlineform::RenderToBitmap(QImage &Bitmap)
{
    Bitmap = QImage(BackBuffer.size(), QImage::Format_RGB32);
    Bitmap.setDevicePixelRatio(BackBuffer.devicePixelRatio());
    PaintGrid(Bitmap);
}

void Tkmvlineform::paintpanelResize()
{
    // Sizes change repeatedly during project loading; the layout is left to a later call then.
    if (BeingDestroyed() || AppClosing || ProjectLoading)
        return;
    RecalcLayout();
    SetNeedRepaint(true);
}

bool Tkmvlineform::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only noted here and not consumed: the event goes on to the base filter, so a double click on
    // the strip still toggles the controls.
    if (Watched == kmtoolbar && Event->type() == QEvent::MouseButtonPress)
        kmtoolbarClick();
    // A hint belongs to the box it was shown for.
    if (Watched == FHintBox && Event->type() == QEvent::Leave) {
        QToolTip::hideText();
        FHintBox->setToolTip(QString());
    }
    return Tbasekmform::eventFilter(Watched, Event);
}

void Tkmvlineform::changeEvent(QEvent *Event)
{
    Tbasekmform::changeEvent(Event);
    // Activation changes are ignored during closing and project loading, so the focus state is not
    // changed by them.
    if (Event->type() == QEvent::ActivationChange && !AppClosing && !ProjectLoading)
        Setfocussed(isActiveWindow());
}

void Tkmvlineform::kmtoolbarClick()
{
    CRTboxWantFocus();
}

} // namespace kel
