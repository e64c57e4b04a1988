/*
 * Checks the line grid from its plain arithmetic up to whole windows, together with the repeat
 * timer that a mouse release has to stop. The first tests call the free functions for page size,
 * row edges and column hits with bare numbers and need no window. The later ones build a grid,
 * show it, set its rows or columns, then call its mouse, wheel and scroll handlers directly and
 * read its state back. Painted cells collect in a list, so a test clears that list before the
 * paint it wants to count. CaptureWindowLive and PollStepActive lie outside the grid, yet its
 * handlers obey them.
 */
#include "windowfixture.h"

#include "core/cfgclass.h"
#include "windows/linegrid.h"
#include "windows/parrot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>

namespace kel::test {
namespace {

TEST(LineGridPage, RowsPerPagePartialRowAndCentreOffset)
{
    // A row that shows only in part still counts in RowsPerPage: 210 pixels hold ten rows of 20
    // with 10 pixels over, which makes 11. The centre offset does not rise with it; it is 5 for
    // 200 pixels but 4 for 210. Even a height of 5 gives one row.
    struct Case
    {
        int h, rowH, rows;
        bool partial;
        int centre;
    } cases[] = {
        {200, 20, 10, false, 5}, {210, 20, 11, true, 4}, {215, 20, 11, true, 4},
        {190, 20, 10, true, 4},  {20, 20, 1, false, 0},  {5, 20, 1, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.h);
        const TGridPage p = ComputeGridPage(c.h, c.rowH);
        EXPECT_EQ(p.RowsPerPage, c.rows);
        EXPECT_EQ(p.PartialRow, c.partial);
        EXPECT_EQ(p.CenterRowOffset, c.centre);
    }
}

TEST(LineGridRows, EdgesAndRowAtPixel)
{
    // The third value is the height, so the rows cover 0 to 10, 10 to 30 and 30 to 60. A boundary
    // pixel belongs to the row above it: 10 is still row 0, and 11 is the first of row 1. Index -1
    // gives 0 although the bottom edge is asked for, not row 0's bottom of 10.
    const std::vector<TRowDat> rows = {{true, 0, 10, 5}, {true, 0, 20, 5}, {true, 0, 30, 5}};
    EXPECT_EQ(GridRowEdge(rows, 0, true), 0);
    EXPECT_EQ(GridRowEdge(rows, 1, false), 30);
    EXPECT_EQ(GridRowEdge(rows, 9, false), 60); // past the end: the last row
    EXPECT_EQ(GridRowEdge(rows, -1, false), 0);
    EXPECT_EQ(GridRowAtPixel(rows, 0), 0);
    EXPECT_EQ(GridRowAtPixel(rows, 10), 0);
    EXPECT_EQ(GridRowAtPixel(rows, 11), 1);
    EXPECT_EQ(GridRowAtPixel(rows, 500), 2);
}

TEST(LineGridColumns, GripsAndLinkedResize)
{
    std::vector<TcolDat> cols(3);
    for (auto &c : cols) {
        c.width = 50;
        c.minwidth = 20;
    }
    cols[0].sizable = true;
    cols[1].sizable = true;
    // Without a right grip, column 1 is sized from its left edge, so the boundary at 50 serves two
    // columns: 47 to 50 take column 0, and 51 takes column 1. The boundary at 100 then has no
    // grip, which is why 99 reports none.
    cols[1].rightgrip = false;
    struct Case
    {
        int gx, col;
        bool grip;
    } cases[] = {
        {46, 0, false}, {47, 0, true},   {50, 0, true},   {51, 1, true},    {52, 1, false},
        {99, 1, false}, {100, 2, false}, {149, 2, false}, {150, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gx);
        const TColumnHit hit = HitTestColumns(cols, c.gx);
        EXPECT_EQ(hit.Column, c.col);
        EXPECT_EQ(hit.OnGrip, c.grip);
    }
    // The linked column takes up the difference within its own minimum. Growing column 0 from 50
    // to 80 leaves column 1 at 20, as it cannot shrink further. The request for 3 becomes 20,
    // which frees 60 pixels, and column 1 grows from 20 to 80.
    cols[0].linked = 1;
    cols[1].width = 20; // at its minimum
    EXPECT_TRUE(ApplyColumnWidth(cols, 0, 80, 9));
    EXPECT_EQ(cols[0].width, 80);
    EXPECT_EQ(cols[1].width, 20);
    EXPECT_TRUE(ApplyColumnWidth(cols, 0, 3, 9)); // floored at the minimum
    EXPECT_EQ(cols[0].width, 20);
    EXPECT_EQ(cols[1].width, 80);
    EXPECT_FALSE(ApplyColumnWidth(cols, 2, 90, 9)); // not sizable
}

using LineGrid = WindowFixture;

TEST_F(LineGrid, NegativeRowCountEmptiesTheGrid)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    g->SetRowCount(40);
    EXPECT_FALSE(g->VSpanel->isHidden());
    g->SetCurrentRow(30);
    // A negative count is taken as zero. The current row has to fall from 30 to 0 with it, or it
    // would point at a row that is gone.
    g->SetRowCount(-5);
    EXPECT_EQ(g->RowCount, 0);
    EXPECT_EQ(g->CurrentRow, 0);
    EXPECT_TRUE(g->VSpanel->isHidden());
}

TEST_F(LineGrid, UniformScrollingStopsAtTheLastRow)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    g->SetRowCount(50);
    // The last row may become the top row, so the range ends at 49 for 50 rows and not a page
    // earlier.
    EXPECT_EQ(g->VScrollBar->maximum(), 49);
    EXPECT_EQ(g->ScrollToLine(g->VScrollBar, 100, 0, false, false), 49);
    EXPECT_EQ(g->TopRow, 49);
    EXPECT_EQ(g->VertOffset, 49 * g->RowHeight);
    // Here the fourth argument makes the line relative: 49 - 60 = -11, which is limited to 0.
    // ScrollDelta keeps the distance asked for, -60, and not the 49 rows really moved.
    EXPECT_EQ(g->ScrollToLine(g->VScrollBar, -60, 0, true, false), 0);
    EXPECT_EQ(g->ScrollDelta, -60);

