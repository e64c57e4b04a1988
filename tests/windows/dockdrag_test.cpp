#include "dockfixture.h"

#include "coreui/formpos.h"
#include "windows/dockdrag.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace kel::test {
namespace {

// A form with a right dock site and floating panes, driven with the mouse through the drag
// controller.
class DockDrags : public DockFixture
{
protected:
    void SetUp() override
    {
        DockFixture::SetUp();
        owner->setGeometry(0, 0, 600, 500);
        site = new TDockSite(model, "Rdock", "Right Dock", TAlign::alRight, true, owner.get());
        site->setGeometry(592, 0, 8, 500);
        owner->show();
        drag().Sites = {site};
        drag().WinMan = wm.get();
        qApp->installEventFilter(&drag());
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&drag());
        drag().Cancel();
        drag().Sites.clear();
        drag().WinMan = nullptr;
        DockFixture::TearDown();
    }
    static TDragDockController &drag() { return TDragDockController::Instance(); }
    // A point of the window's tool strip that no control covers (a free area).
    static QWidget *freeArea(Pane *P, QPoint &At)
    {
        QWidget *bar = P->kmtoolbar;
        for (int y = 1; y < bar->height(); y += 2)
            for (int x = 1; x < bar->width(); x += 2)
                if (!bar->childAt(x, y)) {
                    At = QPoint(x, y);
                    return bar;
                }
        return nullptr;
    }
    // Presses on From at Local, moves to each global point, releases at the last one.
    static void dragTo(QWidget *From, QPoint Local, const std::vector<QPoint> &Global,
                       Qt::KeyboardModifiers Mods = {})
    {
        QTest::mousePress(From, Qt::LeftButton, Mods, Local);
        for (const QPoint &g : Global)
            QTest::mouseMove(From, From->mapFromGlobal(g));
        QTest::mouseRelease(From, Qt::LeftButton, Mods, From->mapFromGlobal(Global.back()));
    }

    TDockModel model;
    TDockSite *site = nullptr;
};

TEST_F(DockDrags, OverAFloatingWindowOnlyTheCentreDocksAndMakesATabWindow)
{
    Pane *a = pane("A", QRect(700, 0, 500, 400));
    Pane *b = pane("B", QRect(700, 500, 300, 200));
    QPoint at;
    QWidget *grip = freeArea(b, at);
    ASSERT_NE(grip, nullptr);
    const QPoint aAt = a->mapToGlobal(QPoint(0, 0));

    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // The outer fifth: no target, the preview is the window at its new place.
    QTest::mouseMove(grip, grip->mapFromGlobal(aAt + QPoint(40, 200)));
    ASSERT_TRUE(drag().Active());
    EXPECT_EQ(drag().TargetKind(), TDragDockController::TTargetKind::None);
    EXPECT_EQ(drag().DropRect().size(), b->size());
    EXPECT_EQ(drag().Preview()->Alpha, 255);
    // The centre: the centre area, previewed 14 pixels larger.
    QTest::mouseMove(grip, grip->mapFromGlobal(aAt + QPoint(250, 200)));
    EXPECT_EQ(drag().TargetKind(), TDragDockController::TTargetKind::Window);
    EXPECT_EQ(drag().DropRect(), QRect(aAt + QPoint(100, 80), QSize(300, 240)));
    EXPECT_EQ(drag().Preview()->geometry(), drag().DropRect().adjusted(-14, -14, 14, 14));
    EXPECT_EQ(drag().Preview()->Alpha, 90);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(aAt + QPoint(250, 200)));

    EXPECT_FALSE(drag().Active());
    TTabForm *tab = TabWindowOf(a);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(wm->IsRegistered(tab));
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));
    EXPECT_EQ(tab->geometry().topLeft(), aAt);
}

TEST_F(DockDrags, ADockedWindowDragsByItsStripIntoAndOutOfSites)
{
    Pane *a = pane("A", QRect(700, 0, 300, 200));
    // Into the empty site: its strip reaches 40 pixels into the form.
    QPoint at;
    QWidget *grip = freeArea(a, at);
    const QPoint strip = site->mapToGlobal(QPoint(-20, 250));
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    QTest::mouseMove(grip, grip->mapFromGlobal(strip));
    EXPECT_EQ(drag().TargetKind(), TDragDockController::TTargetKind::Site);
    EXPECT_EQ(drag().DropRect(), QRect(site->mapToGlobal(QPoint(-40, 0)), QSize(48, 500)));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(strip));
    ASSERT_EQ(a->HostDockSite(), site);

    // Out again by the caption strip: it floats where it was dropped, with its own size
    // (on a screen it fits).
    const QRect work(0, 0, 1920, 1080);
    SetMonitorSource([work] { return std::vector<TMonitorInfo>{{work, work}}; });
    TDockFrame *frame = site->FrameOf(a);
    ASSERT_NE(frame, nullptr);
    const QPoint press = frame->CaptionStrip().center();
    const QPoint grab = frame->mapToGlobal(press) - a->mapToGlobal(QPoint(0, 0));
    const QPoint away(900, 600);
    dragTo(frame, press, {away - QPoint(30, 30), away});
    EXPECT_TRUE(a->isWindow());
    EXPECT_EQ(a->size(), QSize(300, 200));
    EXPECT_EQ(a->geometry().topLeft(), away - grab);
    EXPECT_EQ(site->ClientCount(), 0);
    SetMonitorSource({});
}

