/*
 * Checks what a grid window draws and how it answers the mouse, the wheel, scrolling and saved
 * settings. Painting is judged in two ways: by reading pixels from a grabbed or separately painted
 * image, and by the list of cells that a recording grid keeps in painting order. Mouse positions
 * count from the paint box and need the offset of GridRect, while PaintGrid works in the grid's
 * own coordinates. Tests that read recorded cells empty the list after showing and scrolling,
 * since those may paint too.
 */
#include "demogrid.h"
#include "windowfixture.h"

#include "core/canvas.h"
#include "core/cfgclass.h"
#include "core/tcolor.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolTip>

namespace kel::test {
namespace {

using GridPaint = WindowFixture;

TEST_F(GridPaint, FrameShowsTheFocusAndTheCurrentRowIsFramed)
{
    SelectTheme(3, true);
    auto g = makeWindow<TDemoGridWin>(360, 300);
    g->SetFocusMan(focus.get());
    g->show();
    QApplication::processEvents();
    g->Setfocussed(false); // activation on show may have focused it
    const QColor frame = ToQColor(GetThemeColor(tciFrame));
    const QColor window = ToQColor(GetThemeColor(tciWindow));

    QImage img = g->CRTbox->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 40), window); // 1-pixel bevel: window colour at the left
    EXPECT_NE(img.pixelColor(1, 40), frame);
    EXPECT_EQ(g->GridRect.left(), 1);

    g->Setfocussed(true);
    ASSERT_TRUE(g->focussed());
    img = g->CRTbox->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 40), frame); // 2-pixel frame in the frame colour
    EXPECT_EQ(img.pixelColor(1, 40), frame);
    // The grid area gives way to the frame, so its left edge moves from 1 to 2 with the focus.
    // Positions inside the grid are therefore taken from GridRect and not written as fixed
    // numbers.
    EXPECT_EQ(g->GridRect.left(), 2);

    // The focus rectangle of the current row uses the grid-line colour.
    g->SetCurrentRow(1);
    g->SetNeedRepaint(true);
    img = g->CRTbox->grab().toImage();
    const int y = g->GridRect.top() + g->CurRowTop;
    // Counts matching pixels along the top edge of the row instead of testing one, so that a line
    // with gaps passes too.
    int gridInk = 0;
    for (int x = g->GridRect.left(); x < g->GridRect.left() + 60; ++x)
        gridInk += img.pixelColor(x, y) == ToQColor(GetThemeColor(tciGrid));
    EXPECT_GT(gridInk, 15);
}

// One fixed 30-pixel header row, body rows of 40 pixels.
class HeaderGrid : public RecordingGrid
{
public:
    void InitWindow() override
    {
        // The base class sets up its grid first; the values below then replace what it chose.
        RecordingGrid::InitWindow();
        UniformRows = false;
        FixedRows = 1;
        FixedHeight = 30;
        DefaultRowHeight = MinRowHeight = 40;
        // The old rows are dropped and the count is set to a number no grid has, so that
        // SetRowCount builds all eight from nothing with the heights chosen above.
        Rows.clear();
        RowCount = -1;
        SetRowCount(8);
        Rows[0].height = 30;
        SetColCount(2);
        Columns[0].width = 50;
        Columns[1].width = 80;
        // Heights and widths were written straight into the fields, so the positions have to be
        // worked out again. Row 0 then covers 0 to 30, row 1 30 to 70, and row 2 starts at 70; the
        // columns start at 0 and 50.
        RecalcLayout();
    }
};

TEST_F(GridPaint, FixedRowsArePaintedOverTheScrolledBody)
{
    auto g = makeWindow<HeaderGrid>(300, 200);
    g->show();
    g->VScrollBar->setValue(g->ScrollToPixel(g->VScrollBar, 60, false, false));
    g->cells.clear();
    QImage img(200, 150, QImage::Format_RGB32);
    g->PaintGrid(img);
    // The body starts at row 2 (top edge 70 - 60 = 10, inside the header: row 1 first).
    ASSERT_FALSE(g->cells.empty());
    // Scrolled by 60, row 1 lies between -30 and 10, entirely behind the 30-pixel header. It is
    // painted nonetheless, which is why the header has to come after the body.
    EXPECT_EQ(g->cells.front().row, 1);
    // The header row comes last, at the top.
    EXPECT_EQ(g->cells.back().row, 0);
    EXPECT_EQ(g->cells.back().rect.top(), 0);
    EXPECT_EQ(g->Rows[2].top, 70 - 60);
}