    // Scroll-bar actions move by lines and pages.
    g->VScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g->TopRow, 1);
    // A page step is one row less than RowsPerPage, so a start at row 1 lands exactly on
    // RowsPerPage and one row of the old page stays in view.
    g->VScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(g->TopRow, g->RowsPerPage);
    EXPECT_EQ(g->VScrollBar->value(), g->TopRow);

    g->WheelScroll(true);
    EXPECT_EQ(g->TopRow, g->RowsPerPage + 1);
    // With this flag set the wheel is ignored, and the top row stays where it was.
    CaptureWindowLive = true;
    g->WheelScroll(true);
    EXPECT_EQ(g->TopRow, g->RowsPerPage + 1);
}

// A per-row grid: one fixed 30-pixel row, then rows of 40 pixels.
class PerRowGrid : public RecordingGrid
{
public:
    // The default height has to be in place before SetRowCount makes the rows. Rows was cleared,
    // so Rows[0] can be changed only after that call. A RowCount of -1 makes 6 a new count
    // whatever the base class left behind. RecalcLayout comes last so that the layout takes in the
    // 30-pixel row.
    void InitWindow() override
    {
        RecordingGrid::InitWindow();
        UniformRows = false;
        FixedRows = 1;
        FixedHeight = 30;
        DefaultRowHeight = MinRowHeight = 40;
        Rows.clear();
        RowCount = -1;
        SetRowCount(6);
        Rows[0].height = 30;
        RecalcLayout();
    }
};

TEST_F(LineGrid, PerRowScrollingNeverPassesTheLastRowsTop)
{
    auto g = makeWindow<PerRowGrid>(300, 150);
    g->show();
    // Rows: 0..30 fixed, then 30..70, 70..110, 110..150, 150..190, 190..230.
    EXPECT_EQ(g->VertRange, 200);
    EXPECT_EQ(g->GetRowEdge(5, true), 190);
    // Scroll positions start below the fixed row, so 185 means pixel 215 of the rows, inside row 5
    // (190 to 230). The view snaps to that row's top, and the result is 160 instead of 185. The
    // lowest top row is 1, because row 0 never scrolls.
    const int32_t pixel = g->ScrollToPixel(g->VScrollBar, 185, false, false);
    EXPECT_EQ(g->TopRow, 5);
    EXPECT_EQ(pixel, 190 - 30);
    EXPECT_EQ(g->ScrollToPixel(g->VScrollBar, -10, false, false), 0);
    EXPECT_EQ(g->TopRow, 1);
}