TEST_F(DockDrags, ADockedWindowDroppedOnAFloatingOnesCentreBecomesAPage)
{
    Pane *a = pane("A", QRect(700, 0, 500, 400));
    Pane *b = pane("B", QRect(700, 500, 300, 200));
    site->DockClient(b, -1, false);
    site->setGeometry(300, 0, 300, 500);
    TDockFrame *frame = site->FrameOf(b);
    ASSERT_NE(frame, nullptr);
    dragTo(frame, frame->CaptionStrip().center(), {a->mapToGlobal(QPoint(250, 200))});
    TTabForm *tab = TabWindowOf(b);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));
    EXPECT_EQ(site->ClientCount(), 0);
}

TEST_F(DockDrags, PagesDragOutByTheirTabsAndTheFreePartDragsTheTabWindow)
{
    Pane *a = pane("A", QRect(700, 0, 500, 400));
    Pane *b = pane("B", QRect(700, 500, 300, 200));
    QPointer<TTabForm> tab(DockOntoWindow(b, *a, QPoint(250, 200), *wm));
    ASSERT_TRUE(tab);
    QTabBar *bar = tab->PageControl1->tabBar();
    // The free part beside the tabs: the whole tab window docks into the site.
    tab->SetRaggedRight(true);
    QTabWidget *pages = tab->PageControl1;
    const QPoint free(pages->width() - 3, bar->height() / 2);
    ASSERT_EQ(pages->childAt(free), nullptr);
    dragTo(pages, free, {site->mapToGlobal(QPoint(-10, 100)), site->mapToGlobal(QPoint(-20, 100))});
    ASSERT_EQ(site->Clients(), QList<QWidget *>{tab.data()});

    // The tab of B: B floats; one page would remain, so the tab window goes. Dropped near
    // the screen's corner, it comes to lie inside the work area.
    const QRect tabB = tab->TabRects().value(1);
    ASSERT_FALSE(tabB.isEmpty());
    const QRect work(0, 0, 1280, 800);
    SetMonitorSource([work] { return std::vector<TMonitorInfo>{{work, work}}; });
    const QPoint away(1200, 760);
    dragTo(bar, tabB.center(), {away - QPoint(40, 0), away});
    SetMonitorSource({});
    EXPECT_TRUE(b->isWindow());
    EXPECT_EQ(b->windowType(), Qt::Tool);
    EXPECT_EQ(b->parentWidget(), owner.get());
    EXPECT_TRUE(work.contains(b->frameGeometry()))
        << b->frameGeometry().x() << "," << b->frameGeometry().y();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tab.isNull());
    EXPECT_EQ(site->Clients(), QList<QWidget *>{a}); // its last page took its place
}

TEST_F(DockDrags, CtrlSuppressesSnapping)
{
    Pane *pane0 = pane("A", QRect(700, 0, 300, 200));
    Pane *b = pane("B", QRect(700, 400, 300, 200));
    QPoint at;
    QWidget *grip = freeArea(b, at);
    const QPoint start = grip->mapToGlobal(at);
    // Just inside A's right edge: within the snapping distance.
    const QPoint near = start + QPoint(296, -350);
    const int edge = pane0->frameGeometry().right() + 1;
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QTest::mousePress(grip, Qt::LeftButton, mods, at);
        QTest::mouseMove(grip, grip->mapFromGlobal(near));
        // The move events carry the modifiers of the press.
        drag().Move(near, mods);
        const QRect r = drag().DropRect();
        EXPECT_EQ(r.left(), ctrl ? 996 : edge);
        EXPECT_EQ(drag().Preview()->SnapEdges != 0, !ctrl);
        EXPECT_EQ(b->NoSnap, ctrl);
        drag().Cancel();
        QTest::mouseRelease(grip, Qt::LeftButton, mods, grip->mapFromGlobal(near));
        EXPECT_EQ(b->geometry().topLeft(), QPoint(700, 400)); // a cancelled drag leaves it
    }
}

} // namespace
} // namespace kel::test
