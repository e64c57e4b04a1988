/*
 * Tests tab windows, which hold other windows as pages: their menu, how drops create and fill
 * them, when they close, and how their tabs are laid out. Most tests drop simple panes through
 * DockOntoWindow or DockOntoTabWindow and then look at the resulting pages, parents and
 * registration. Closing and deletion happen through posted events, so a test must call turn()
 * before it checks that a window is gone. The last test works on a tab window without a manager
 * and examines the geometry of the tab bar.
 */
#include "dockfixture.h"

#include "core/cfgclass.h"
#include "core/tcolor.h"

#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace kel::test {
namespace {

class TabWindows : public DockFixture
{
protected:
    // The panes share one size, 400 by 300, so centre() is the middle of whichever pane is the
    // drop target.
    Pane *pane(const char *Name) { return DockFixture::pane(Name, QRect(100, 100, 400, 300)); }
    // Processing events alone does not carry out a deleteLater() requested outside a running event
    // loop, so the deferred deletions are sent explicitly. Without the second call the checks for
    // vanished windows would fail.
    static void turn()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QPoint centre() { return QPoint(200, 150); }
    // The cast yields null for other window kinds and for list entries whose window is already
    // deleted, so both are left out of the count.
    int tabWindows() const
    {
        int n = 0;
        for (const auto &w : wm->Windows())
            n += qobject_cast<TTabForm *>(w.data()) != nullptr;
        return n;
    }
};

// The steps act on one tab window in sequence, so a row describes the state built up so far.
// "Left" disables the button style, "Top" enables it again, "Buttons" locks the other three
// positions, and "Tabs" frees them.
TEST_F(TabWindows, MenuRulesOfPositionAndStyle)
{
    TTabForm tab;
    struct Case
    {
        // Items are looked up by their exact names, so "abs1" and "Mutiple1" have to be spelled as
        // they are here.
        const char *Step;
        std::function<void()> Do;
        bool Left, Bottom, Right, Buttons, Flat, Rows, Multi;
    } cases[] = {
        {"Left", [&] { tab.MenuItem("Left1")->trigger(); }, true, true, true, false, false, false,
         true},
        {"Top", [&] { tab.MenuItem("Top1")->trigger(); }, true, true, true, true, true, true, true},
        {"Buttons", [&] { tab.MenuItem("Buttons1")->trigger(); }, false, false, false, true, true,
         true, true},
        {"Tabs", [&] { tab.MenuItem("abs1")->trigger(); }, true, true, true, true, true, true,
         true},
        {"Bottom", [&] { tab.MenuItem("Bottom1")->trigger(); }, true, true, true, false, false,
         true, true},
        {"Single", [&] { tab.MenuItem("Single1")->trigger(); }, true, true, true, false, false,
         true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Step);
        c.Do();
        EXPECT_EQ(tab.MenuItem("Left1")->isEnabled(), c.Left);
        EXPECT_EQ(tab.MenuItem("Bottom1")->isEnabled(), c.Bottom);
        EXPECT_EQ(tab.MenuItem("Right1")->isEnabled(), c.Right);
        EXPECT_EQ(tab.MenuItem("Buttons1")->isEnabled(), c.Buttons);
        EXPECT_EQ(tab.MenuItem("Flat1")->isEnabled(), c.Flat);
        EXPECT_EQ(tab.MenuItem("tabRows1")->isEnabled(), c.Rows);
        EXPECT_EQ(tab.MultiLine(), c.Multi);
        EXPECT_EQ(tab.MenuItem("Mutiple1")->isChecked(), c.Multi);
    }
    // The popup handler is called by hand to refresh the menu; this window is not docked anywhere,
    // so there is nothing to undock.
    tab.PopTabMenu1Popup();
    EXPECT_FALSE(tab.MenuItem("Undock1")->isEnabled());
}

TEST_F(TabWindows, ThemeChangesReachTabWindows)
{
    auto *tab = wm->CreateWindow<TTabForm>();
    const QColor before = tab->palette().color(QPalette::Window);
    const int32_t was = CurrentTheme;
    // Looks for a theme whose window colour differs from the current one. Any other theme might
    // share the colour, and the palette checks would then pass even if the broadcast did nothing.
    // The loop ends as soon as the theme has changed.
    for (int32_t t = 0; t < ThemeCount && CurrentTheme == was; ++t)
        if (GetThemeColorOf(t, tciWindow) != GetThemeColorOf(was, tciWindow))
            CurrentTheme = t;
    ASSERT_NE(CurrentTheme, was);
    wm->BroadcastColorScheme();
    EXPECT_EQ(tab->palette().color(QPalette::Window), ToQColor(GetThemeColor(tciWindow)));
    EXPECT_NE(tab->palette().color(QPalette::Window), before);
}

TEST_F(TabWindows, DropOntoTheCentreMakesARegisteredTabWindowThatCountsItsChanges)
{
    Pane *a = pane("A");
    Pane *b = pane("B");
    // At x = 10 of 400 the point lies in the left fifth, which reaches to 80. No tab window is
    // made there, and both panes stay free for the next drop.
    EXPECT_EQ(DockOntoWindow(b, *a, QPoint(10, 150), *wm), nullptr); // left fifth
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(wm->IsRegistered(tab));
    // The drop target becomes the first page and the dropped window the second; the title follows
    // the same order.
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));
    EXPECT_EQ(tab->windowTitle(), "A,B");
    EXPECT_TRUE(a->IsDocked());
    EXPECT_EQ(TabWindowOf(b), tab);
    // Made by a drop: its layout changes mark the project modified.
    ResetRequestQueue();
    tab->MenuItem("Left1")->trigger();
    // At least one request is asked for rather than exactly one, since a single menu choice may
    // change the layout in several steps.
    EXPECT_GE(pending(REQ_VIEWCHANGED), 1);

    // A third window goes onto the tab window as a page.
    Pane *c = pane("C");
    EXPECT_TRUE(DockOntoTabWindow(c, *tab, QPoint(tab->width() / 2, tab->height() / 2)));
    EXPECT_EQ(tab->PageCount(), 3);
}