TEST_F(LineGrid, PersistenceDefaultsAndLimits)
{
    auto g = makeWindow<RecordingGrid>();
    g->SetColCount(3);
    g->Columns[0].sizable = true;
    g->Columns[0].minwidth = 30;
    g->Columns[0].width = 77;
    g->Columns[1].hideable = true;
    g->Columns[1].visible = true;
    g->Columns[2].optpersist = true;
    g->Columns[2].option = 4;
    Tcfg cfg;
    g->SaveToCfg(cfg, QStringLiteral("G"));
    // A key is the caller's prefix, the column index and a letter: W for the width, V for
    // visibility, R for the option. Changing this pattern would lose the settings users have
    // already saved.
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("GCol0W"), 0), 77);
    EXPECT_TRUE(cfg.ReadBool(QStringLiteral("GCol1V"), false));
    EXPECT_EQ(cfg.ReadInt64(QStringLiteral("GCol2R"), 0), 4);

    // The values are spoiled first, so that 77, true and 4 can come only from the load and not
    // from what was left in the columns.
    g->Columns[0].width = 5;
    g->Columns[1].visible = false;
    g->Columns[2].option = 0;
    g->LoadFromCfg(cfg, QStringLiteral("G"));
    EXPECT_EQ(g->Columns[0].width, 77);
    EXPECT_TRUE(g->Columns[1].visible);
    EXPECT_EQ(g->Columns[2].option, 4);

    // Missing keys: a hideable column loads hidden, a sizable one at its minimum.
    g->LoadFromCfg(Tcfg(), QStringLiteral("G"));
    EXPECT_FALSE(g->Columns[1].visible);
    EXPECT_EQ(g->Columns[0].width, 30);
    EXPECT_EQ(g->Columns[2].option, 0);

    // A damaged width is limited and the back buffer stays the size of the grid.
    Tcfg bad;
    bad.AddInt64(QStringLiteral("GCol0W"), 2'000'000'000);
    g->LoadFromCfg(bad, QStringLiteral("G"));
    EXPECT_EQ(g->Columns[0].width, MaxGridExtent);
    g->show();
    g->RecalcLayout();
    EXPECT_LE(g->BackBuffer.width(), g->CRTbox->width());
}

TEST_F(LineGrid, PaintsEveryLineOfThePageWithLineAndRowNumbers)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    g->SetRowCount(3);
    QImage page(120, 200, QImage::Format_RGB32); // room for 10 rows of 20 pixels
    g->cells.clear();
    g->PaintGrid(page);
    // Only three rows exist, yet ten cells are painted, as the blank lines of the page go to the
    // cell painter too. A painter must therefore compare the row with RowCount before it reads row
    // data: here it also receives 3 to 9.
    ASSERT_EQ(g->cells.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(g->cells[i].line, i);
        EXPECT_EQ(g->cells[i].row, i);
        EXPECT_EQ(g->cells[i].col, 0);
        EXPECT_EQ(g->cells[i].rect.top(), i * 20);
    }
    // Scrolled by 2: lines restart at 0, rows follow the top row.
    g->SetRowCount(30);
    g->ScrollToLine(g->VScrollBar, 2, 0, false, false);
    g->cells.clear();
    g->PaintGrid(page);
    EXPECT_EQ(g->cells.front().line, 0);
    EXPECT_EQ(g->cells.front().row, 2);
}