TEST_F(GridPaint, RowBordersAreGrabbableOnlyOverTheFirstColumn)
{
    auto g = makeWindow<HeaderGrid>(300, 300);
    g->show();
    const int gl = g->GridRect.left(), gt = g->GridRect.top();
    // Bottom of row 1 is at 70.
    g->HitTest(gl + 10, gt + 69, false);
    EXPECT_TRUE(g->OverRowBorder);
    EXPECT_EQ(g->GrabbedRow, 1);
    EXPECT_EQ(g->CRTbox->cursor().shape(), Qt::SplitVCursor);
    g->HitTest(gl + 60, gt + 69, false); // second column: no border
    EXPECT_FALSE(g->OverRowBorder);
    EXPECT_EQ(g->HotRow, 1);
    // Still over the first column and row 1, but 10 pixels above the border, which is too far away
    // to grab it.
    g->HitTest(gl + 10, gt + 60, false);
    EXPECT_FALSE(g->OverRowBorder);

    // Dragging the border makes the row taller.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, gl + 10, gt + 69);
    ASSERT_TRUE(g->ResizingRow);
    // From 69 to 84 is 15 pixels, so the row grows from 40 to 55.
    g->CRTboxMouseMove(g->CRTbox, {}, gl + 10, gt + 84);
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, gl + 10, gt + 84);
    EXPECT_EQ(g->Rows[1].height, 55);
    EXPECT_FALSE(g->ResizingRow);
}

TEST_F(GridPaint, HorizontalScrollRendersFromTheOffset)
{
    auto g = makeWindow<RecordingGrid>(300, 200);
    g->show();
    g->SetColCount(10);
    for (auto &c : g->Columns)
        c.width = 60;
    // Ten columns of 60 make 600 pixels in a window 300 wide, so the horizontal scroll panel has
    // to appear.
    g->RecalcLayout();
    EXPECT_FALSE(g->HSpanel->isHidden());
    EXPECT_LE(g->BackBuffer.width(), g->CRTbox->width());
    int32_t pos = 10; // ten column units
    g->HScrollBarScroll(Tkmvlineform::scTrack, pos);
    // The scroll bar counts in column units, while the offset is kept in pixels.
    EXPECT_EQ(g->HorzOffset, 10 * g->ColUnit);
    g->cells.clear();
    g->PaintGrid(g->BackBuffer);
    ASSERT_FALSE(g->cells.empty());
    // Columns left of the offset are not painted; rectangles keep column coordinates.
    const int firstCol = g->HorzOffset / 60;
    // The division rounds down, so the first painted column may begin left of the offset and be
    // partly cut off. An offset of 70, for instance, would give column 1, whose left edge is 60.
    EXPECT_EQ(g->cells.front().col, firstCol);
    EXPECT_EQ(g->cells.front().rect.left(), firstCol * 60);
    EXPECT_EQ(g->FirstVisibleCol, firstCol);
}

TEST_F(GridPaint, ScrollRowIntoViewAndFontChange)
{
    auto g = makeWindow<TDemoGridWin>(360, 300);
    g->show();
    g->ScrollRowIntoView(20);
    EXPECT_LE(g->TopRow, 20);
    // The strict comparison keeps row 20 ahead of the last row of the page, not on it.
    EXPECT_GT(g->TopRow + g->RowsPerPage - 1, 20);
    g->ScrollRowIntoView(3);
    // Scrolling back up stops as soon as the row is at the top.
    EXPECT_EQ(g->TopRow, 3);

    const int before = g->ColUnit;
    g->SetWindowFont(QStringLiteral("Arial"), 16, false, false);
    g->FontChanged();
    // Column unit, row height and default column width all follow the font, so they are read after
    // FontChanged.
    EXPECT_GT(g->ColUnit, before);
    EXPECT_GT(g->RowHeight, 20);
    EXPECT_EQ(g->DefaultColWidth, g->ColUnit + 8);
}

TEST_F(GridPaint, HintsShowAtOnceWhileHintsAreOn)
{
    auto g = makeWindow<TDemoGridWin>(360, 300);
    g->show();
    EXPECT_EQ(g->ShowHintAt(g->CRTbox, QString(50, QLatin1Char('a')), 10, 10), 3500);
    EXPECT_EQ(g->CRTbox->toolTip(), QString(50, QLatin1Char('a')));
    // A result of 0 means that no hint is shown, be it for lack of text or because hints are off.
    // An empty text also removes the tooltip left by the call before.
    EXPECT_EQ(g->ShowHintAt(g->CRTbox, QString(), 10, 10), 0);
    EXPECT_TRUE(g->CRTbox->toolTip().isEmpty());
    g->ShowHints = false;
    EXPECT_EQ(g->ShowHintAt(g->CRTbox, QStringLiteral("x"), 10, 10), 0);
    // Qt has one tooltip for the whole application, so it is taken down here and does not outlast
    // the test.
    QToolTip::hideText();
}