TEST_F(TabWindows, ADockedTargetIsReplacedByTheTabWindow)
{
    TDockModel model;
    QWidget form;
    // Declared after the model and the form it refers to, so it is destroyed before them.
    TDockSite site(model, "Rdock", "Right Dock", TAlign::alRight, true, &form);
    form.resize(800, 600);
    site.resize(300, 600);
    form.show();
    Pane *a = pane("A");
    Pane *b = pane("B");
    site.DockClient(a);
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(site.Clients(), QList<QWidget *>{tab});
    // The model must name the tab window too, not just the site's widget list; otherwise the
    // stored layout would still point at the pane that was replaced.
    EXPECT_EQ(model.Site("Rdock")->Clients.front().Name, tab->objectName());
    EXPECT_EQ(tab->Pages(), (QList<QWidget *>{a, b}));

    // Closing it with two pages floats it; with one left the page takes its place.
    tab->close();
    turn();
    ASSERT_TRUE(tab->isWindow());
    site.DockClient(tab);
    // Taking the page out leaves one behind, which posts the close. The taken pane then has no
    // parent, so this test deletes it itself at the end.
    tab->TakePage(b);
    b->setParent(nullptr);
    // Becomes null when the window is deleted, which allows the check without touching a dangling
    // pointer.
    QPointer<TTabForm> guard(tab);
    turn(); // the close posted when one page would remain
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(site.Clients(), QList<QWidget *>{a});
    delete b;
}

TEST_F(TabWindows, ATabWindowDroppedOnAnotherHandsOverItsPages)
{
    TTabForm *one = DockOntoWindow(pane("B"), *pane("A"), centre(), *wm);
    TTabForm *two = DockOntoWindow(pane("D"), *pane("C"), centre(), *wm);
    ASSERT_TRUE(one && two);
    QPointer<TTabForm> gone(two);
    EXPECT_TRUE(DockOntoTabWindow(two, *one, QPoint(one->width() / 2, one->height() / 2)));
    // Two pages from either side give four.
    EXPECT_EQ(one->PageCount(), 4);
    turn();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(tabWindows(), 1);
    // The flag is static: if it stayed set after the move, it would affect tab windows in later
    // tests.
    EXPECT_FALSE(TTabForm::MovingTabs);
}