TEST_F(LineGrid, PartialRepaintsAndAThrowingPainter)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    g->SetColCount(3);
    g->SetRowCount(5);
    g->cells.clear();
    // Mode 2 repaints the one cell named by row and column. RepaintMode has to be 0 again
    // afterwards, so that the restriction does not outlast the call.
    g->RedrawPart(2, 3, 1);
    ASSERT_EQ(g->cells.size(), 1u);
    EXPECT_EQ(g->cells[0].row, 3);
    EXPECT_EQ(g->cells[0].col, 1);
    EXPECT_EQ(g->RepaintMode, 0);
    g->cells.clear();
    g->RedrawColumn(2);
    // A column repaint covers the page and not just the rows: with five rows, RowsPerPage cells
    // still arrive.
    EXPECT_EQ(g->cells.size(), static_cast<size_t>(g->RowsPerPage));
    for (const auto &c : g->cells)
        EXPECT_EQ(c.col, 2);

    PollStepActive = true; // partial repaints wait for the poll step
    g->cells.clear();
    g->RedrawPart(2, 0, 0);
    EXPECT_TRUE(g->cells.empty());
    PollStepActive = false;

    // The exception passes through PaintGrid to the caller. The second paint uses the same grid
    // and image, so state left over from the failed cell would show there.
    g->throwAt = 1;
    QImage img(100, 100, QImage::Format_RGB32);
    EXPECT_THROW(g->PaintGrid(img), std::runtime_error);
    // The painter was restored: the next full paint draws outside the failed cell again.
    g->throwAt = -1;
    g->cells.clear();
    img.fill(Qt::black);
    g->PaintGrid(img);
    EXPECT_FALSE(g->cells.empty());
}

TEST_F(LineGrid, ColumnGripPressAndDragResize)
{
    auto g = makeWindow<RecordingGrid>(400, 300);
    g->show();
    g->SetColCount(3);
    for (int i = 0; i < 3; ++i) {
        g->Columns[i].sizable = true;
        g->Columns[i].width = 60;
        g->Columns[i].minwidth = 20;
    }
    g->Columns[1].rightgrip = false;
    g->RecalcLayout();
    const int left = g->GridRect.left();
    // 3 pixels left of column 0's right edge: a resize; one pixel past the edge: column 1.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, left + 57, 5);
    EXPECT_TRUE(g->ResizingCol);
    EXPECT_EQ(g->CRTbox->cursor().shape(), Qt::SplitHCursor);
    // The width follows the distance from the press: 10 pixels to the right turn 60 into 70. At
    // left - 100 the sum would be 60 - 157 = -97, which the minimum of 20 stops.
    g->CRTboxMouseMove(g->CRTbox, {}, left + 67, 5);
    EXPECT_EQ(g->Columns[0].width, 70);
    EXPECT_EQ(pending(REQ_VIEWCHANGED), 1);
    g->CRTboxMouseMove(g->CRTbox, {}, left - 100, 5);
    EXPECT_EQ(g->Columns[0].width, 20); // floored at the minimum
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, left - 100, 5);
    EXPECT_FALSE(g->ResizingCol);

    g->Columns[0].width = 60;
    g->RecalcLayout();
    // Column 1 has its grip on its left edge (60..61): dragging right narrows it.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, left + 61, 5);
    EXPECT_TRUE(g->ResizingCol);
    EXPECT_EQ(g->GrabbedCol, 1);
    // On a left grip the sign is reversed: moving from 61 to 71 takes 10 pixels off column 1, from
    // 60 to 50.
    g->CRTboxMouseMove(g->CRTbox, {}, left + 71, 5);
    EXPECT_EQ(g->Columns[1].width, 50);
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, left + 71, 5);

    // One pixel beyond the grip, the same press selects column 1 and starts no resize.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, left + 62, 5);
    EXPECT_FALSE(g->ResizingCol);
    EXPECT_EQ(g->CurCol, 1);
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, left + 62, 5);
}

TEST_F(LineGrid, ClickBelowTheRowsSelectsTheLastRow)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    g->SetRowCount(3);
    // The three rows end 60 pixels down, so y = 200 hits none of them and is limited to row 2.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, 10, 200);
    EXPECT_EQ(g->CurrentRow, 2);
    EXPECT_EQ(g->CurRow, 2);
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, 10, 200);
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, 10, g->GridRect.top() + 25);
    EXPECT_EQ(g->CurrentRow, 1);
}

