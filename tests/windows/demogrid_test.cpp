/*
 * Checks the shared grid window behaviour through TDemoGridWin: painting, selecting a row, the
 * themed menu, column resizing and wheel scrolling. Each test opens its own window, sends it Qt
 * events or commands and reads back the window's fields, menu geometry or a grabbed image. When
 * the environment variable KEL_GRAB_DIR is set, two of the tests also save their pictures there,
 * which changes nothing in the checks.
 */
#include "demogrid.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace kel::test {
namespace {

using DemoGrid = WindowFixture;

// Dark pixels (text) in a band of the image.
int inkIn(const QImage &Img, const QRect &Band)
{
    int n = 0;
    // Cut to the image, so that pixel() is not called outside it. A band wholly outside becomes
    // empty, the loops do not run and the count is 0.
    const QRect r = Band.intersected(Img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(Img.pixel(x, y)) < 100)
                ++n;
    return n;
}

TEST_F(DemoGrid, OpensAndShowsItsRowsOffscreen)
{
    // The theme is chosen before the window exists, and inkIn relies on it: it counts only pixels
    // with a grey value below 100, so the text must be dark.
    SelectTheme(1, true);
    CreateThemeBitmaps();
    auto w = makeWindow<TDemoGridWin>(360, 300);
    // An empty caption leaves the class title and a number, "Demo Grid: 0".
    w->SetWindowCaption({});
    w->show();
    QApplication::processEvents();
    const QImage shot = w->grab().toImage();
    if (qEnvironmentVariableIsSet("KEL_GRAB_DIR"))
        shot.save(qEnvironmentVariable("KEL_GRAB_DIR") + QStringLiteral("/demogrid.png"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Demo Grid: 0"));
    EXPECT_EQ(w->RowCount, 25);
    EXPECT_FALSE(w->VSpanel->isHidden()); // 25 rows do not fit

    // Each visible row of the grid carries text.
    const QPoint origin = w->CRTbox->mapTo(w.get(), QPoint(0, 0));
    for (int row = 0; row < w->RowsPerPage - 1; ++row) {
        SCOPED_TRACE(row);
        // The band covers the name column of one row and leaves out 2 pixels at the top and
        // bottom, so that the grid line on the row's lower edge is not counted as text.
        const QRect band(origin.x() + w->GridRect.left(),
                         origin.y() + w->GridRect.top() + row * w->RowHeight + 2,
                         w->Columns[0].width, w->RowHeight - 4);
        EXPECT_GT(inkIn(shot, band), 10);
    }

    // A user's click on row 2 makes it current; Down moves on.
    const QPoint click(w->GridRect.left() + 10, w->GridRect.top() + 2 * w->RowHeight + 5);
    // The point lies 5 pixels into the third visible row. It hits row 2 because the grid has not
    // been scrolled and its top row is still 0.
    QTest::mouseClick(w->CRTbox, Qt::LeftButton, {}, click);
    EXPECT_EQ(w->CurrentRow, 2);
    w->DoCommand(0);
    EXPECT_EQ(w->CurrentRow, 3);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(DemoGrid, WindowMenuIsThemed)
{
    SelectTheme(1, true);
    auto w = makeWindow<TDemoGridWin>(360, 300);
    w->show();
    // The menu has to be shown before its item rectangles are read, since Qt lays it out for
    // display. The caption item is 35 pixels high and an ordinary item 25.
    w->PopupMenu2->popup(w->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    QAction *title = w->FindMenuItem(QStringLiteral("MenuCaption1"));
    QAction *window = w->FindMenuItem(QStringLiteral("Window1"));
    EXPECT_EQ(w->PopupMenu2->actionGeometry(title).height(), 35);
    EXPECT_EQ(w->PopupMenu2->actionGeometry(window).height(), 25);
    if (qEnvironmentVariableIsSet("KEL_GRAB_DIR")) {
        w->PopupMenu2->grab().save(qEnvironmentVariable("KEL_GRAB_DIR") +
                                   QStringLiteral("/menu.png"));
        QMenu *sub = window->menu();
        sub->popup(w->mapToGlobal(QPoint(60, 60)));
        QApplication::processEvents();
        sub->grab().save(qEnvironmentVariable("KEL_GRAB_DIR") + QStringLiteral("/windowmenu.png"));
        sub->hide();
    }
    // Closes the popup, which would otherwise stay open and take input until the window goes.
    w->PopupMenu2->hide();
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(DemoGrid, UserResizesAColumnAndScrollsWithTheWheel)
{
    auto w = makeWindow<TDemoGridWin>(360, 300);
    w->show();
    QApplication::processEvents();
    // Two pixels inside the right edge of column 0, the column marked sizable. Dragging 10 pixels
    // to the right takes it from 90 to 100, well above its minimum of 40.
    const int edge = w->GridRect.left() + w->Columns[0].width - 2; // on the grip
    const int y = w->GridRect.top() + 5;
    QTest::mousePress(w->CRTbox, Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(w->CRTbox, QPoint(edge + 10, y));
    QTest::mouseRelease(w->CRTbox, Qt::LeftButton, {}, QPoint(edge + 10, y));
    EXPECT_EQ(w->Columns[0].width, 100);
    EXPECT_FALSE(w->ResizingCol);

    // An angle delta of -120 is one notch of a standard wheel towards the user. It moves the grid
    // down by one row, and the scroll bar must follow TopRow.
    QWheelEvent wheel(QPointF(50, 50), w->CRTbox->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->CRTbox, &wheel);
    EXPECT_EQ(w->TopRow, 1);
    EXPECT_EQ(w->VScrollBar->value(), 1);
}

} // namespace
} // namespace kel::test