TEST_F(TabWindows, CloseRulesOfFloatingTabWindows)
{
    // The second-to-last page leaving closes the tab window; the last page floats.
    Pane *a = pane("A");
    Pane *b = pane("B");
    QPointer<TTabForm> tab(DockOntoWindow(b, *a, centre(), *wm));
    tab->TakePage(b);
    // Qt::Window makes the pane a top-level window again, as a plain setParent would embed it in
    // the owner. The owner also takes care of deleting it.
    b->setParent(owner.get(), Qt::Window);
    turn();
    EXPECT_TRUE(tab.isNull());
    EXPECT_TRUE(a->isWindow());
    EXPECT_TRUE(a->isVisible());

    // Closing one with three pages closes all three.
    QPointer<Pane> x = pane("X"), y = pane("Y"), z = pane("Z");
    QPointer<TTabForm> three(DockOntoWindow(y, *x, centre(), *wm));
    DockOntoTabWindow(z, *three, QPoint(three->width() / 2, three->height() / 2));
    three->close();
    turn();
    EXPECT_TRUE(three.isNull());
    EXPECT_TRUE(x.isNull() && y.isNull() && z.isNull());
}

// Saves a window with three pages, deletes one of the panes and loads the layout into a new tab
// window: "B" is skipped and the order of "A" and "C" is kept.
TEST_F(TabWindows, LayoutRoundTripSkipsPagesThatAreGone)
{
    Pane *a = pane("A");
    Pane *b = pane("B");
    Pane *c = pane("C");
    TTabForm *tab = DockOntoWindow(b, *a, centre(), *wm);
    DockOntoTabWindow(c, *tab, QPoint(tab->width() / 2, tab->height() / 2));
    tab->SetTabPosition(3);
    Tcfg cfg;
    tab->SaveLayout(cfg, "Win0");
    EXPECT_EQ(cfg.ReadInt64("Win0controlcount", 0), 3);
    EXPECT_EQ(cfg.ReadStr("Win0ClientName1", ""), "B");

    // On the way from three pages to none the window passes through a single page, the state that
    // posts a close in the tests above. The pages are therefore taken out as one marked move.
    tab->BeginMoveTabs();
    for (QWidget *w : tab->Pages()) {
        tab->TakePage(w);
        // The panes return to the owner, so that they are still alive and can be found by name
        // when the layout is loaded.
        w->setParent(owner.get(), Qt::Window);
    }
    tab->EndMoveTabs();
    delete b; // "ClientName1" names no window now
    auto *back = wm->CreateWindow<TTabForm>();
    back->LoadLayout(cfg, "Win0");
    EXPECT_EQ(back->Pages(), (QList<QWidget *>{a, c}));
    EXPECT_EQ(back->TabPosition(), 3);
    EXPECT_TRUE(back->MultiLine());
    // The flag marks a load in progress and must be cleared at its end, also when a page was
    // skipped.
    EXPECT_FALSE(back->Restoring);
}

