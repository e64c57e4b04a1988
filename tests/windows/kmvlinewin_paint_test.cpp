#include "demogrid.h"
#include "windowfixture.h"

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
    EXPECT_EQ(g->GridRect.left(), 2);

    // The focus rectangle of the current row uses the grid-line colour.
    g->SetCurrentRow(1);
    g->SetNeedRepaint(true);
    img = g->CRTbox->grab().toImage();
    const int y = g->GridRect.top() + g->CurRowTop;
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
        RecordingGrid::InitWindow();
        UniformRows = false;
        FixedRows = 1;
        FixedHeight = 30;
        DefaultRowHeight = MinRowHeight = 40;
        Rows.clear();
        RowCount = -1;
        SetRowCount(8);
        Rows[0].height = 30;
        SetColCount(2);
        Columns[0].width = 50;
        Columns[1].width = 80;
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
    g->HitTest(gl + 10, gt + 60, false);
    EXPECT_FALSE(g->OverRowBorder);

    // Dragging the border makes the row taller.
    g->CRTboxMouseDown(g->CRTbox, Qt::LeftButton, {}, gl + 10, gt + 69);
    ASSERT_TRUE(g->ResizingRow);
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
    g->RecalcLayout();
    EXPECT_FALSE(g->HSpanel->isHidden());
    EXPECT_LE(g->BackBuffer.width(), g->CRTbox->width());
    int32_t pos = 10; // ten column units
    g->HScrollBarScroll(Tkmvlineform::scTrack, pos);
    EXPECT_EQ(g->HorzOffset, 10 * g->ColUnit);
    g->cells.clear();
    g->PaintGrid(g->BackBuffer);
    ASSERT_FALSE(g->cells.empty());
    // Columns left of the offset are not painted; rectangles keep column coordinates.
    const int firstCol = g->HorzOffset / 60;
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
    EXPECT_GT(g->TopRow + g->RowsPerPage - 1, 20);
    g->ScrollRowIntoView(3);
    EXPECT_EQ(g->TopRow, 3);

    const int before = g->ColUnit;
    g->SetWindowFont(QStringLiteral("Arial"), 16, false, false);
    g->FontChanged();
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
    EXPECT_EQ(g->ShowHintAt(g->CRTbox, QString(), 10, 10), 0);
    EXPECT_TRUE(g->CRTbox->toolTip().isEmpty());
    g->ShowHints = false;
    EXPECT_EQ(g->ShowHintAt(g->CRTbox, QStringLiteral("x"), 10, 10), 0);
    QToolTip::hideText();
}

TEST_F(GridPaint, WheelOverTheGridScrollsUnlessACaptureRuns)
{
    auto g = makeWindow<TDemoGridWin>(360, 300);
    g->show();
    EXPECT_FALSE(g->CRTboxMouseWheel(true)); // passed on to the window
    CaptureWindowLive = true;
    EXPECT_TRUE(g->CRTboxMouseWheel(true)); // swallowed
}

} // namespace
} // namespace kel::test