TEST_F(LineGrid, ReleaseDuringThePollStepStillEndsRepeatAndResize)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    TParrot parrot;
    g->Parrot = &parrot;
    g->show();
    g->Columns[0].sizable = true;
    g->Columns[0].width = 60;
    g->RecalcLayout();
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, g->GridRect.left() + 59, 5);
    ASSERT_TRUE(g->ResizingCol);
    int steps = 0;
    // The repeat is not immediate and waits four ticks, so nothing has run by the time of the
    // release. The eight ticks further down would outlast that wait if the repeat were still
    // active.
    parrot.StartRepeat(
        3, false, [&](int32_t) { ++steps; }, g.get());
    PollStepActive = true;
    // The release has to end the repeat and the resize before it gives way to the poll step.
    // Otherwise the button would be up while the column still followed the pointer.
    g->CRTboxMouseUp(g->CRTbox, Qt::LeftButton, {}, 0, 0);
    PollStepActive = false;
    EXPECT_FALSE(parrot.Active());
    EXPECT_FALSE(g->ResizingCol);
    EXPECT_EQ(g->mouseUps, 0); // the subclass callback is skipped
    for (int i = 0; i < 8; ++i)
        parrot.Tick();
    EXPECT_EQ(steps, 0);
}

TEST(LineGridHints, DurationIs70MsPerCharacterAtLeast2500)
{
    // 50 characters give 50 x 70 = 3500, while ten give 700, which is raised to 2500.
    EXPECT_EQ(Tkmvlineform::HintDuration(QString(50, QLatin1Char('x'))), 3500);
    EXPECT_EQ(Tkmvlineform::HintDuration(QString(10, QLatin1Char('x'))), 2500);
}

TEST_F(LineGrid, AHintBreaksItsLinesAndGoesWhenThePointerLeavesItsBox)
{
    auto g = makeWindow<RecordingGrid>(300, 300);
    g->show();
    EXPECT_GT(g->ShowHintAt(g->CRTbox, QStringLiteral("Click: jump\r\nDrag: scroll\rCtrl"), 5, 5),
              0);
    // A CR LF pair and a lone CR each become a single line feed, so no empty line appears between
    // the parts.
    EXPECT_EQ(g->CRTbox->toolTip(), QStringLiteral("Click: jump\nDrag: scroll\nCtrl"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(g->CRTbox, &leave);
    EXPECT_TRUE(g->CRTbox->toolTip().isEmpty());
}

TEST(Parrot, WaitsFourTicksThenRepeatsAndStopsWithItsOwner)
{
    TParrot parrot;
    auto owner = std::make_unique<QObject>();
    int steps = 0;
    parrot.StartRepeat(
        5, false, [&](int32_t c) { steps += c; }, owner.get());
    // Four ticks pass as the initial delay. The fifth runs the step with the count given to
    // StartRepeat, so steps goes from 0 to 5.
    for (int i = 0; i < 4; ++i)
        parrot.Tick();
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(parrot.Fired());
    parrot.Tick();
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(parrot.Fired());
    // The repeat watches its owner, so a callback cannot run for a window that has been deleted.
    // The next tick runs no step and leaves the repeat inactive.
    owner.reset();
    parrot.Tick();
    EXPECT_EQ(steps, 5);
    EXPECT_FALSE(parrot.Active());

    // A null owner is allowed and does not count as a deleted one. The step runs inside
    // StartRepeat, before any tick, which takes the sum from 5 to 6.
    parrot.StartRepeat(
        1, true, [&](int32_t c) { steps += c; }, nullptr);
    EXPECT_EQ(steps, 6); // immediate: fires at once
    parrot.StopRepeat();
    parrot.Tick();
    EXPECT_EQ(steps, 6);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(LineGrid, FewerRowsMoveTheViewUpToTheNewLastRow)
{
    auto g = makeWindow<RecordingGrid>(300, 200);
    g->show();
    g->SetRowCount(100);
    // The bar is set to the line that the grid scrolled to, so both start at 80. After the cut to
    // 30 rows both must stand at 29, or the next bar action would start from a row that no longer
    // exists.
    g->VScrollBar->setValue(g->ScrollToLine(g->VScrollBar, 80, 0, false, false));
    ASSERT_EQ(g->TopRow, 80);
    g->SetRowCount(30);
    EXPECT_EQ(g->TopRow, 29);
    EXPECT_EQ(g->VScrollBar->value(), 29);
}

TEST_F(LineGrid, AWindowOutlivesItsFocusManager)
{
    auto g = makeWindow<RecordingGrid>();
    g->SetFocusMan(focus.get());
    g->linkable = true;
    g->SetLinkGroup(1);
    // The window is still a member of link group 1 when the focus manager and the groups go, which
    // is the reverse of the usual order.
    focus.reset();
    LinkGroups.clear();
    g.reset(); // must not touch the freed lists
}

} // namespace
} // namespace kel::test