TEST_F(TabWindows, TabsWrapIntoRowsAndButtonStyles)
{
    TTabForm tab;
    // Declared after the tab window, so the pages are deleted first and detach themselves; the tab
    // window then has no children left to delete a second time.
    std::vector<std::unique_ptr<QWidget>> pages;
    // Six titles of different lengths, together too wide for a window of 300 pixels, which forces
    // more than one row.
    for (const char *title : {"Decoded List: spi data", "Table: clk,cnt", "Waveform View 2",
                              "Measurements", "Decoded List: i2c", "Status"}) {
        pages.push_back(std::make_unique<QWidget>());
        pages.back()->setWindowTitle(QLatin1String(title));
        tab.AddPage(pages.back().get());
    }
    tab.resize(300, 260);
    tab.show();
    QTabBar *bar = tab.PageControl1->tabBar();
    const auto settle = [&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    // Rows: every tab inside the bar, none overlapping; the bar is as deep as its rows.
    const auto rows = [&](QList<QRect> &Rects) {
        // Pending layout work has to run first, or the rectangles would describe the previous
        // arrangement. The list is filled anew by this helper, so a test must call it after a
        // change before it reads the rectangles.
        settle();
        int lines = 0;
        Rects = tab.TabRects(&lines);
        EXPECT_EQ(Rects.size(), 6);
        for (int i = 0; i < Rects.size(); ++i) {
            // (One row scrolls: its tabs may lie beyond the bar.)
            EXPECT_TRUE(lines == 1 || bar->rect().contains(Rects[i])) << i;
            for (int j = i + 1; j < Rects.size(); ++j)
                EXPECT_FALSE(Rects[i].intersects(Rects[j])) << i << " " << j;
        }
        return lines;
    };
    QList<QRect> r;
    tab.PageControl1->setCurrentIndex(0);
    ASSERT_GE(rows(r), 2);
    EXPECT_GE(bar->height(), r[0].height() * 2);
    // The page begins below the bar; one pixel of overlap with the bar's edge is allowed.
    EXPECT_GE(tab.PageControl1->currentWidget()->mapTo(&tab, QPoint()).y(),
              bar->mapTo(&tab, QPoint()).y() + bar->height() - 1);
    // The current tab's row lies next to the page; stretched rows fill the bar.
    int bottom = 0;
    for (const QRect &t : r)
        bottom = std::max(bottom, t.bottom());
    EXPECT_EQ(r[0].bottom(), bottom);
    int ends = 0;
    // With stretched rows exactly one tab in a row ends at the last pixel of the bar, so the
    // number of such tabs equals the number of rows.
    for (const QRect &t : r)
        ends += t.right() == bar->width() - 1;
    EXPECT_EQ(ends, rows(r));
    // A click on a tab of the far row selects it and brings its row to the page.
    int far = -1;
    // Finds the last tab that is not in the bottom row, the row next to the page.
    for (int i = 0; i < r.size(); ++i)
        if (r[i].bottom() < bottom)
            far = i;
    ASSERT_GE(far, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, r[far].center());
    EXPECT_EQ(tab.PageControl1->currentIndex(), far);
    // Selecting the tab moved its whole row, so the rectangles are read again before its position
    // is compared.
    rows(r);
    EXPECT_EQ(r[far].bottom(), bottom);
    EXPECT_EQ(tab.TabAt(r[0].center()), 0);

    // "Normal": ragged rows.
    tab.SetRaggedRight(true);
    rows(r);
    ends = 0;
    for (const QRect &t : r)
        ends += t.right() == bar->width() - 1;
    // With ragged rows at least one row stops short of the edge, which leaves fewer such tabs than
    // rows.
    EXPECT_LT(ends, rows(r));
    // Buttons keep their rows in order, with gaps between them.
    tab.SetTabStyle(1);
    ASSERT_GE(rows(r), 2);
    // The first button stays in the top row although a different page is current: button rows are
    // not moved towards the page as tab rows are.
    EXPECT_EQ(r[0].top(), 0);
    EXPECT_LT(r[0].right() + 1, r[1].left());
    const QImage shot = bar->grab().toImage();
    // right() is the last pixel inside the button, so two further lies in the gap, where the
    // window colour must show through.
    EXPECT_EQ(shot.pixelColor(r[0].right() + 2, r[0].center().y()),
              ToQColor(GetThemeColor(tciWindow)));
    tab.SetTabStyle(0);
    // Single: one row.
    tab.SetMultiLine(false);
    EXPECT_EQ(rows(r), 1);
    // At the left the tabs stand in columns, the current one's column next to the page.
    tab.SetTabPosition(2);
    // Multiple lines were switched off just before, yet at least two columns are expected: the
    // left position brings them back, as the menu test also shows.
    ASSERT_GE(rows(r), 2);
    int right = 0;
    for (const QRect &t : r)
        right = std::max(right, t.right());
    EXPECT_EQ(r[tab.PageControl1->currentIndex()].right(), right);
    // Side tabs are turned, hence taller than wide.
    EXPECT_GT(r[0].height(), r[0].width());
}

} // namespace
} // namespace kel::test