TEST_F(GridPaint, WheelOverTheGridScrollsUnlessACaptureRuns)
{
    auto g = makeWindow<TDemoGridWin>(360, 300);
    g->show();
    EXPECT_TRUE(g->CRTboxMouseWheel(true));
    EXPECT_EQ(g->TopRow, 1);
    // The wheel handler returns true either way, so its result does not tell whether the grid
    // moved; TopRow does.
    CaptureWindowLive = true;
    EXPECT_TRUE(g->CRTboxMouseWheel(true)); // swallowed
    EXPECT_EQ(g->TopRow, 1);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// Fills far beyond its cell: the clip keeps the neighbours clean.
class SpillGrid : public RecordingGrid
{
public:
    void PaintCell(int32_t Line, int32_t Col, QPainter &Canvas, QRect &Rect, uint32_t State,
                   int32_t Row) override
    {
        // Comes first, so that the cell is recorded and its normal painting cannot cover the red.
        RecordingGrid::PaintCell(Line, Col, Canvas, Rect, State, Row);
        if (Col == 1 && Row == 1)
            Canvas.fillRect(Rect.adjusted(-100, -100, 100, 100), Qt::red);
    }
};

TEST_F(GridPaint, EachCellIsClippedToItsRectangle)
{
    auto g = makeWindow<SpillGrid>(300, 300);
    g->show();
    g->SetColCount(3);
    for (auto &c : g->Columns)
        c.width = 50;
    g->SetRowCount(4);
    // Painted into an image of its own, so the points below are grid coordinates without the
    // frame.
    QImage img(200, 120, QImage::Format_RGB32);
    g->PaintGrid(img);
    EXPECT_EQ(img.pixelColor(75, 30), QColor(Qt::red)); // inside cell (1, 1)
    // One point in each neighbour: left, right, above and below. Unclipped, the red would run from
    // -50 to 200 across and cover all four.
    for (const QPoint p : {QPoint(25, 30), QPoint(125, 30), QPoint(75, 10), QPoint(75, 50)})
        EXPECT_NE(img.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
}

TEST_F(GridPaint, RowHeightsRoundTripAndDamagedHeightsAreLimited)
{
    auto g = makeWindow<HeaderGrid>(300, 300);
    g->SetRowHeight(2, 77, false);
    Tcfg cfg;
    g->SaveToCfg(cfg, QStringLiteral("W"));
    // The count includes the header row, even though no height is saved for it.
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("WRCount"), 0), 8);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("WRow2H"), 0), 77);
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("WRow0H"), -1), -1); // fixed rows are not stored

    auto r = makeWindow<HeaderGrid>(300, 300);
    r->LoadFromCfg(cfg, QStringLiteral("W"));
    EXPECT_EQ(r->Rows[2].height, 77);
    EXPECT_EQ(r->Rows[3].height, 40);
    Tcfg bad;
    // A height far too large is cut down to MaxGridExtent; it is not replaced by the default.
    bad.AddInt64(QStringLiteral("WRow3H"), 1'000'000'000);
    // Row 2 still has 77 from the load before, so finding 40 afterwards shows that a missing key
    // resets the row.
    r->LoadFromCfg(bad, QStringLiteral("W"));
    EXPECT_EQ(r->Rows[3].height, MaxGridExtent);
    EXPECT_EQ(r->Rows[2].height, 40); // missing: the default row height
}

TEST_F(GridPaint, ShowingAWindowMarksNothingButAUserMoveDoes)
{
    auto a = makeWindow<TDemoGridWin>(300, 200);
    auto b = makeWindow<TDemoGridWin>(300, 200);
    a->move(50, 50);
    a->show();
    b->show();
    b->move(400, 400);
    // Lets move events still waiting in the queue arrive before the requests are counted.
    QApplication::processEvents();
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 0);
    const QRect frame = a->frameGeometry();
    int32_t x = RectRight(frame) - 3, y = frame.top() + 2;
    // Stands for a drag by the user, unlike the move calls above. x starts 3 pixels from a's right
    // edge, is pulled onto it, and the view is marked as changed.
    EXPECT_TRUE(b->MovingSnap(x, y));
    EXPECT_EQ(x, RectRight(frame));
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);
    b->NoSnap = true; // moved with Ctrl held
    // The first call corrected x, so it is set back to a place that would snap; NoSnap is then the
    // reason for the false.
    x = RectRight(frame) - 3;
    EXPECT_FALSE(b->MovingSnap(x, y));
    b->EndMoveSize();
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1); // merged with the pending one
}

} // namespace
} // namespace kel::test
